/*
 * Turns light events into changes on two sets of lights: the actor's own set, which serves as a
 * stored default, and the target set, which starts as the battle's lights. Most changes go
 * straight to the target, while a flag in the Light event sends them to the own set instead. Those
 * reach the target when CopyOwnToTarget runs, on a round reset or by command. Some Light commands
 * change the bloom settings rather than a light.
 */
#include "battle/GameLight.h"

#include <new>

#include "actor/CharaEvent.h"
#include "app/Application.h"
#include "engine/NextGraphic.h"
#include "engine/NextPostEffect.h"
#include "app/ViewSettings.h"
#include "battle/BattleView.h"

namespace {

// Keeps the packed word and the floats in step. The floats are ordered red, green, blue, alpha, so
// 0xFF800000 gives about (0.502, 0, 0, 1).
void SetColour(uint32_t argb, uint32_t* word, m3d::Vec4* floats) {
    *word = argb;
    const float k = 1.0f / 255.0f;
    *floats = m3d::Vec4{static_cast<float>((argb >> 16) & 0xFF) * k, static_cast<float>((argb >> 8) & 0xFF) * k,
                        static_cast<float>(argb & 0xFF) * k, static_cast<float>(argb >> 24) * k};
}

}  // namespace

CNextLightManager* GameLight::Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    auto* light = new (std::nothrow) GameLight(manager, scene, priority);
    return light ? &light->own_ : nullptr;
}

GameLight::GameLight(INextTaskManager* manager, CNextScene* scene, uint32_t priority)
    : CharaTask(0, manager, scene, priority) {
    CNextLight& l0 = own_.Light(0);
    SetColour(0, &l0.diffuseArgb, &l0.diffuse);
    SetColour(0xFFFFFFFFu, &l0.ambientArgb, &l0.ambient);
    l0.position = {0.0f, 180.0f, -0.5f};
    CNextLight& l1 = own_.Light(1);
    SetColour(0, &l1.diffuseArgb, &l1.diffuse);
    SetColour(0, &l1.ambientArgb, &l1.ambient);
    l1.position = {0.0f, 0.0f, -1.0f};
    CNextLight& l2 = own_.Light(2);
    SetColour(0, &l2.diffuseArgb, &l2.diffuse);
    SetColour(0, &l2.ambientArgb, &l2.ambient);
    l2.position = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < CNextLightManager::kLightCount; ++i) own_.Light(i).mode = CNextLight::kModeTarget;
    target_ = GetBattleLights();
}

uint32_t GameLight::ChannelByte(float c) {
    if (c >= 1.0f) return 255;
    // Written as a negated test so that NaN also ends up as 0 instead of reaching the integer
    // cast.
    if (!(c > 0.0f)) return 0;
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

uint32_t GameLight::Argb(float r, float g, float b, float a) {
    return ChannelByte(a) << 24 | ChannelByte(r) << 16 | ChannelByte(g) << 8 | ChannelByte(b);
}

void GameLight::CopyOwnToTarget() {
    // Nothing to do when the target is the own set itself.
    if (!target_ || target_ == &own_) return;
    for (int i = 0; i < CNextLightManager::kLightCount; ++i) target_->Light(i) = own_.Light(i);
    target_->Update();
    SaveViewSettings(target_);
}

void GameLight::OnCharaEvent(const CharaEvent& e) {
    switch (e.type) {
        case CharaEventType::PointLight: {
            if (!target_) break;
            CNextLight& l = target_->Light(2);
            SetColour(Argb(e.F(7), e.F(8), e.F(9), e.F(10)), &l.diffuseArgb, &l.diffuse);
            l.position = {e.F(1), e.F(2), e.F(3)};
            break;
        }
        case CharaEventType::RoundReset: CopyOwnToTarget(); break;
        case CharaEventType::Light: {
            // With no target and the flag clear, the event is dropped whole, including the copy
            // and bloom commands.
            CNextLightManager* lights = e.I(3) != 0 ? &own_ : target_;
            if (!lights) break;
            // The same three floats serve as a colour, a position or a target point, depending on
            // the command; the bloom commands use just the first.
            const float x = e.F(4), y = e.F(5), z = e.F(6);
            const uint32_t colour = Argb(x, y, z, 1.0f);
            CNextLight& l0 = lights->Light(0);
            CNextLight& l1 = lights->Light(1);
            switch (e.I(2)) {
                case 0: SetColour(colour, &l0.ambientArgb, &l0.ambient); break;
                case 1: SetColour(colour, &l0.diffuseArgb, &l0.diffuse); break;
                case 2: SetColour(colour, &l1.ambientArgb, &l1.ambient); break;
                case 3: l0.position = {x, y, z}; break;
                case 4: l1.position = {x, y, z}; break;
                case 5: CopyOwnToTarget(); break;
                case 6: l0.target = {x, y, z}; break;
                case 7: l1.target = {x, y, z}; break;
                case 8: case 9: case 10: case 11:
                    if (CNextPostEffect* post = GetApplication()->GetPostEffect()) {
                        // The four values are set together, so the current ones are read first and
                        // one is replaced: command 10 changes p[2].
                        float p[4];
                        for (int i = 0; i < 4; ++i) p[i] = post->BloomParam()[i];
                        p[e.I(2) - 8] = x;
                        post->SetBloomParam(p);
                    }
                    break;
                default: break;
            }
            break;
        }
        default: break;
    }
}
