#include "battle/BattleView.h"

#include "app/Application.h"
#include "engine/NextGraphic.h"
#include "engine/NextLight.h"
#include "engine/NextView.h"

namespace {

constexpr float kRenderWidth = 1280.0f;
constexpr float kRenderHeight = 768.0f;

int32_t g_windowWidth = 1280;
int32_t g_windowHeight = 768;

CNextView& OwnView() {
    static CNextView view;
    return view;
}

CNextLightManager& OwnLights() {
    static CNextLightManager lights;
    return lights;
}

}  // namespace

CNextView* GetBattleView() {
    if (CNextGraphic* g = GetGraphic())
        if (CNextView* v = g->CurrentView()) return v;
    return &OwnView();
}

CNextLightManager* GetBattleLights() {
    if (CNextGraphic* g = GetGraphic())
        if (CNextLightManager* l = g->LightManager()) return l;
    return &OwnLights();
}

void SetBattleWindowSize(int32_t width, int32_t height) {
    g_windowWidth = width > 0 ? width : 1280;
    g_windowHeight = height > 0 ? height : 768;
}

void ResetBattleView() {
    // The game's view draws into the render target, so its viewport is the
    // render size; whatever the screen before left in it (an orthographic
    // projection, other planes) must not reach the fight.
    CNextGraphic* g = GetGraphic();
    CNextView* drawn = g ? g->CurrentView() : nullptr;
    CNextView& v = drawn ? *drawn : OwnView();
    v = CNextView{};
    if (drawn)
        v.CurrentViewport() = gfx::Viewport{0, 0, static_cast<int32_t>(kRenderWidth), static_cast<int32_t>(kRenderHeight),
                                            0.0f, 1.0f};
    else
        v.CurrentViewport() = gfx::Viewport{0, 0, g_windowWidth, g_windowHeight, 0.0f, 1.0f};
    v.aspect = kRenderWidth / kRenderHeight;
}
