// Objects of the battle that the round record links to, and what the lower
// libraries (actors, fighters, effects) call of them. The battle implements
// them; the fade and the info-text panels are the application's (app/Fade.h,
// app/InfoText.h).
#pragma once

#include <cstdint>

#include "engine/NextTask.h"

class PlayerManagerTask;  // owner of both fighters
class PlayerTask;
class IGameCamera;        // the fight camera (actor/CharaServices.h)
class IFade;              // the battle's second full-screen fade (dimming)
class IInfoFont;          // one side's info-text panel

// A fighter's hit as the HUD flashes it.
struct PortraitFlash {
    int32_t side = 0;
    int32_t amount = 0;
    int32_t alternate = 0;
};

// The life, magic and win-mark gauges of the HUD.
class IGauge : public CNextTask {
public:
    using CNextTask::CNextTask;
    virtual void SetFighters(PlayerTask* side0, PlayerTask* side1) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void FlashPortrait(const PortraitFlash& flash) = 0;
    virtual void ResetLife() = 0;

    // Whether a life ratio (life / maximum) lies in the danger band: above
    // zero (at least the smallest normal float) and below a fifth.
    static bool IsDangerLevel(float ratio) { return ratio >= 1.17549435e-38f && ratio < 0.2f; }
};

// The global screen shake the fight camera runs and the screen-space effects
// add to their positions.
struct ShakeRecord {
    int32_t kind = 0;  // 0..4
    float amplitudeX = 0.0f;
    float amplitudeY = 0.0f;
    int32_t duration = 0;
    int32_t frame = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

ShakeRecord& GetShakeRecord();
void ResetShake();
// The negated current offsets.
float GetShakeOffsetX();
float GetShakeOffsetY();
