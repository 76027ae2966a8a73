// The hero's falling slugger, the sword wave (a sprite and a model form of
// one slash) and the heat-up dragon.
#include <algorithm>
#include <cmath>
#include <new>

#include "actor/DummyCollision.h"
#include "actor/HitDetect.h"
#include "app/TaskPriority.h"
#include "chara_effects/CharaModelEffects.h"
#include "chara_effects/CharaProjectiles.h"
#include "effects/EffectFactory.h"
#include "effects/common/ParticleEffect.h"
#include "effects/particle/ParticleTask.h"
#include "engine/NextRandom.h"
#include "engine/Math3D.h"
#include "engine/NextMath.h"

namespace {

constexpr uint32_t kActive = ActionBit::AttackActive;
constexpr uint32_t kNotHittable = ActionBit::Unhittable10;
const ActionKey kHitOver{"HitOver"};

// The wave slows to a halt over its length; none for an endless or empty one.
void SlowDown(EffectTaskBase& e, float& step) {
    // The step is worked out only while firstFrameCountdown is non-zero, when velocity still holds
    // its full starting speed. At a length of 19, a speed of 0.19 gives 0.01 off per steady frame.
    // Working it out later would use a speed already reduced.
    if (e.firstFrameCountdown != 0) {
        const int32_t n = e.GetLength();
        step = n > 0 ? e.velocity[0] / float(n) : 0.0f;
    }
    if (e.IsFadingOut()) e.velocity[0] = 0.0f;
    else if (e.IsSteady()) e.velocity[0] -= step;
}

// Over the last fade-out + 5 frames the wave narrows, flattens and fades.
void Squash(EffectTaskBase& e) {
    // Applied on each fade-out frame. The flattening below starts five frames earlier, so the wave
    // can still strike while it begins to shrink.
    if (e.IsFadingOut()) {
        e.actionFlag.Clear(kActive);
        e.actionFlag.Set(kNotHittable);
    }
    const int32_t o = e.GetFadeOut();
    const int32_t s = e.GetTotalFrames() - (o + 5);
    const int32_t t = e.GetElapsed();
    if (t < s) return;
    // f runs from 1 down to 0. With a fade-out of 10 the span is 15 frames: three frames in, f is
    // 0.8, giving width 0.96 and height and alpha 0.64. At the end the width is still 0.8 but
    // height and alpha are 0.
    const float f = 1.0f - float(t - s) / float(o + 5);
    e.SetScale(1.0f - (1.0f - f) / 5.0f, f * f, 1.0f);
    e.SetAlpha0(f * f);
}

// Shared by the HitOver actions. The countdown test limits the stop to the start of the action, so
// later frames of it leave the effect alone.
void EndOnHitOver(EffectTaskBase& e) {
    if (e.firstFrameCountdown == 0) return;
    e.Stop();
    e.velocity[0] = 0.0f;
}

void SetWaveTiming(EffectTaskBase& e) {
    e.SetFadeIn(10);
    e.SetLength(19);
    e.SetFadeOut(10);
}

}  // namespace

void YusyaAISlugger::OnStandAction() { velocity[1] -= gravity; }
void YusyaAISlugger::OnHitOverAction() { EndOnHitOver(*this); }
// Only switches the action; the stop itself comes from OnHitOverAction once HitOver runs.
void YusyaAISlugger::OnKnockedOut() { ChangeAction(kHitOver); }

