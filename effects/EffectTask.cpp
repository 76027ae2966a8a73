/*
 * Plays one effect as a single sprite, combining a list of texture steps, an optional motion curve
 * and the values of the effect's definition. InitFromInstance comes first and fills in what is
 * still unset; OnEvent then applies the definition's offset and roll and puts the sprite into the
 * scene. From there SetPaused drives it: a running frame moves, redraws and then advances time, a
 * held one just redraws. The Update methods meet in motion_.result, step_ and the user pair and
 * triple.
 */
#include "effects/EffectTask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Application.h"
#include "app/TaskPriority.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLists.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextScene.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"

namespace {
constexpr float kRenderWidth = 1280.0f;

// The definition offset rides in the user pair as the floats' bits.
int32_t FloatBits(float f) { return int32_t(gfx::FloatBits(f)); }
float BitsFloat(int32_t i) { return gfx::BitsFloat(uint32_t(i)); }

uint32_t ToByte(float v) {
    if (v >= 1.0f) return 255;
    if (!(v > 0.0f)) return 0;
    return uint32_t(std::trunc(v * 255.0f + 0.5f));
}

void Turn(float& x, float& y, float a) {
    if (a == 0.0f) return;
    const float c = std::cos(a), s = std::sin(a);
    const float nx = x * c - y * s;
    y = x * s + y * c;
    x = nx;
}
}  // namespace

EffectTask::EffectTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : EffectTaskBase(manager, scene, taskPriority) {
    // The Update methods read motion_.result even when no motion is bound, so it has to start out
    // reset.
    motion_.Reset();
}

EffectTask::~EffectTask() { FreeSpriteInstance(); }

// The sprite leaves the scene and the script is let go before the instance is deleted, because
// both use what the instance provides. The cleared members make a second call harmless.
void EffectTask::FreeSpriteInstance() {
    if (spriteCount_) {
        sprite_.Detach();
        spriteCount_ = 0;
    }
    AttachScript(nullptr);
    delete instance_;
    instance_ = nullptr;
}

uint32_t EffectTask::EntryFlags() const { return instance_ && instance_->Entry() ? instance_->Entry()->flags : 0; }

// Takes ownership of the instance, which FreeSpriteInstance deletes. Negative lengths and fades
// and a priority of -1 mean unset, so values given earlier win over the definition's. An invalid
// instance still gets its script and action set up; OnApplied stops the task later.
int32_t EffectTask::InitFromInstance(EffectSpriteInstance* instance) {
    instance_ = instance;
    if (instance_ && instance_->IsValid()) {
        const EffectSpriteDef& d = *instance_->Def();
        if (priority_ == -1) priority_ = int32_t(TaskPriority(uint32_t(std::max(0, d.layer))));
        facing = instance_->GetFacing();
        SetUserPointer(d.positionMode == 1 ? reinterpret_cast<void*>(uintptr_t(1)) : nullptr);
        if (d.motion >= 0) motionEndMode_ = d.endMode;
        if (const SmfMotion* m = instance_->GetDefinitionMotion()) {
            motion_.Bind(m);
            motion_.Apply(0.0f);
        }
        if (length_ < 0) length_ = instance_->GetSteadyLength();
        if (fadeIn_ < 0) fadeIn_ = std::max(0, d.fadeIn);
        if (fadeOut_ < 0) fadeOut_ = std::max(0, d.fadeOut);
    }
    AttachScript(GetScript());
    // The start action is the script's as well as the handler's.
    SelectScriptAction(ActionKey{"Stand0"});
    SelectActionHandler(ActionKey{"Stand0"});
    if (scriptState.script) RunScriptInit();
    CreateSprite();
    return 1;
}

// A count of 1 also vouches for a valid instance_: RegisterSprite and UpdateSprite test the count
// and then use instance_->Def() without a check of their own.
void EffectTask::CreateSprite() { spriteCount_ = instance_ && instance_->IsValid() ? 1 : 0; }

