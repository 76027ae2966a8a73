/*
 * Holds the installed effect services and common sound bank as plain pointers it does not own; the
 * effects pointer is never null, so GetEffectServices can return a reference.
 */
#include "actor/CharaServices.h"

namespace {
IEffectServices g_nullEffects;
IEffectServices* g_effects = &g_nullEffects;
CNextSoundBank* g_commonBank = nullptr;
}  // namespace

IEffectServices& GetEffectServices() { return *g_effects; }
void SetEffectServices(IEffectServices* services) { g_effects = services ? services : &g_nullEffects; }
bool HasEffectServices() { return g_effects != &g_nullEffects; }

CNextSoundBank* GetCommonSoundBank() { return g_commonBank; }
void SetCommonSoundBank(CNextSoundBank* bank) { g_commonBank = bank; }