YusyaSp1FlyEffect2D::YusyaSp1FlyEffect2D(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : FlyEffect2DTask(manager, scene, taskPriority) {
    SetWaveTiming(*this);
}
void YusyaSp1FlyEffect2D::OnStandAction() { SlowDown(*this, decelerationStep); }
void YusyaSp1FlyEffect2D::OnHitOverAction() { EndOnHitOver(*this); }
void YusyaSp1FlyEffect2D::OnFlyStart() {
    if (CDummyCollision* s = AttackSphere()) s->Radius = 2.0f;
}
void YusyaSp1FlyEffect2D::OnFlyStep() { Squash(*this); }
void YusyaSp1FlyEffect2D::OnKnockedOut() { ChangeAction(kHitOver); }

YusyaSp1FlyEffect3D::YusyaSp1FlyEffect3D(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : FlyEffect3DTask(manager, scene, taskPriority) {
    SetWaveTiming(*this);
}
void YusyaSp1FlyEffect3D::OnStandAction() { SlowDown(*this, decelerationStep); }
void YusyaSp1FlyEffect3D::OnHitOverAction() { EndOnHitOver(*this); }
void YusyaSp1FlyEffect3D::OnFlyStep() { Squash(*this); }
void YusyaSp1FlyEffect3D::OnKnockedOut() { ChangeAction(kHitOver); }

// --- the heat-up dragon --------------------------------------------------------------------

namespace {

// Distances below this count as zero, which keeps Steer from dividing by a vanishing length.
constexpr float kArrived = 1.1920929e-07f;

m3d::Vec3 Vec(const float v[3]) { return {v[0], v[1], v[2]}; }

// A float particle kind as an unsigned record number, saturating.
uint32_t KindOf(float f) {
    // Written as a negated comparison so that NaN also yields 0, the number Breathe takes as no
    // particle.
    if (!(f > 0.0f)) return 0u;
    // 4294967040 is the largest float below 2^32. Converting a float of 2^32 or more to uint32_t
    // is undefined, so the range is cut off here.
    if (f >= 4294967040.0f) return 0xFFFFFFFFu;
    return uint32_t(f);
}

}  // namespace

YusyaHeatupDragonEffect::YusyaHeatupDragonEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : FlyEffect3DTask(manager, scene, taskPriority) {
    placement.Reset();
}

Effect3DTask* YusyaHeatupDragonEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) YusyaHeatupDragonEffect(manager, scene, taskPriority);
}

void YusyaHeatupDragonEffect::SetParams(const float* words, int32_t count) {
    // A zero word means "keep the present value", so neither limit can be set to zero through the
    // parameters.
    if (count > 0 && words[0] != 0.0f) maxSpeed = words[0];
    if (count > 1 && words[1] != 0.0f) acceleration = words[1];
}

// Unless xLocked is set, this does not move the dragon. It only stores a target, and Steer flies
// towards it under the speed and acceleration limits.
void YusyaHeatupDragonEffect::SetPosition(float x, float y, float z) {
    if (xLocked) {
        EffectTaskBase::SetPosition(x, y, z);
        return;
    }
    target[0] = x, target[1] = y, target[2] = z;
    // Heading for the spot beside the fighter once it has turned round.
    if (owner && !owner->actionFlag.Test(ActionBit::Airborne)) {
        const int32_t side = owner->GetTargetSide();
        // The shift is twice the offset, which carries a point one offset to one side of the
        // fighter over to one offset on the other. An offset of 1.5 with side 1 adds 3.
        if (owner->facing != side) target[0] += (side == 1 ? 2.0f : -2.0f) * attachment_.offset[0];
    }
}

// Only a request: appearing checks it when it finishes, idle and the two return states at the
// start of their step. A charge or breath under way therefore plays out before the dragon leaves,
// though it no longer strikes unless its action sets the bit again.
void YusyaHeatupDragonEffect::RequestEnd() {
    endRequested = 1;
    actionFlag.Clear(ActionBit::AttackActive);
}

void YusyaHeatupDragonEffect::SendMessage(const EffectMessage& m) {
    // An attack ordered while the dragon is busy is dropped, not queued. An accepted one waits in
    // pendingAttack until StepIdle starts it.
    auto take = [&](int32_t attack) {
        if (IsIdle()) pendingAttack = attack;
    };
    switch (m.type) {
        case 0:
        case 5: take(kLowCharge); break;
        case 1:
        case 7: take(kLowBreath); break;
        case 6: take(kHighCharge); break;
        case 8: take(kHighBreath); break;
        case 2:
            // The flag outlasts this call: OnFlyPostUpdate clears the attack bit again each time
            // it runs, so an action that sets the bit cannot revive the attack. StepIdle lifts it.
            attackOff = 1;
            actionFlag.Clear(ActionBit::AttackActive);
            break;
        case 3: finish = 1; break;
        default: break;
    }
}