void EffectTask::RegisterSprite() {
    if (!spriteCount_) return;
    sprite_.SetBlend(instance_->Def()->blend);
    // Stays hidden until UpdateSprite has given it a position, scale and colour.
    sprite_.SetEnabled(false);
    sprite_.SetManager(GetEffectSpriteBatch());
    if (CNextScene* scene = GetScene()) scene->InsertByPriority(&sprite_, uint32_t(std::max(0, priority_)));
    if (instance_->GetStepCount() > 0) SetAnimeFrame(0);
    else sprite_.SetTexture(instance_->GetTexture(0));
}

void EffectTask::SetAnimeFrame(int32_t n) {
    if (!instance_) return;
    const int32_t count = instance_->GetStepCount();
    if (count <= 0) return;
    step_ = std::clamp(n, 0, count - 1);
    const EffectStep& s = *instance_->GetStep(step_);
    sprite_.SetTexture(instance_->GetTexture(s.texture));
    // Without ResetUv the scroll gathered so far carries over into the new step, so a scrolling
    // texture does not jump back.
    if (s.flags & EffectStepFlag::ResetUv) scrollTotal_[0] = scrollTotal_[1] = 0.0f;
    scrollOff_ = (s.flags & EffectStepFlag::StopUv) ? 1 : 0;
    sprite_.SetSrcRectF(scrollTotal_[0] + s.u, scrollTotal_[1] + s.v, s.width, s.height);
    float px = s.pivotX;
    // Mirrors the pivot within the step: width 64 with pivot 16 gives 48. A mirrored scale already
    // flips the picture, so the pivot is then left alone.
    if (MirrorsOffset() && !MirrorsScale()) px = s.width - px;
    SetUserTriple(px, s.pivotY, 0.0f);
}

// --- mirror tests -----------------------------------------------------------------------

bool EffectTask::MirrorTest(uint32_t flag) {
    // An instance facing of 2 rules mirroring out, and so does the given flag in the definition.
    // InitFromInstance copies the instance's facing to the task, so mirroring starts once the
    // task's facing is changed.
    if (!instance_ || !instance_->IsValid()) return false;
    const int32_t f = instance_->GetFacing();
    if (f == 2 || (instance_->Def()->flags & flag)) return false;
    return GetFacing() != f;
}
bool EffectTask::MirrorsScreenX() { return IsScreenMode() && MirrorTest(EffectDefFlag::NotRevPos); }
bool EffectTask::MirrorsRotation() { return MirrorTest(EffectDefFlag::NotRevRot); }
bool EffectTask::MirrorsScale() { return MirrorTest(EffectDefFlag::NotRevScale); }
bool EffectTask::MirrorsOffset() { return MirrorTest(EffectDefFlag::NotRevTrans); }

// --- overrides -----------------------------------------------------------------------------

int32_t EffectTask::GetExtraDelay() {
    return instance_ && instance_->IsValid() ? std::max(0, instance_->Def()->extraDelay) : 0;
}
bool EffectTask::IsNoShakeX() {
    return instance_ && instance_->IsValid() && (instance_->Def()->flags & EffectDefFlag::NotShakeX);
}
bool EffectTask::IsNoShakeY() {
    return instance_ && instance_->IsValid() && (instance_->Def()->flags & EffectDefFlag::NotShakeY);
}
bool EffectTask::HoldsBGOff() { return (EntryFlags() & EffectEntryFlag::BGOff) != 0; }
IKDScript* EffectTask::GetScript() { return instance_ ? instance_->GetScript() : nullptr; }

