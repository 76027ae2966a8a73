// The battle's light actor: its own copy of three lights, and the light
// changes that actors send as broadcast events (a point light, the round
// reset, the light settings of action scripts).
#pragma once

#include <cstdint>

#include "actor/CharaTask.h"
#include "engine/NextLight.h"

class GameLight final : public CharaTask {
public:
    // The address of the light task's own manager; null when memory runs out.
    static CNextLightManager* Create(INextTaskManager* manager, CNextScene* scene, uint32_t priority);
    GameLight(INextTaskManager* manager, CNextScene* scene, uint32_t priority);

    void Step() override {}
    void OnCharaEvent(const CharaEvent& e) override;

    // The lights the events change (the graphics context's; the battle's
    // own without one); null leaves them alone.
    void SetTarget(CNextLightManager* lights) { target_ = lights; }
    CNextLightManager& Own() { return own_; }

    // A float channel as a byte: 255 at 1 or more, 0 at 0 or less (NaN too),
    // else truncate(c x 255 + 0.5).
    static uint32_t ChannelByte(float c);
    // 0xAARRGGBB.
    static uint32_t Argb(float r, float g, float b, float a);

private:
    void CopyOwnToTarget();

    CNextLightManager own_;
    CNextLightManager* target_ = nullptr;
};