void YusyaHeatupDragonEffect::QueryMessage(EffectQuery& q) {
    if (q.type != kQueryReady) return;
    // The same test that SendMessage applies, so an answer of 1 means an attack sent now would be
    // accepted.
    q.answer = IsIdle() ? 1.0f : 0.0f;
    q.answered = 1;
}

bool YusyaHeatupDragonEffect::BreathHeld(float n) const {
    // True once the breath has lasted n frames, with fractions dropped (30.7 counts as 30), or at
    // once after message 3 set finish. breathCounter advances only in Breathe.
    return finish != 0 || NextMath::TruncToInt32(n) <= breathCounter;
}

int32_t YusyaHeatupDragonEffect::EvalScriptCondition(const ScriptParams& p) {
    return p.I(4) == 0 && BreathHeld(p.F(12)) ? 1 : 0;
}

void YusyaHeatupDragonEffect::OnFlyStart() {
    const float a = attachment_.offset[1];
    steeringHeight = a;
    restHeight = a;
    // Turns the cap from a height above the attachment point into an absolute one. Running this
    // twice would raise it twice.
    heightCap += a;
    if (instance_) instance_->Model().stencilMode = 1;
}

void YusyaHeatupDragonEffect::OnFlyPostUpdate() {
    if (attackOff) actionFlag.Clear(ActionBit::AttackActive);
}

void YusyaHeatupDragonEffect::Enter(int32_t state, const char* action) {
    ChangeState(state);
    PlayActionClip(*this, ActionKey(action));
}

bool YusyaHeatupDragonEffect::LeaveIfEnding() {
    if (!endRequested) return false;
    Enter(kLeaving, "Stand2");
    return true;
}

void YusyaHeatupDragonEffect::Steer() {
    steeringHeight = std::min(target[1], heightCap);
    const int32_t state = GetState();
    // Steer can change the state, so a caller that goes on to act on its own state must check
    // GetState again afterwards. Appearing is exempt and finishes before any turn.
    if (state != kAppearing && state != kTurning && owner && facing != owner->facing) Enter(kTurning, "Stand3");
    const m3d::Vec3 d = m3d::Vec3{target[0], steeringHeight, target[2]} - Vec(GetPosition());
    const float dist = m3d::Length(d);
    if (dist < kArrived) {
        SetVelocity(0.0f, 0.0f, 0.0f);
        return;
    }
    const m3d::Vec3 n = d * (1.0f / dist);
    const m3d::Vec3 v = Vec(velocity);
    // The change of velocity needed to point straight at the target at the present speed, or at a
    // speed equal to the distance if that is smaller.
    const m3d::Vec3 w = n * std::min(dist, m3d::Length(v)) - v;
    const float wl = m3d::Length(w);
    const float c = std::min(acceleration, wl);
    const m3d::Vec3 v1 = v + m3d::Normalize(w) * c;
    // Turning has first call on the acceleration; only what it leaves over may change the speed
    // along the path.
    const float leftover = wl >= acceleration ? 0.0f : acceleration - c;
    const float v1l = m3d::Length(v1);
    m3d::Vec3 out = v1;
    // This step would reach or pass the target, so the velocity becomes the exact remaining
    // distance and the dragon lands on it without swinging past.
    if (v1l >= dist) {
        out = d;
    } else if (v1l > maxSpeed) {
        out = v1 * (maxSpeed / v1l);
    } else if (leftover > 0.0f) {
        const float s = m3d::Dot(n, v1);
        const float t = std::trunc(s / leftover);
        // Estimated distance needed to stop. With acceleration and leftover 0.25 and a closing
        // speed of 1, t is 4 and brake is 4 - 2 = 2. At a distance of 2 the dragon slows by 0.25;
        // at 3 it may still speed up, within maxSpeed.
        const float brake = t * s - 0.5f * acceleration * t * t;
        if (brake >= dist) out = v1 - n * leftover;
        else out = v1 + n * std::min({leftover, dist, maxSpeed - s});
    }
    SetVelocity(out.x, out.y, out.z);
}