void EffectTask::OnEvent(const EffectEvent& e) {
    if (flag_ == -1) SetFlag((EntryFlags() & EffectEntryFlag::Always) ? 1 : 0);
    if (instance_ && instance_->IsValid()) {
        const EffectSpriteDef& d = *instance_->Def();
        const int32_t n = instance_->GetLength();
        // The instance's own length replaces a longer or unlimited one, unless the motion loops.
        // The fades are taken out of it: 60 frames with fades of 10 and 15 leave 35, and fades
        // longer than the whole leave 0.
        if (n != 0 && motionEndMode_ != EffectEndMode::Loop && (length_ < 0 || n < GetTotalFrames())) {
            SetLength(std::max(0, n - d.fadeOut - d.fadeIn));
            SetFadeIn(d.fadeIn);
            SetFadeOut(d.fadeOut);
        }
        if (d.positionMode == 1) SetPosition(0.0f, 0.0f, 0.0f);
        SetUserPair(FloatBits(d.offsetX), FloatBits(d.offsetY));
        AddRoll(d.roll);
        RegisterSprite();
    }
    OnApplied(e);
}

void EffectTask::OnApplied(const EffectEvent&) {
    if (!instance_ || !instance_->IsValid()) Stop();
}

// The sprite is updated before Advance, so a frame shows the motion at its present time and not
// one tick ahead.
void EffectTask::SetPaused(int32_t held) {
    if (held) {
        UpdateSprite(1);
        return;
    }
    ApplyVelocity();
    UpdateSprite(0);
    Advance();
}

void EffectTask::Advance() {
    ++elapsed_;
    if (motion_.IsBound()) {
        motionTime_ += motionSpeed_;
        const float frames = motion_.GetFrameCount();
        if (motionTime_ > frames) {
            motionEnded_ = 1;
            // The overshoot is dropped: with 30 frames, a time of 30.5 restarts at 0 in a looping
            // mode and is held at 30 otherwise. A time of exactly 30 is not yet past the end.
            motionTime_ = motionEndMode_ >= EffectEndMode::Loop ? 0.0f : frames;
        }
    }
    if (length_ >= 0 && GetTotalFrames() < elapsed_) Stop();
}

// --- the sprite -----------------------------------------------------------------------------

void EffectTask::UpdateSprite(int32_t paused) {
    if (!spriteCount_) return;
    if (!IsVisible()) {
        sprite_.SetEnabled(false);
        return;
    }
    sprite_.SetEnabled(true);
    // The motion comes first because the updates below read its result, and the step before the
    // position because that needs the step's size and pivot.
    if (motion_.IsBound()) ApplyMotion();
    if (!paused) StepAnimation();
    UpdateRotation();
    UpdateScale();
    UpdatePosition();
    UpdateColor();
    if (!paused || (instance_->Def()->flags & EffectDefFlag::NotUvStop)) UpdateScroll();
}

void EffectTask::ApplyMotion() { motion_.Apply(motionTime_); }

bool EffectTask::StepLoops(const EffectStep& s) {
    // repeat counts plays, not jumps, and 0 loops for ever. With 3, loopCounter_ goes from -1 to 1
    // and then to 0, both jumping back; the third visit resets it to -1 and goes on, so the next
    // round counts afresh.
    if (s.flags & EffectStepFlag::Loop) {
        const int32_t c = s.repeat;
        if (c == 0) return true;
        // One play of the section is no loop at all.
        if (c < 2) return false;
        if (loopCounter_ == -1) {
            loopCounter_ = c - 2;
            return true;
        }
        if (loopCounter_ > 0) {
            --loopCounter_;
            return true;
        }
        loopCounter_ = -1;
        return false;
    }
    if (s.flags & EffectStepFlag::LoopSig) {
        // The trigger is used up by the test, so one signal gives one jump.
        const bool fire = jumpTrigger_ != 0;
        jumpTrigger_ = 0;
        return fire;
    }
    return false;
}

