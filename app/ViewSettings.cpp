/*
 * Keeps one copy of the light manager, replaced by each save.
 */
#include "app/ViewSettings.h"

#include <optional>

#include "engine/NextLight.h"

namespace {

std::optional<CNextLightManager> g_saved;

}  // namespace

void SaveViewSettings(CNextLightManager* lights) {
    if (!lights) return;
    // Updated first, so the copy does not hold outdated values.
    lights->Update();
    g_saved = *lights;
}

const CNextLightManager* GetSavedViewSettings() { return g_saved ? &*g_saved : nullptr; }