void YusyaHeatupDragonEffect::StepAppearing() {
    // The entrance takes 31 steps: height grows over frames 0 to 5, width and depth over 5 to 15,
    // then the white overlay fades over 15 to 30. At frame 10 the width is 0.5. StepLeaving runs
    // the same stages in reverse.
    if (GetStateChanged()) {
        fadeCounter = 0;
        position[1] = restHeight - 5.0f;
        SetScale(0.0f, 0.0f, 0.0f);
        SetColor1(1.0f, 1.0f, 1.0f, 1.0f);
    }
    const int32_t k = fadeCounter;
    float s[3];
    GetScale(&s[0], &s[1], &s[2]);
    if (k <= 5) s[1] = std::min(float(k) / 5.0f, 1.0f);
    if (k >= 5 && k <= 15) s[0] = s[2] = std::min(float(k - 5) / 10.0f, 1.0f);
    SetScale(s[0], s[1], s[2]);
    if (k >= 15 && k <= 30) {
        const float c = 1.0f - std::min(float(k - 15) / 15.0f, 1.0f);
        SetColor1(c, c, c, c);
    }
    if (++fadeCounter > 30) {
        SetColor1(0.0f, 0.0f, 0.0f, 0.0f);
        SetAlpha0(1.0f);
        SetScale(1.0f, 1.0f, s[2]);
        if (endRequested) Enter(kLeaving, "Stand2");
        else Enter(kIdle, "Stand0");
    }
    Steer();
}

void YusyaHeatupDragonEffect::StepIdle() {
    if (LeaveIfEnding()) return;
    // Reset here so that a cancel or finish order given for one attack does not carry over into
    // the next.
    attackOff = 0;
    finish = 0;
    Steer();
    // Steer may have begun a turn. The pending attack is kept and starts when the dragon is idle
    // again.
    if (GetState() != kIdle) return;
    switch (pendingAttack) {
        case kLowCharge: Enter(kCharging, "DrChrgL"); break;
        case kHighCharge: Enter(kCharging, "DrChrgH"); break;
        case kLowBreath: Enter(kBreathing, "DrBrtL"); break;
        case kHighBreath: Enter(kBreathing, "DrBrtH"); break;
        default: break;
    }
}

void YusyaHeatupDragonEffect::StepCharging() {
    if (std::fabs(target[0] - position[0]) >= kChargeReach) {
        // Far enough out, the dragon jumps to the target's x at kChargeHeight, and StepReturn
        // flies the rest of the way.
        position[0] = target[0];
        position[1] = kChargeHeight;
        Enter(kChargeReturn, "Stand0");
    } else if (ActionOver(*this)) {
        // A charge too short to carry the dragon away ends with its action.
        Enter(kChargeReturn, "Stand0");
    }
}

void YusyaHeatupDragonEffect::StepReturn() {
    if (LeaveIfEnding()) return;
    const int32_t state = GetState();
    Steer();
    if (GetState() != state) return;
    const float dist = m3d::Length(m3d::Vec3{target[0], steeringHeight, target[2]} - Vec(GetPosition()));
    if (m3d::Length(Vec(velocity)) >= dist) {
        // Cleared before going idle, or StepIdle would start the same attack again. No clip is
        // played, since Stand0 has been set on entering the return.
        pendingAttack = kNoAttack;
        ChangeState(kIdle);
    }
}

