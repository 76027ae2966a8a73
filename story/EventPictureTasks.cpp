// Backgrounds, full-screen pictures, portraits, icons, fades and the camera.
#include <algorithm>
#include <cmath>

#include "app/Application.h"
#include "app/TaskPriority.h"
#include "battle/stage/BGTask.h"
#include "engine/NextGraphic.h"
#include "frontend/gallery/KomaAnime.h"
#include "story/EventManager.h"
#include "story/EventResource.h"
#include "story/EventTasks.h"

namespace kdcs::event {

namespace {

// Both are floats so the rectangles and centre positions below need no casts.
constexpr float kW = static_cast<float>(kStoryScreenWidth);
constexpr float kH = static_cast<float>(kStoryScreenHeight);

INextSpriteManager* AppBatch() {
    CApplication* app = GetApplication();
    return app ? app->GetSpriteManager() : nullptr;
}

// Clears skip each time, so a skip asked of an earlier command cannot cut short the one that
// starts now.
void Busy(EventWork& w, bool busy) {
    w.busy = busy ? 1 : 0;
    w.skip = 0;
}

void Idle(EventWork& w) { w.busy = w.skip = 0; }

// A length of zero or less counts as finished and gives 1, which also avoids a division by zero.
// The result is not clamped: counter 5 of 4 gives 1.25, so callers that can overrun apply their
// own limit.
float Ratio(int32_t counter, int32_t frames) {
    return frames <= 0 ? 1.0f : static_cast<float>(counter) / static_cast<float>(frames);
}

// A parameter the script left out reads as 0, and an integer is converted, so scripts may pass 5
// where 5.0 is meant.
float Param(const EventCommand& c, int i) {
    if (i >= c.count) return 0.0f;
    return c.params[i].kind == EventParam::Float ? c.params[i].f : static_cast<float>(c.params[i].i);
}

// A float is cut toward zero, so 2.9 becomes 2 and -2.9 becomes -2. A missing parameter reads as
// 0.
int32_t IntParam(const EventCommand& c, int i) {
    if (i >= c.count) return 0;
    return c.params[i].kind == EventParam::Float ? static_cast<int32_t>(c.params[i].f) : c.params[i].i;
}

// The parameter's kind is not checked, so the sender must really have put a pointer there. A
// missing one gives null.
void* PtrParam(const EventCommand& c, int i) { return i < c.count ? c.params[i].p : nullptr; }

}  // namespace

// Backgrounds.

int32_t EventBGTask::OnBind() {
    square_.SetRect(0.0f, 0.0f, kW, kH);
    square_.SetColor(StoryArgb(current_[0], current_[1], current_[2], current_[3]));
    square_.SetEnabled(true);
    if (scene_) scene_->InsertByPriority(&square_, TaskPriority(3));
    return 0;
}

// Every command here returns null, so the caller gets no work object to wait on; the progress of a
// colour fade is kept in work_ alone.
EventWork* EventBGTask::PostCommand(const EventCommand& c) {
    switch (c.id) {
    case 14:
        stage_ = static_cast<BGTask*>(PtrParam(c, 0));
        return nullptr;
    case 15:
        shown_ = IntParam(c, 0);
        // The flag is stored even when no stage is set, but it reaches the stage only if one is
        // present at this moment.
        if (stage_) stage_->gobDisplay = shown_;
        return nullptr;
    case 16: {
        // The fade starts from the colour on screen now, so a command that arrives in the middle
        // of another fade causes no jump.
        std::copy(current_, current_ + 4, from_);
        for (int i = 0; i < 4; ++i) to_[i] = Param(c, 1 + i);
        // A fade from nothing keeps the target's hue.
        if (from_[3] < 1.1920929e-7f) std::copy(to_, to_ + 3, from_), from_[3] = 0.0f;
        frames_ = IntParam(c, 0);
        counter_ = 0;
        Busy(work_, frames_ > 0);
        return nullptr;
    }
    default: return nullptr;
    }
}

// The colour is drawn before the counter moves, so a fade of 4 frames shows 0, 1/4, 1/2, 3/4 and 1
// on five successive calls, and the work turns idle on the fifth. Later calls keep drawing the
// target.
void EventBGTask::LateExecute() {
    if (work_.skip) counter_ = frames_;
    const float t = Ratio(counter_, frames_);
    for (int i = 0; i < 4; ++i) current_[i] = from_[i] + (to_[i] - from_[i]) * std::min(t, 1.0f);
    square_.SetColor(StoryArgb(current_[0], current_[1], current_[2], current_[3]));
    if (counter_ < frames_) ++counter_;
    else Idle(work_);
}

// Timed fades of portraits and pictures.

namespace {

// One step of a fade in or out; ended on the step that reaches the end.
void StepTimed(TimedFade& f, EventWork& w, bool* ended) {
    *ended = false;
    // A counter one past the length marks a fade that is over, so the end is reported once and
    // later calls leave alpha alone.
    if (f.counter > f.frames) return;
    // The counter moves before alpha is worked out: a fade in over 4 frames gives 0.25, 0.5, 0.75
    // and 1. With 0 frames it stays at 0 and the first call already ends the fade.
    if (f.counter < f.frames) f.counter = w.skip ? f.frames : f.counter + 1;
    f.alpha = f.mode == 0 ? 1.0f - Ratio(f.counter, f.frames) : Ratio(f.counter, f.frames);
    if (f.counter >= f.frames) {
        f.alpha = f.mode == 0 ? 0.0f : 1.0f;
        f.counter = f.frames + 1;
        *ended = true;
        Idle(w);
    }
}

}  // namespace

// Full-screen pictures.

int32_t EventCGTask::OnBind() {
    // The sprite has no picture yet, so the task stays hidden until command 30 shows one.
    visible = 0;
    position[0] = kW / 2.0f, position[1] = 360.0f;
    sprite_.SetManager(AppBatch());
    sprite_.SetTexture(nullptr);
    sprite_.SetFlags(CNextSprite::kWholeTexture);
    if (scene_) scene_->InsertByPriority(&sprite_, ElementPriority());
    return 0;
}

EventWork* EventCGTask::PostCommand(const EventCommand& c) {
    if (c.id != 30) return nullptr;
    // A fade still running is first brought to its end through skip, so its final alpha and
    // visibility are settled before its fields are overwritten.
    if (fade_.counter <= fade_.frames && work_.busy) {
        work_.skip = 1;
        LateExecute();
    }
    const bool show = IntParam(c, 0) != 0;
    const int32_t frames = std::max(0, IntParam(c, 1)), index = IntParam(c, 2);
    fade_.mode = show ? 1 : 0;
    fade_.alpha = show ? 0.0f : 1.0f;
    // The texture changes only when a different picture is to be shown; a hide keeps the old one
    // so there is something to fade out. A negative index gives a null texture, which
    // ApplyToElements treats as nothing to draw.
    if (show && index != shown_) {
        INextTex* tex = index >= 0 && Host() ? Host()->Resources().PictureTexture(index) : nullptr;
        sprite_.SetTexture(tex);
        sprite_.SetSrcRect(0, 0, 1280, 768);
    }
    shown_ = index;
    // A hide needs this too, because the picture must be drawn while it fades. LateExecute clears
    // the flag once the fade out has ended.
    visible = 1;
    fade_.frames = frames;
    fade_.counter = 0;
    Busy(work_, true);
    // With no frames the whole fade happens here, so the returned work is already idle.
    if (frames == 0) LateExecute();
    return &work_;
}

void EventCGTask::LateExecute() {
    bool ended;
    StepTimed(fade_, work_, &ended);
    if (ended && fade_.mode == 0) visible = 0;
    // The fade goes into the factor and not into colour itself, so the task's own alpha survives
    // and the two are multiplied when drawn.
    colourFactor[3] = fade_.alpha;
}

void EventCGTask::ApplyToElements() {
    if (!visible || sprite_.GetTexture() == nullptr) {
        sprite_.SetEnabled(false);
        return;
    }
    float x, y;
    GetBasePosition(&x, &y);
    sprite_.SetEnabled(true);
    sprite_.SetPosition(x, y);
    sprite_.SetScale(scale[0], scale[1]);
    sprite_.SetRotation(0.0f);
    sprite_.SetColor(StoryArgb(colour[0] * colourFactor[0], colour[1] * colourFactor[1], colour[2] * colourFactor[2],
                               colour[3] * colourFactor[3]));
    sprite_.SetAddColor(0u);
}

// Portraits.

void EventBustupTask::SetPicture(scn::CKomaAnimeTask* picture) {
    // The task only points at the picture and does not delete it. A new picture starts at its
    // first animation and stays hidden until ApplyToElements finds the portrait visible.
    picture_ = picture;
    if (picture_) {
        picture_->SetAnimeByIndex(0, 0);
        picture_->SetVisible(0);
        picture_->SetDrawPriority(ElementPriority());
    }
}

void EventBustupTask::OnRelease() {
    if (picture_) picture_->SetVisible(0);
}

// Movement, fade, scaling, pose and animation event each have their own work object, so they can
// run side by side and be waited on separately. Show, hide and picture change share work_, so a
// new one first completes the one in progress.
EventWork* EventBustupTask::PostCommand(const EventCommand& c) {
    switch (c.id) {
    case 17:
        SetPicture(static_cast<scn::CKomaAnimeTask*>(PtrParam(c, 0)));
        return nullptr;
    case 18:
        // Setting a place outright cancels a running movement, which would otherwise pull the
        // portrait on to its old target. The returned work is idle.
        moving_ = 0;
        Idle(move_);
        position[0] = Param(c, 0), position[1] = Param(c, 1);
        return &move_;
    case 19: {
        // Skipping to the end of the running fade also carries out a picture swap that is still
        // due, before the fields it needs are replaced.
        if (work_.busy) {
            work_.skip = 1;
            StepFade();
        }
        const bool show = IntParam(c, 0) != 0;
        const int32_t frames = std::max(0, IntParam(c, 1));
        const float speed = Param(c, 2), accel = Param(c, 3);
        const int32_t facing = IntParam(c, 4);
        fade_.frames = frames;
        fade_.counter = 0;
        if (show) {
            fade_.mode = 1, fade_.alpha = 0.0f;
            const float n = static_cast<float>(frames);
            // The start offset is minus the whole distance StepFade will add, so the slide ends at
            // 0. With 4 frames, speed 2 and acceleration 1 the steps are 2, 3, 4 and 5, together
            // 14, and the formula gives -(4 * 1 * 3 / 2 + 2 * 4) = -14.
            slide_ = -(n * accel * (n - 1.0f) / 2.0f + speed * n);
            // Any value outside 0 to 2 keeps the present facing.
            if (facing >= 0 && facing <= 2) facing_ = facing;
        } else {
            // A hide begins in place and slides away from there, the reverse of a show.
            fade_.mode = 0, fade_.alpha = 1.0f, slide_ = 0.0f;
        }
        slideSpeed_ = speed, slideAccel_ = accel;
        visible = 1;
        Busy(work_, true);
        if (frames == 0) StepFade();
        return &work_;
    }
    case 20: {
        if (work_.busy) {
            work_.skip = 1;
            StepFade();
        }
        const int32_t anime = IntParam(c, 0), frames = std::max(0, IntParam(c, 1));
        // Mode 2 fades the old picture out, swaps it half-way and fades the new one in.
        fade_.mode = 2, fade_.alpha = 1.0f, slide_ = 0.0f;
        swapped_ = 0;
        slideSpeed_ = Param(c, 2), slideAccel_ = Param(c, 3);
        // An index the picture does not have is ignored, and the animation chosen last stays
        // selected.
        if (picture_ && anime >= 0 && anime < picture_->GetAnimeCount()) nextAnime_ = anime;
        const int32_t facing = IntParam(c, 4);
        // -1 keeps the facing and -2 flips it: 1 becomes 0, while 0 and 2 become 1. Other values
        // are clamped to 0 to 2. The result is held back until SwapPicture, so the old picture
        // does not turn while it fades out.
        nextFacing_ = facing == -1 ? facing_ : facing == -2 ? (facing_ == 1 ? 0 : 1) : std::clamp(facing, 0, 2);
        keep_ = IntParam(c, 5);
        fade_.frames = frames;
        fade_.counter = 0;
        Busy(work_, true);
        if (frames == 0) StepFade();
        return &work_;
    }
    case 21: {
        phase_[0] = std::max(0, IntParam(c, 0)), phase_[1] = std::max(0, IntParam(c, 1));
        phase_[2] = std::max(0, IntParam(c, 2));
        const float speed[2] = {Param(c, 3), Param(c, 4)}, accel[2] = {Param(c, 5), Param(c, 6)};
        // This is added to the speed just as the acceleration is, so slowing down needs a value of
        // the opposite sign to the speed.
        const float decel[2] = {Param(c, 7), Param(c, 8)};
        repeat_ = IntParam(c, 9);
        StartPhases(speed, accel, decel);
        return &move_;
    }
    case 22: {
        // Frames from scripts may be negative: none of a phase then.
        const int32_t a = std::max(0, IntParam(c, 0)), b = std::max(0, IntParam(c, 1)), cc = std::max(0, IntParam(c, 2));
        phase_[0] = a, phase_[1] = b, phase_[2] = cc;
        // A move to a fixed place runs once; a repeat left over from command 21 would carry the
        // portrait past it.
        repeat_ = 0;
        target_[0] = Param(c, 3), target_[1] = Param(c, 4);
        float speed[2] = {0, 0}, accel[2] = {0, 0}, decel[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const float d = target_[k] - position[k];
            const float fa = static_cast<float>(a), fb = static_cast<float>(b), fc = static_cast<float>(cc);
            if (a > 0) {
                // Solves for a speed that rises over a steps, holds for b and falls back to zero
                // over cc. For a distance of 16 with 2, 2 and 2 frames the acceleration is 32 / (2
                // * 8) = 2 and the slowing is -2; StepMove then adds 0, 2, 4, 4, 4 and 2, which is
                // 16.
                accel[k] = 2.0f * d / (fa * (fa + 2.0f * fb + fc));
                decel[k] = cc > 0 ? -(fa * accel[k]) / fc : 0.0f;
            } else if (cc > 0) {
                // Without a speeding-up phase the move starts at full speed. For a distance of 16
                // with b = 2 and cc = 3 the speed is 32 / 8 = 4, and the steps are 4, 4, 4, 2.67
                // and 1.33.
                speed[k] = 2.0f * d / (2.0f * fb + fc + 1.0f);
                decel[k] = -speed[k] / fc;
            } else if (b > 0) {
                speed[k] = d / fb;
            }
        }
        moveCounter_ = 0;
        std::copy(speed, speed + 2, speed_);
        std::copy(accel, accel + 2, accel_);
        std::copy(decel, decel + 2, decel_);
        // With no frames at all the portrait jumps to the target, and the returned work is idle.
        if (a + b + cc == 0) {
            position[0] = target_[0], position[1] = target_[1];
            moving_ = 0;
            Idle(move_);
        } else {
            moving_ = 1;
            Busy(move_, true);
        }
        return &move_;
    }
    case 23:
        // Stays busy only until the next LateExecute, which clears it without condition.
        Busy(pose_, true);
        return &pose_;
    case 24:
        stop_ = IntParam(c, 0);
        return nullptr;
    case 25:
        // The offset is counted from the portrait's own priority, and a negative one is taken as
        // 0, so a picture cannot drop below its base layer.
        if (picture_) picture_->SetDrawPriority(ElementPriority() + static_cast<uint32_t>(std::max(0, IntParam(c, 0))));
        return nullptr;
    case 26:
    case 27:
        // The answer is written straight into the sender's int32_t, so that integer must still
        // exist. Command 27 reports the chosen animation, which during a change may not be on
        // screen yet.
        if (c.count > 0 && c.params[0].kind == EventParam::Pointer && c.params[0].p)
            *static_cast<int32_t*>(c.params[0].p) = c.id == 26 ? facing_ : nextAnime_;
        return nullptr;
    case 28: {
        if (scaling_) StepScale();
        const int32_t frames = std::max(0, IntParam(c, 1)), which = IntParam(c, 4);
        std::copy(scale, scale + 2, scaleFrom_);
        // Bit 1 selects the horizontal scale and bit 2 the vertical one. An axis that is not
        // selected gets its present value as target and so stays still.
        scaleTo_[0] = (which & 1) ? Param(c, 2) : scale[0];
        scaleTo_[1] = (which & 2) ? Param(c, 3) : scale[1];
        scaleFrames_ = frames, scaleCounter_ = 0;
        scaling_ = 1;
        Busy(scaleWork_, true);
        if (frames == 0) StepScale();
        return &scaleWork_;
    }
    case 29:
        // Busy only with a picture, because only the picture's jump can end this work; without one
        // a wait would never finish.
        Busy(animeEvent_, picture_ != nullptr);
        return &animeEvent_;
    default: return nullptr;
    }
}

// Works out the end position in advance with the same sums StepMove makes one by one. From 0 with
// phases 2, 1 and 2, speed 0, acceleration 2 and slowing -2, the phases add 2, 4 and 6, so the
// target is 12; the single steps are 0, 2, 4, 4 and 2.
void EventBustupTask::StartPhases(const float speed[2], const float accel[2], const float decel[2]) {
    std::copy(speed, speed + 2, speed_);
    std::copy(accel, accel + 2, accel_);
    std::copy(decel, decel + 2, decel_);
    for (int k = 0; k < 2; ++k) {
        float v = speed[k], p = position[k];
        const float changes[3] = {accel[k], 0.0f, decel[k]};
        for (int ph = 0; ph < 3; ++ph) {
            const float n = static_cast<float>(phase_[ph]);
            p += n * v + changes[ph] * n * (n - 1.0f) / 2.0f;
            v += changes[ph] * n;
        }
        target_[k] = p;
    }
    moveCounter_ = 0;
    if (phase_[0] + phase_[1] + phase_[2] == 0) {
        moving_ = 0;
        Idle(move_);
    } else {
        moving_ = 1;
        Busy(move_, true);
    }
}

void EventBustupTask::StepMove() {
    if (!moving_) return;
    const int32_t total = phase_[0] + phase_[1] + phase_[2];
    if (move_.skip) moveCounter_ = total;
    while (moveCounter_ < total) {
        const int32_t n = moveCounter_++;
        // The step number picks the phase: with lengths 2, 3 and 4, steps 0 and 1 speed up, 2 to 4
        // hold the speed and 5 to 8 slow down.
        const int ph = n < phase_[0] ? 0 : n < phase_[0] + phase_[1] ? 1 : 2;
        for (int k = 0; k < 2; ++k) {
            // The position moves before the speed changes. StartPhases and command 22 count on
            // this order; swapping it would make the steps miss their target.
            position[k] += speed_[k];
            if (ph == 0) speed_[k] += accel_[k];
            else if (ph == 2) speed_[k] += decel_[k];
        }
        if (!move_.skip) break;
    }
    if (moveCounter_ >= total) {
        // Landing exactly on the target removes rounding left by the steps, and it is also how a
        // skipped move arrives.
        position[0] = target_[0], position[1] = target_[1];
        // A repeat starts from the place and speed reached, with a new target computed from there.
        // A skip ends the repetition as well, otherwise the work would never turn idle.
        if (repeat_ && !move_.skip) {
            const float speed[2] = {speed_[0], speed_[1]}, accel[2] = {accel_[0], accel_[1]};
            const float decel[2] = {decel_[0], decel_[1]};
            StartPhases(speed, accel, decel);
        } else {
            moving_ = 0;
            Idle(move_);
        }
    }
}

// The counter advances first, so a change over 4 frames reaches its target on the fourth step and
// the work turns idle in that same step.
void EventBustupTask::StepScale() {
    if (!scaling_) return;
    if (scaleWork_.skip) scaleCounter_ = scaleFrames_;
    else if (scaleCounter_ < scaleFrames_) ++scaleCounter_;
    const float t = Ratio(scaleCounter_, scaleFrames_);
    for (int k = 0; k < 2; ++k) scale[k] = scaleFrom_[k] + (scaleTo_[k] - scaleFrom_[k]) * t;
    if (scaleCounter_ >= scaleFrames_) {
        scaling_ = 0;
        Idle(scaleWork_);
    }
}

void EventBustupTask::SwapPicture() {
    facing_ = nextFacing_;
    // Reversing the slide brings the new picture back in the direction the old one left.
    slideSpeed_ = -slideSpeed_;
    if (picture_) picture_->SetAnimeByIndex(nextAnime_, keep_);
    ++swaps_;
}

// Advances a show, hide or picture change by one step. A change over 10 frames has its half at 5:
// alpha falls 0.8, 0.6, 0.4, 0.2, is 0 at the swap on step 5, then rises 0.2 to 1 by step 10.
void EventBustupTask::StepFade() {
    if (fade_.counter > fade_.frames) return;
    const bool skip = work_.skip != 0;
    if (fade_.counter < fade_.frames) fade_.counter = skip ? fade_.frames : fade_.counter + 1;
    else fade_.counter = fade_.frames;
    slide_ += slideSpeed_;
    slideSpeed_ += slideAccel_;
    const int32_t h = fade_.frames / 2;
    if (fade_.mode == 0) {
        fade_.alpha = 1.0f - Ratio(fade_.counter, fade_.frames);
    } else if (fade_.mode == 1) {
        fade_.alpha = Ratio(fade_.counter, fade_.frames);
    } else if (!swapped_ && (fade_.counter >= h || skip)) {
        // Half-way (on the first step when h is 0) the picture changes.
        SwapPicture();
        swapped_ = 1;
        fade_.alpha = 0.0f;
    } else if (fade_.counter < h) {
        fade_.alpha = 1.0f - static_cast<float>(fade_.counter) / static_cast<float>(h);
    } else {
        fade_.alpha = h > 0 ? static_cast<float>(fade_.counter - h) / static_cast<float>(h) : 1.0f;
    }
    // The end values are set outright, because with an odd length the second half can compute more
    // than 1: with 5 frames the half is 2 and step 5 gives 3 / 2.
    if (fade_.counter >= fade_.frames) {
        if (fade_.mode == 0) {
            fade_.alpha = 0.0f;
            visible = 0;
        } else {
            fade_.alpha = 1.0f;
            visible = 1;
            if (fade_.mode == 2 && !swapped_) SwapPicture();
        }
        swapped_ = 1;
        // The slide closes at exactly 0 whatever the speeds added up to, so a shown portrait rests
        // at its position.
        slide_ = 0.0f;
        fade_.counter = fade_.frames + 1;
        Idle(work_);
    }
}

// Advances the movements first and then hands their results to the fields ApplyToElements draws
// from, so the frame shows this step and not the one before.
void EventBustupTask::LateExecute() {
    float fx = 0.0f, fy = 0.0f;
    if (Host() && Host()->PortraitFollowShift(&fx, &fy)) position[0] += fx, position[1] += fy;
    StepMove();
    if (work_.busy) StepFade();
    StepScale();
    Idle(pose_);
    if (animeEvent_.busy && picture_ && picture_->IsJumped()) Idle(animeEvent_);
    // Only facing 1 is drawn mirrored; 0 and 2 look the same in this respect.
    mirror = facing_ == 1 ? 1 : 0;
    colourFactor[3] = fade_.alpha;
    // The slide is kept apart from position, so a fade and a move can overlap without disturbing
    // each other.
    offset[0] = slide_, offset[1] = 0.0f;
}

void EventBustupTask::ApplyToElements() {
    if (picture_ == nullptr) return;
    if (visible) {
        float x, y;
        GetBasePosition(&x, &y);
        // The camera scroll is added only for drawing. Stored in position, it would build up from
        // frame to frame.
        if (Host()) x += Host()->CameraOffsetX(), y += Host()->CameraOffsetY();
        picture_->SetVisible(1);
        picture_->SetMirror(mirror);
        picture_->SetPosition(x, y);
        picture_->SetScale(scale[0], scale[1]);
        picture_->SetAlpha(colour[3] * colourFactor[3]);
    } else {
        picture_->SetVisible(0);
    }
    // This and the update below also run for a hidden portrait, so its animation state is kept
    // current while it is out of sight.
    picture_->SetPaused(stop_);
    picture_->UpdateAnime();
}

// Icons.

int32_t EventIconTask::OnBind() {
    visible = 0;
    if (Kind() == 8) {
        position[0] = 160.0f, position[1] = 150.0f;
        noGlobalShake = 1;
        // Kind 8 draws with the manager's map icon picture and does not create one of its own.
        picture_ = Host() ? Host()->MapIcon() : nullptr;
        if (picture_) picture_->SetDrawPriority(ElementPriority()), picture_->SetVisible(0);
    }
    return 0;
}

void EventIconTask::ApplyToElements() {
    if (Kind() != 8) {
        EventTask::ApplyToElements();
        return;
    }
    if (picture_ == nullptr || Host() == nullptr) return;
    float x, y;
    GetBasePosition(&x, &y);
    picture_->SetVisible(visible);
    picture_->SetPosition(x, y);
    picture_->SetScale(scale[0], scale[1]);
    picture_->SetAlpha(colour[3] * colourFactor[3]);
    picture_->UpdateAnime();
}

// Only records the wanted icon; Execute does the sliding and fading. Kind 8 answers to command 7
// and kind 7 to command 9, and a negative icon means hide.
EventWork* EventIconTask::PostCommand(const EventCommand& c) {
    if ((Kind() == 8 && c.id != 7) || (Kind() == 7 && c.id != 9)) return nullptr;
    int32_t icon = IntParam(c, 0);
    if (Kind() == 7 && icon == 100) icon = -1;
    // Asking again for the same icon leaves the work as it is, so a repeated command does not
    // restart anything.
    if (icon == requested_) return &work_;
    // Hiding when nothing is shown needs no animation, so the work is not made busy.
    if (icon < 0 && shown_ < 0 && state_ == 0) {
        requested_ = -1;
        return &work_;
    }
    requested_ = icon;
    Busy(work_, true);
    return &work_;
}

// Runs the icon through hidden (0), arriving (1), shown (2) and leaving (3 or 4, both handled by
// the default branch). Replacing an icon passes through leaving, then arriving with the new one.
void EventIconTask::Execute() {
    const bool chara = Kind() == 7;
    const float slide = chara ? 5.0f : 10.0f;
    const int32_t frames = chara ? 10 : 5;
    const int32_t leaving = chara ? 4 : 3;
    switch (state_) {
    case 0:
        offset[0] = chara ? 5.0f : -10.0f;
        colourFactor[3] = 0.0f;
        visible = 0;
        if (requested_ < 0) Idle(work_);
        else if (requested_ != shown_) state_ = 1, counter_ = 0;
        break;
    case 1: {
        if (counter_ == 0 && chara) SetPattern(0, requested_);
        if (counter_ == 0 && picture_) picture_->SetAnimeByIndex(requested_, 0);
        if (work_.skip) counter_ = frames;
        else ++counter_;
        // Squaring the ratio makes the start gentle. For kind 7, step 5 of 10 gives 0.25 alpha and
        // an offset of -3.75; step 10 gives full alpha and offset 0.
        const float c = Ratio(std::min(counter_, frames), frames);
        visible = 1;
        colourFactor[3] = c * c;
        offset[0] = -(1.0f - c * c) * slide;
        if (counter_ >= frames) shown_ = requested_, state_ = 2, counter_ = 0;
        break;
    }
    case 2:
        offset[0] = 0.0f;
        colourFactor[3] = 1.0f;
        Idle(work_);
        if (requested_ != shown_) state_ = leaving, counter_ = 0;
        break;
    default: {
        if (work_.skip) counter_ = frames;
        else ++counter_;
        const float c = Ratio(std::min(counter_, frames), frames);
        colourFactor[3] = 1.0f - c * c;
        // Kind 7 leaves to the right by up to 5, the other kind to the left by up to 10.
        offset[0] = chara ? c * c * 5.0f : -c * c * 10.0f;
        if (counter_ >= frames) {
            shown_ = -1;
            // If another icon is wanted by now it arrives next, otherwise the icon stays hidden.
            state_ = requested_ >= 0 ? 1 : 0;
            counter_ = 0;
        }
        break;
    }
    }
}

// Fades.

int32_t EventFadeTask::OnBind() {
    square_.SetRect(0.0f, 0.0f, kW, kH);
    square_.SetColor(0u);
    square_.SetEnabled(true);
    if (scene_) scene_->InsertByPriority(&square_, ElementPriority());
    return 0;
}

// Covering the screen and changing the colour are separate works, so both can run at once. Command
// 2 covers with a given colour, command 1 uncovers with the colour already set, and command 3
// blends to a new colour.
EventWork* EventFadeTask::PostCommand(const EventCommand& c) {
    switch (c.id) {
    case 1:
    case 2:
        covering_ = c.id == 2 ? 1 : 0;
        frames_ = IntParam(c, 0);
        counter_ = 0;
        if (c.id == 2) {
            float to[4];
            for (int i = 0; i < 4; ++i) to[i] = Param(c, 1 + i);
            const int32_t layer = IntParam(c, 5);
            // A negative layer keeps the present one, and the square is sorted again only when its
            // priority really changes.
            if (layer >= 0 && TaskPriority(static_cast<uint32_t>(layer)) != square_.GetPriority())
                square_.RequestResort(TaskPriority(static_cast<uint32_t>(layer)));
            // A colour blend in progress would overwrite the new colour on the next step, so its
            // target and counter are set to end on that colour.
            if (colourWork_.busy) {
                std::copy(to, to + 4, to_);
                colourCounter_ = colourFrames_;
            }
            std::copy(to, to + 4, current_);
            std::copy(to, to + 4, to_);
        }
        Busy(work_, frames_ > 0);
        if (frames_ <= 0) LateExecute();
        return &work_;
    case 3:
        std::copy(current_, current_ + 4, from_);
        for (int i = 0; i < 4; ++i) to_[i] = Param(c, 1 + i);
        colourFrames_ = IntParam(c, 0);
        colourCounter_ = 0;
        if (colourFrames_ <= 0) std::copy(to_, to_ + 4, current_);
        Busy(colourWork_, colourFrames_ > 0);
        return &colourWork_;
    default: return nullptr;
    }
}

void EventFadeTask::LateExecute() {
    if (colourWork_.busy) {
        if (colourWork_.skip) colourCounter_ = colourFrames_;
        else if (colourCounter_ < colourFrames_) ++colourCounter_;
        const float t = Ratio(colourCounter_, colourFrames_);
        for (int i = 0; i < 4; ++i) current_[i] = from_[i] + (to_[i] - from_[i]) * t;
        if (colourCounter_ >= colourFrames_) Idle(colourWork_);
    }
    if (work_.skip) counter_ = frames_;
    const float f = std::min(1.0f, Ratio(counter_, frames_));
    // The colour's own alpha is scaled by how far the cover has come: with alpha 0.8 over 4 frames
    // the square is drawn at 0, 0.2, 0.4, 0.6 and 0.8. Uncovering runs the same values backwards.
    alpha_ = current_[3] * (covering_ ? f : 1.0f - f);
    square_.SetColor(StoryArgb(current_[0], current_[1], current_[2], alpha_));
    if (counter_ < frames_) ++counter_;
    else Idle(work_);
}

// The camera.

float& StoryReferenceDepth() {
    // One value shared by all callers. It is returned by reference so the camera can reset it in
    // OnBind.
    static float depth = std::fabs(kStoryEye[2]);
    return depth;
}

void ApplyViewAngles(CNextView& view, const m3d::Vec3& eye, float yaw, float pitch, float roll) {
    const m3d::Mat4 turn = m3d::RotationYawPitchRoll(yaw, pitch, roll);
    view.eye = eye;
    view.yaw = yaw;
    view.pitch = pitch;
    view.anglesSet = 1;
    // The target sits one unit ahead of the eye; only its direction matters for the angles.
    view.target = eye + m3d::TransformNormal({0, 0, 1}, turn);
    view.up = m3d::TransformNormal({0, 1, 0}, turn);
    view.Apply(false);
    // Apply puts the target back along yaw and pitch alone, which is the same
    // direction: the roll lives in the up vector.
}

void SetStoryDefaultView(CNextView& view) {
    // The angle is a quarter of pi divided by the aspect, so 1.25 gives 36 degrees. An aspect of
    // zero or less counts as 1 to keep the division valid.
    view.fov = 0.7853982f / (view.aspect > 0.0f ? view.aspect : 1.0f);
    ApplyViewAngles(view, {kStoryEye[0], kStoryEye[1], kStoryEye[2]}, 0.0f, 0.0f, 0.0f);
}

// Turns a shift in screen pixels into a world shift at the reference depth: the point is
// projected, moved on the screen and brought back at the same depth. It uses the view's matrices
// as they stand, so the wanted view must be applied first.
m3d::Vec3 StoryScreenShift(CNextView& view, float dx, float dy) {
    if (dx == 0.0f && dy == 0.0f) return {0, 0, 0};
    const m3d::Mat4 world = m3d::Mat4::Identity();
    const gfx::Viewport& vp = view.CurrentViewport();
    const m3d::Vec3 reference{0.0f, 0.0f, StoryReferenceDepth()};
    const m3d::Vec3 at = m3d::Project(reference, vp, view.projection, view.view, world);
    const m3d::Vec3 moved = m3d::Unproject({at.x + dx, at.y + dy, at.z}, vp, view.projection, view.view, world);
    // Subtracting the point after the same round trip, and not the original, lets the rounding of
    // both conversions largely cancel.
    const m3d::Vec3 back = m3d::Unproject(at, vp, view.projection, view.view, world);
    return moved - back;
}

// A view set on the task wins over the graphics context's current one. Null is possible, and
// callers check for it.
CNextView* EventCameraTask::View() const {
    if (view_) return view_;
    CNextGraphic* graphic = GetGraphic();
    return graphic ? graphic->CurrentView() : nullptr;
}

int32_t EventCameraTask::OnBind() {
    visible = 0;
    const float eye[6] = {kStoryEye[0], kStoryEye[1], kStoryEye[2], 0.0f, 0.0f, 0.0f};
    // The six values are the eye's x, y and z, then yaw, pitch and roll. All sets start equal, so
    // nothing moves until a command arrives.
    for (int i = 0; i < 6; ++i) base_[i] = keyA_[i] = keyB_[i] = current_[i] = eye[i];
    StoryReferenceDepth() = std::fabs(kStoryEye[2]);
    follow_ = 0;
    followShift_[0] = followShift_[1] = 0.0f;
    return 0;
}

void EventCameraTask::LateExecute() {
    CNextView* view = View();
    if (view == nullptr) return;
    // The shake and the 2D scroll are screen shifts of the reference point
    // under the default view, turned into world shifts of the eye.
    ApplyViewAngles(*view, {kStoryEye[0], kStoryEye[1], kStoryEye[2]}, 0.0f, 0.0f, 0.0f);
    float sx = 0.0f, sy = 0.0f;
    GetShakeOffset(&sx, &sy);
    const m3d::Vec3 shift = StoryScreenShift(*view, sx, sy) + StoryScreenShift(*view, scroll_[0], scroll_[1]);
    // The shifts were measured under the unturned default view, so they are turned by the base
    // angles to follow the base view's screen axes.
    const m3d::Vec3 turned = m3d::TransformNormal(shift, m3d::RotationYawPitchRoll(base_[3], base_[4], base_[5]));
    // The shift goes only into the eye handed to the view. Added to current_, it would pile up
    // every frame.
    const m3d::Vec3 eye{current_[0] + turned.x, current_[1] + turned.y, current_[2] + turned.z};
    ApplyViewAngles(*view, eye, current_[3], current_[4], current_[5]);
}

EventWork* EventCameraTask::PostCommand(const EventCommand& c) {
    switch (c.id) {
    case 43:
        if (IntParam(c, 0) != 0) {
            // The script moves on from where the view is; the portraits keep
            // their screen places.
            if (const CNextView* view = View()) {
                // The view's eye already contains the scroll applied last, so the scroll can be
                // cleared below without a jump in the picture.
                current_[0] = view->eye.x, current_[1] = view->eye.y, current_[2] = view->eye.z;
                for (int i = 0; i < 6; ++i) keyA_[i] = keyB_[i] = current_[i];
            }
            follow_ = 1;
            // Must be read before the scroll is cleared below, or the portraits would get a shift
            // of zero.
            followShift_[0] = -scroll_[0], followShift_[1] = -scroll_[1];
        } else {
            for (int i = 0; i < 6; ++i) keyA_[i] = keyB_[i] = current_[i] = base_[i];
        }
        for (int k = 0; k < 2; ++k) scroll_[k] = scrollFrom_[k] = scrollTo_[k] = 0.0f;
        scrolling_ = 0;
        Idle(scrollWork_);
        return nullptr;
    case 44: {
        const bool relative = IntParam(c, 0) != 0;
        frames_ = IntParam(c, 1);
        const int32_t which = IntParam(c, 8);
        for (int i = 0; i < 6; ++i) {
            keyA_[i] = current_[i];
            // Each bit of the mask selects one of the six values, and the rest keep their place.
            // Mask 9 moves eye x and yaw; with relative set, a parameter of 5 on a current x of 10
            // gives 15.
            keyB_[i] = (which & (1 << i)) ? Param(c, 2 + i) + (relative ? current_[i] : 0.0f) : current_[i];
        }
        counter_ = 0;
        if (frames_ < 1) {
            std::copy(keyB_, keyB_ + 6, current_);
            moving_ = 0;
            Idle(work_);
        } else {
            moving_ = 1;
            Busy(work_, true);
        }
        return &work_;
    }
    case 45: {
        const bool relative = IntParam(c, 0) != 0;
        scrollFrames_ = IntParam(c, 1);
        const int32_t which = IntParam(c, 4);
        for (int k = 0; k < 2; ++k) {
            scrollFrom_[k] = scroll_[k];
            // Same scheme as the camera move, with bit 1 for the horizontal and bit 2 for the
            // vertical scroll.
            scrollTo_[k] = (which & (1 << k)) ? Param(c, 2 + k) + (relative ? scroll_[k] : 0.0f) : scroll_[k];
        }
        scrollCounter_ = 0;
        if (scrollFrames_ < 1) {
            std::copy(scrollTo_, scrollTo_ + 2, scroll_);
            scrolling_ = 0;
            Idle(scrollWork_);
        } else {
            scrolling_ = 1;
            Busy(scrollWork_, true);
        }
        return &scrollWork_;
    }
    case 46: {
        const int32_t which = IntParam(c, 6);
        for (int i = 0; i < 6; ++i)
            if (which & (1 << i)) base_[i] = Param(c, i);
        // The new base takes effect at once, and both keys are set to it so that no part of an
        // older move remains.
        for (int i = 0; i < 6; ++i) keyA_[i] = keyB_[i] = current_[i] = base_[i];
        position[0] = position[1] = 0.0f;
        moving_ = 0;
        Idle(work_);
        return nullptr;
    }
    default: return nullptr;
    }
}

void EventCameraTask::Execute() {
    if (moving_) {
        if (work_.skip) counter_ = frames_;
        else ++counter_;
        // The squared ratio starts slowly and arrives at its fastest: over 4 frames the steps are
        // 1/16, 1/4, 9/16 and 1.
        const float r = Ratio(std::min(counter_, frames_), frames_), t = r * r;
        for (int i = 0; i < 6; ++i) current_[i] = keyA_[i] * (1.0f - t) + keyB_[i] * t;
        if (counter_ >= frames_) moving_ = 0, Idle(work_);
    }
    if (scrolling_) {
        if (scrollWork_.skip) scrollCounter_ = scrollFrames_;
        else ++scrollCounter_;
        const float r = Ratio(std::min(scrollCounter_, scrollFrames_), scrollFrames_);
        // A sine from -90 to 90 degrees gives a slow start and a slow stop: a quarter of the time
        // covers about 0.15 of the way, half the time exactly half.
        const float s = 0.5f + 0.5f * std::sin((r - 0.5f) * 3.14159265f);
        for (int k = 0; k < 2; ++k) scroll_[k] = scrollFrom_[k] * (1.0f - s) + scrollTo_[k] * s;
        if (scrollCounter_ >= scrollFrames_) scrolling_ = 0, Idle(scrollWork_);
    }
}

}  // namespace kdcs::event