void EffectTask::StepAnimation() {
    if (!spriteCount_) return;
    const int32_t count = instance_->GetStepCount();
    if (count <= 0) return;
    const EffectStep& s = *instance_->GetStep(step_);
    if (stepFrame_ < s.duration) {
        ++stepFrame_;
        return;
    }
    if (StepLoops(s)) {
        if (s.loopTarget < 0 || s.loopTarget >= count) {
            NextDebug::Printf("EffectTask: loop target %d outside %d steps; stopped\n", s.loopTarget, count);
            Stop();
            return;
        }
        SetAnimeFrame(s.loopTarget);
    } else if (step_ == count - 1 || (s.flags & EffectStepFlag::End)) {
        Stop();
        return;
    } else {
        SetAnimeFrame(step_ + 1);
    }
    // The frame that enters a step counts as its first: duration 3 starts at 1 and is shown for
    // three calls. Durations 0 and 1 both last one call.
    stepFrame_ = instance_->GetStep(step_)->duration > 0 ? 1 : 0;
}

void EffectTask::UpdateScale() {
    const SmfMotionResult& m = motion_.result;
    float sx = scale_[0] * m.scaleX * instance_->Def()->scaleX;
    float sy = scale_[1] * m.scaleY * instance_->Def()->scaleY;
    if (MirrorsScale()) sx = -sx;
    if (IsScreenMode() && (EntryFlags() & EffectEntryFlag::AdjustScale)) {
        sx *= EffectLayout::ScaleX();
        sy *= EffectLayout::ScaleY();
    }
    sprite_.SetScale(sx, sy);
}

void EffectTask::UpdateRotation() {
    const SmfMotionResult& m = motion_.result;
    const float a = GetRoll();
    float b = m.rotation + (AddsExtraAngle() ? m.extraAngle : 0.0f);
    // Mirroring turns the motion's angle but not the roll: with b at 0.5 and a roll of 0.2 the
    // result is 0.3, mirrored -0.7.
    if (MirrorsRotation()) b = -b;
    sprite_.SetRotation(b - a);
}

void EffectTask::UpdatePosition() {
    float px = position[0], py = position[1];
    if (!IsScreenMode()) {
        float wx = position[0], wy = position[1];
        // The fight camera's shake is 0 until the battle's camera reports it.
        const float shakeX = 0.0f, shakeY = 0.0f;
        if (IsNoShakeX()) wx -= shakeX;
        if (IsNoShakeY()) wy -= shakeY;
        if (CNextGraphic* g = GetEffectGraphic(); g && g->Views()) {
            CNextView& v = g->Views()->Current();
            const m3d::Vec3 s = m3d::Project(m3d::Vec3{wx, wy, position[2]}, v.CurrentViewport(), v.projection,
                                             v.view, m3d::Mat4::Identity());
            px = s.x, py = s.y;
        } else {
            px = wx, py = wy;
        }
    }
    const SmfMotionResult& m = motion_.result;
    // The motion's offset is always scaled and turned, the definition's just when ScalesOffset and
    // RotatesOffset say so. X is negated before the turn, and the angle has its sign reversed
    // under MirrorsRotation, so with both the result is a true mirror image.
    float mx = m.offsetX * scale_[0], my = m.offsetY * scale_[1];
    float e = MirrorsRotation() ? -m.extraAngle : m.extraAngle;
    if (MirrorsOffset()) mx = -mx;
    Turn(mx, my, e);
    float dx = BitsFloat(userPair_[0]), dy = BitsFloat(userPair_[1]);
    if (ScalesOffset()) dx *= scale_[0], dy *= scale_[1];
    if (MirrorsOffset()) dx = -dx;
    if (RotatesOffset()) Turn(dx, dy, e);
    const float ox = mx + dx, oy = my + dy;
    const bool mirrorX = MirrorsScreenX() && MirrorsOffset();
    // ox was negated above, and subtracting it undoes that, since the flip at the end mirrors the
    // whole position. With px 200 and an offset of 30, 200 + 30 = 230 becomes 1280 - 230 = 1050.
    float x = mirrorX ? px - ox : px + ox;
    float y = py + oy;
    float cx, cy;
    const float pivX = userTriple_[0], pivY = userTriple_[1];
    if (instance_->GetStepCount() > 0) {
        const EffectStep& s = *instance_->GetStep(step_);
        // The centre is measured from the pivot: width 64 with pivot 16 gives 16, and with the
        // mirrored pivot 48 it gives -16.
        cx = s.width / 2.0f - pivX;
        cy = s.height / 2.0f - pivY;
    } else {
        float w = 0, h = 0;
        if (!(sprite_.GetTexture() && instance_->GetTextureSize(0, &w, &h))) {
            NextSpriteRectF r;
            sprite_.GetSrcRectF(&r);
            w = r.width, h = r.height;
        }
        cx = w - pivX;
        cy = h - pivY;
    }
    if (IsScreenMode()) {
        const uint32_t f = EntryFlags();
        if (f & (EffectEntryFlag::AdjustScale | EffectEntryFlag::AdjustPos)) {
            x *= EffectLayout::ScaleX();
            y *= EffectLayout::ScaleY();
        } else if (f & EffectEntryFlag::AdjustCenter) {
            x += float(EffectLayout::OffsetX());
            y += float(EffectLayout::OffsetY());
        }
    }
    if (mirrorX) x = kRenderWidth - x;
    sprite_.SetPosition(x, y);
    sprite_.SetCenter(cx, cy);
}