void YusyaHeatupDragonEffect::Breathe() {
    ResolvePlacement(placementA, placement);
    const uint32_t kind = KindOf(placement.exParam[0]);
    if (kind != 0) {
        if (CParticleTask* particles = CParticleTask::Get()) {
            const float* off = attachment_.offset;
            const bool right = facing == 1;
            const m3d::Vec3 at{placement.position[0] + (right ? -off[0] : off[0]), placement.position[1] + off[1],
                               placement.position[2] + off[2]};
            const float* r = placement.rotation;
            // Facing 1 mirrors through the negated x offset and x scale and keeps the rotation.
            // The other facing keeps the scale and negates the y and z rotation instead.
            const m3d::Vec3 rot = right ? m3d::Vec3{r[0], r[1], r[2]} : m3d::Vec3{r[0], -r[1], -r[2]};
            const float* sc = placement.scale;
            const m3d::Vec3 scale{right ? -sc[0] : sc[0], sc[1], sc[2]};
            // KindOf can return values above the int32_t range; without the cap they would turn
            // negative here.
            particles->SpawnAt(int32_t(std::min<uint32_t>(kind, 0x7FFFFFFFu)), at, rot, scale, TaskPriority(10));
        }
    }
    // Counted even when no particle is spawned, so a script waiting in BreathHeld still gets on.
    ++breathCounter;
}

void YusyaHeatupDragonEffect::StepBreathing() {
    if (GetMotionNo() == kBreathClip && !IsMotionEnd()) Breathe();
    if (ActionOver(*this)) {
        // Reset so the next breath is timed from zero.
        breathCounter = 0;
        Enter(kBreathReturn, "Stand0");
    }
    float lo = 0.0f, hi = 0.0f;
    GetStageLimits(&lo, &hi);
    const float w = ParamF(CharaParam::StandHalfWidth) + ParamF(CharaParam::StandCentre);
    if (facing == 0) position[0] = std::max(position[0], lo + w);
    else if (facing == 1) position[0] = std::min(position[0], hi - w);
}

void YusyaHeatupDragonEffect::StepTurning() {
    if (!ActionOver(*this)) {
        Steer();
        return;
    }
    // Resumes whatever state the turn interrupted, so a return flight goes on as a return and idle
    // as idle.
    ChangeState(GetPrevState());
    // Copied out first, so the clip replayed below is the one from before the turn even if
    // starting it alters prevActionKey.
    const ActionKey before = prevActionKey;
    // The turn's script faces the dragon round; without one it takes its
    // owner's facing here.
    if (!scriptState.script && owner) SetFacing(owner->facing);
    PlayActionClip(*this, before);
}

void YusyaHeatupDragonEffect::StepLeaving() {
    if (GetStateChanged()) {
        fadeCounter = 0;
        SetScale(1.0f, 1.0f, 1.0f);
        SetColor1(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const int32_t k = fadeCounter;
    float s[3];
    GetScale(&s[0], &s[1], &s[2]);
    if (k <= 15) {
        const float c = std::min(float(k) / 15.0f, 1.0f);
        SetColor1(c, c, c, c);
    }
    if (k >= 15 && k <= 25) s[0] = s[2] = std::max(1.0f - float(k - 15) / 10.0f, 0.0f);
    if (k >= 25 && k <= 30) s[1] = std::max(1.0f - float(k - 25) / 5.0f, 0.0f);
    SetScale(s[0], s[1], s[2]);
    if (++fadeCounter > 30) Stop();
}

void YusyaHeatupDragonEffect::OnFlyStep() {
    switch (GetState()) {
        case kAppearing: StepAppearing(); break;
        case kIdle: StepIdle(); break;
        case kCharging: StepCharging(); break;
        case kChargeReturn:
        case kBreathReturn: StepReturn(); break;
        case kBreathing: StepBreathing(); break;
        case kTurning: StepTurning(); break;
        case kLeaving: StepLeaving(); break;
        default: break;
    }
}

// --- the appeal item, the beetle, the emblem and the win model ---------------------------------

Effect3DTask* YusyaAppealItemEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) YusyaAppealItemEffect(manager, scene, taskPriority);
}