void EffectTask::UpdateColor() {
    const SmfMotionResult& m = motion_.result;
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = colour_[0][i] * m.colour[i];
    c[3] *= GetPausedFade();
    // c is in RGBA order and is packed as ARGB: white at alpha 0.5 gives 0x80FFFFFF.
    const uint32_t argb = ToByte(c[3]) << 24 | ToByte(c[0]) << 16 | ToByte(c[1]) << 8 | ToByte(c[2]);
    sprite_.SetColor(argb, CNextSprite::kAllCorners);
}

void EffectTask::UpdateScroll() {
    if (scrollOff_) return;
    const SmfMotionResult& m = motion_.result;
    const float du = m.u + scrollSpeed_[0], dv = m.v + scrollSpeed_[1];
    if (du == 0.0f && dv == 0.0f) return;
    scrollTotal_[0] += du;
    scrollTotal_[1] += dv;
    NextSpriteRectF r;
    sprite_.GetSrcRectF(&r);
    sprite_.SetSrcRectF(r.x + du, r.y + dv, r.width, r.height);
}

// --- CharaTask --------------------------------------------------------------------------------

void EffectTask::SetMotion(int32_t n, bool loop) {
    // Resets the speed to 1, so SetMotionDuration has to come after this call; it also needs the
    // frame count of the motion bound here.
    motion_.Bind(instance_ ? instance_->GetMotion(n) : nullptr);
    motionTime_ = 0.0f;
    motionSpeed_ = 1.0f;
    motionEnded_ = 0;
    motionEndMode_ = loop ? EffectEndMode::Loop : EffectEndMode::Stop;
}

void EffectTask::SetMotionDuration(int32_t d) {
    if (d <= 0) return;
    // Sixty frames over a duration of 30 give a speed of 2.
    motionSpeed_ = motion_.GetFrameCount() / float(d);
}

float EffectTask::GetMotionProgress() {
    const float frames = motion_.GetFrameCount();
    return frames > 0.0f ? motionTime_ / frames : 0.0f;
}

void EffectTask::CreateEffect(const EffectEvent& e) {
    if (instance_ && instance_->GetFactory()) instance_->GetFactory()->CreateFromEvent(e, GetManager(), GetScene());
}

float* EffectTask::GetBonePosition(int32_t, float out[3]) {
    // The bone index is ignored: the answer is the task's own position.
    std::memcpy(out, position, sizeof(float) * 3);
    return out;
}