int32_t YusyaAppealItemEffect::ItemOfDraw(uint32_t r) {
    static constexpr uint32_t kWeights[4] = {40, 20, 10, 20};
    // The weights add up to 90, so the loop finds an item for every draw; changing a weight means
    // changing this modulus too. A draw of 65 leaves 25 after the first weight and 5 after the
    // second, which picks item 2.
    r %= 90u;
    for (int32_t i = 0; i < 4; ++i) {
        if (r < kWeights[i]) return i;
        r -= kWeights[i];
    }
    return 3;
}

void YusyaAppealItemEffect::OnStart() {
    EffectModel& m = instance_->Model();
    for (int32_t i = 0; i < m.PartCount(); ++i) m.Part(i)->display = 0;
    item = ItemOfDraw(CountedRandomInt());
    // A model without that part shows nothing.
    if (EffectModelPart* p = m.Part(item)) p->display = 1;
}

void YusyaAppealItemEffect::StepEffect() {
    // The burst belongs to item 2 alone and fires on the one frame that equals kBurstFrame.
    if (GetElapsed() != kBurstFrame || item != 2) return;
    EffectEvent e;
    e.Reset();
    e.position[0] = position[0], e.position[1] = position[1] + 3.5f, e.position[2] = position[2];
    e.scale[0] = e.scale[1] = e.scale[2] = 2.0f;
    ParticleEffect::SpawnBurst(kBurst, e, GetManager(), GetScene());
}

Effect3DTask* YusyaBeetleEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) YusyaBeetleEffect(manager, scene, taskPriority);
}

YusyaBeetleEffect::~YusyaBeetleEffect() { LetGoOfCompanion(); }

// Full size at or below height 0, half at 1, and gone from 2 upwards.
float YusyaBeetleEffect::CompanionScale(float y) { return std::clamp(1.0f - 0.5f * y, 0.0f, 1.0f); }

// Called from both OnDying and the destructor; the null test makes the second call harmless. The
// field is cleared before Stop, so a ReleaseLink coming back from the companion no longer matches
// it. The back link is cut only if it still points here.
void YusyaBeetleEffect::LetGoOfCompanion() {
    if (!companion) return;
    IEffect* c = companion;
    companion = nullptr;
    if (c->GetLinkedFrom() == this) c->SetLinkedFrom(nullptr);
    c->Stop();
}

void YusyaBeetleEffect::ReleaseLink(IEffect* e) {
    // The companion is held apart from linked_, so its release is handled here and other links go
    // to the base class. Without this the pointer would outlive the companion.
    if (e && e == companion) {
        companion = nullptr;
        return;
    }
    Effect3DTask::ReleaseLink(e);
}

void YusyaBeetleEffect::OnDying() { LetGoOfCompanion(); }

void YusyaBeetleEffect::SetPosition(float x, float y, float /*z*/) {
    position[0] = x, position[1] = y, position[2] = 0.0f;
    if (linked_) linked_->SetPosition(x, y, 0.0f);
    if (companion) {
        const float k = CompanionScale(y);
        // The companion stays at height 0 under the beetle and shrinks as the beetle rises.
        companion->SetPosition(x, 0.0f, 0.0f);
        companion->SetScale(k, k, k);
    }
}

void YusyaBeetleEffect::StepEffect() {
    // Created in the first step of a state and only when none exists, so a later state change
    // cannot add a second one.
    if (GetStateChanged() && !companion) {
        attachment_.type = 0;
        EffectEvent e;
        e.Reset();
        e.position[0] = position[0];
        e.effectNo = kCompanion;
        e.priority = priority_ - 1;
        if (instance_ && instance_->GetFactory()) {
            companion = instance_->GetFactory()->CreateFromEvent(e, GetManager(), GetScene());
            if (companion) companion->SetLinkedFrom(this);
        }
    }
    if (!IsFadingIn()) {
        attachment_.type = 1;
        velocity[0] = 0.0f;
    }
    // Placed one step of velocity ahead of the beetle's x. After the fade-in the velocity is zero
    // and the two line up.
    if (companion) companion->SetPosition(position[0] + velocity[0], 0.0f, 0.0f);
}

namespace {

// Pairs of motion frame and alpha. Frames must rise strictly within a track, as TrackAlpha divides
// by the gap between neighbours, and the counts in kTracks must match the lists.
constexpr YuEmblem::Key kTrack0[] = {{0, 0.0f}, {7, 0.0f}, {20, 0.8f}, {25, 0.0f}};
constexpr YuEmblem::Key kTrack1[] = {{0, 0.0f}, {10, 0.0f}, {22, 1.0f}, {25, 1.0f}, {40, 0.0f}};
constexpr YuEmblem::Key kTrack2[] = {{0, 0.0f}, {1, 0.0f}, {6, 1.0f}, {14, 0.0f}, {22, 0.7f}, {40, 0.0f}};
struct Track {
    const YuEmblem::Key* keys;
    int32_t count;
};
constexpr Track kTracks[3] = {{kTrack0, 4}, {kTrack1, 5}, {kTrack2, 6}};

}  // namespace

Effect3DTask* YuEmblem::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) YuEmblem(manager, scene, taskPriority);
}

// The caller keeps k, the index of the key last passed, and it moves on by at most one key per
// call. On track 2 with k at 2, frame 10 lies halfway between keys 6 and 14, giving alpha 0.5.
float YuEmblem::TrackAlpha(int32_t i, float f, int32_t* k) {
    const Track& t = kTracks[std::clamp(i, 0, 2)];
    if (*k + 1 >= t.count) return t.keys[t.count - 1].alpha;
    const Key& a = t.keys[*k];
    const Key& b = t.keys[*k + 1];
    if (f >= float(b.frame)) {
        ++*k;
        // Returns the key's own alpha, so a peak is shown even if the motion skips past its exact
        // frame.
        return b.alpha;
    }
    const float e = (f - float(a.frame)) / float(b.frame - a.frame);
    return (1.0f - e) * a.alpha + e * b.alpha;
}

void YuEmblem::OnStart() {
    EffectModel& m = instance_->Model();
    for (int32_t& k : keys) k = 0;
    // Parts all start at the first key's alpha of 0. StepEffect drives only parts 0 to 2, so any
    // further part is left at 0.
    for (int32_t i = 0; i < m.PartCount(); ++i) m.Part(i)->alpha = std::clamp(kTrack0[0].alpha, 0.0f, 1.0f);
}

void YuEmblem::StepEffect() {
    if (!instance_) return;
    EffectModel& m = instance_->Model();
    const float f = GetMotionFrame();
    for (int32_t i = 0; i < 3; ++i) {
        // A finished track is left alone: its part keeps the last key's alpha, and a motion that
        // starts over does not replay it.
        if (keys[i] + 1 >= kTracks[i].count) continue;
        const float a = TrackAlpha(i, f, &keys[i]);
        if (EffectModelPart* p = m.Part(i)) p->alpha = a;
    }
}

Effect3DTask* YusyaWinMotherEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) YusyaWinMotherEffect(manager, scene, taskPriority);
}

void YusyaWinMotherEffect::SetParams(const float* words, int32_t count) {
    // OnStart reads the mode to choose the clip, so the parameters have to arrive before it.
    if (count > 0) mode = NextMath::TruncToInt32(words[0]);
}

void YusyaWinMotherEffect::OnStart() {
    if (mode == 1) PlayActionClip(*this, ActionKey("Stand1"));
}

void YusyaWinMotherEffect::OnStandAction() {
    // The model lives exactly as long as its stand clip, whichever one OnStart left playing.
    if (ActionOver(*this)) Stop();
}
