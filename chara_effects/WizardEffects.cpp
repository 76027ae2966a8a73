/*
 * Runs the wizard's battle effects: a ground hold trap with its colour variants, a mine field,
 * star shots, a charge aura and some smaller visuals. BindWizardClasses ties the class names of
 * the key table to the creators, and the start, step, action and late-update hooks then drive each
 * effect. Several effects work in linked pairs and pass ending, position, alpha or visibility
 * along the link; the star shot clears its companion link before ending the companion, so that the
 * release does not come back. The mine field owns helper tasks that write the model's second
 * colours and are unregistered before they are killed.
 */
#include "chara_effects/WizardEffects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <string_view>

#include "actor/CharaEvent.h"
#include "actor/HitDetect.h"
#include "actor/HitDetectFighter.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "effects/EffectFactory.h"
#include "engine/NextMath.h"

namespace {

constexpr uint32_t kActive = ActionBit::AttackActive;
constexpr uint32_t kAirborne = ActionBit::Airborne;
constexpr uint32_t kNotHittable = ActionBit::Unhittable10;
constexpr uint32_t kCrouching = ActionBit::Crouching;
// Postures the ground hold never takes.
constexpr uint32_t kHoldImmune = 0x40u | 0x800u;
const ActionKey kHitOver{"HitOver"};
constexpr float kTwoPi = 6.28318530718f;

template <class T>
T* New(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) T(m, s, p);
}

// Takes the integer argument's bits as a float, so the sender must have stored it with a bit cast;
// a plain integer 1 would read as a tiny number close to zero.
float ArgValue(const EffectMessage& m) { return std::bit_cast<float>(m.args[0]); }

// The current action's script has run its loop list to the end (or there
// is no script to wait for).
bool ScriptEnded(const CharaTask& t) { return t.scriptState.passEnded || !t.scriptState.script; }

// The front plus back body width of the fighter's posture.
float BodyWidth(const CharaTask& t, bool airborneKnown) {
    // With airborneKnown false an airborne fighter is measured by the crouching or standing
    // widths. The mine passes false because it has already turned airborne fighters away.
    if (airborneKnown && t.actionFlag.Test(kAirborne))
        return t.ParamF(CharaParam::AirHalfWidth) + t.ParamF(CharaParam::AirCentre);
    if (t.actionFlag.Test(kCrouching)) return t.ParamF(CharaParam::SitHalfWidth) + t.ParamF(CharaParam::SitCentre);
    return t.ParamF(CharaParam::StandHalfWidth) + t.ParamF(CharaParam::StandCentre);
}

// The opponent of the fighter on a side, in a battle.
CharaTask* OpponentOfSide(int32_t side) {
    // Null comes back when there is no player manager or no fighter on the side, so callers test
    // the result before using it.
    PlayerManagerTask* pm = GetBattleState().playerManager;
    if (!pm) return nullptr;
    PlayerTask* self = pm->GetFighter(side);
    return self ? GetFighterOpponent(self) : nullptr;
}

// Packs red, green, blue, alpha floats into alpha-first 8-bit channels. Each is clamped and
// rounded to nearest, so 0.5 becomes 128. Glide compares colours in this form.
uint32_t Argb(const float c[4]) {
    auto ch = [](float x) -> uint32_t {
        if (x >= 1.0f) return 255u;
        if (x <= 0.0f) return 0u;
        return uint32_t(x * 255.0f + 0.5f);
    };
    return ch(c[3]) << 24 | ch(c[0]) << 16 | ch(c[1]) << 8 | ch(c[2]);
}

}  // namespace

// --- ground hold: the colour proxy -----------------------------------------------------------

namespace {
// Indexed by size class 0 to 3; class 2 is the unscaled size.
constexpr float kHoldScales[4][3] = {{0.5f, 0.625f, 0.5f}, {0.625f, 0.75f, 0.625f}, {1, 1, 1}, {1.25f, 1.375f, 1.25f}};
// First effect number of each size class. The blocks start 7 apart and the colour variants use the
// first six numbers of each, so class 0 covers 93 to 98.
constexpr int32_t kHoldFirst[4] = {93, 100, 107, 114};
constexpr int32_t kHeldFirst = 121;
}  // namespace

WiGroundHoldColorProxyEffect::WiGroundHoldColorProxyEffect(INextTaskManager* m, CNextScene* s, uint32_t p,
                                                           int32_t mode, int32_t size)
    : EffectTask(m, s, p), targetMode(mode), sizeClass(size) {}

// The creators share one signature with no room for extra arguments, so the mode and size are
// fixed per function. The number is mode * 4 + size: Create6 is mode 1, size 2.
#define KD_PROXY_CREATOR(n, mode, size)                                                             \
    EffectTask* WiGroundHoldColorProxyEffect::Create##n(INextTaskManager* m, CNextScene* s, uint32_t p) { \
        return new (std::nothrow) WiGroundHoldColorProxyEffect(m, s, p, mode, size);                \
    }
KD_PROXY_CREATOR(0, 0, 0)
KD_PROXY_CREATOR(1, 0, 1)
KD_PROXY_CREATOR(2, 0, 2)
KD_PROXY_CREATOR(3, 0, 3)
KD_PROXY_CREATOR(4, 1, 0)
KD_PROXY_CREATOR(5, 1, 1)
KD_PROXY_CREATOR(6, 1, 2)
KD_PROXY_CREATOR(7, 1, 3)
#undef KD_PROXY_CREATOR

int32_t WiGroundHoldColorProxyEffect::OwnSideNumber(int32_t size, int32_t colour) {
    if (size < 0 || size > 3) return 0;
    // Size 2 with colour 3 gives 107 + 3 = 110. Clamping the colour keeps the number inside its
    // own size block.
    return kHoldFirst[size] + std::clamp(colour, 0, 5);
}

int32_t WiGroundHoldColorProxyEffect::OpponentNumber(int32_t colour) { return kHeldFirst + std::clamp(colour, 0, 5); }

int32_t WiGroundHoldColorProxyEffect::SideColour(int32_t side) {
    // The tables hold variants 0..5 only.
    const int32_t c = side == 0 || side == 1 ? GameStateSelections()[side].colour : 0;
    // A side other than 0 or 1 has no selection to read and falls back to variant 0.
    return std::clamp(c, 0, 5);
}

// Turns the proxy's own event into one for the real effect, spawns it and links to it. From then
// on the proxy draws on that link for everything: ending, messages and queries are passed through,
// and it stops when the linked effect is released.
void WiGroundHoldColorProxyEffect::OnApplied(const EffectEvent& e) {
    // The proxy lives as long as the effect it spawns.
    length_ = -1;
    event = e;
    const bool sized = sizeClass >= 0 && sizeClass <= 3;
    if (sized)
        for (int i = 0; i < 3; ++i) event.scale[i] = kHoldScales[sizeClass][i];
    // Mode 0 stays on the raiser's side and takes that side's colour; mode 1 moves the whole event
    // over to the opponent.
    if (targetMode == 0 && sized) {
        event.effectNo = OwnSideNumber(sizeClass, SideColour(side));
    } else if (targetMode == 1 && sized) {
        // Raised by the wizard, or by his trap as it springs: the trap's
        // own owner is the wizard.
        CharaTask* target = owner ? owner->GetLink(0) : nullptr;
        // When the direct link gives no target, the owner may itself be an effect; then the search
        // goes one step up, to that effect's owner task and its link.
        if (!target && owner)
            if (IEffect* raiser = AsEffect(owner))
                if (CharaTask* wizard = raiser->GetOwnerTask()) target = wizard->GetLink(0);
        // Without an opponent there is nobody to show the hold on, so the proxy stops before
        // anything is spawned.
        if (!target) {
            Stop();
            return;
        }
        // The proxy's side changes along with the event's, so both now belong to the held fighter,
        // and the colour below is taken from that fighter's selection. Height is left as the event
        // had it.
        side = target->side;
        event.side = target->side;
        event.owner = target;
        event.ownerTask = target;
        // Shown where the held opponent stands.
        event.position[0] = target->GetPosition()[0];
        event.position[2] = target->GetPosition()[2];
        event.effectNo = OpponentNumber(SideColour(target->side));
    } else {
        event.effectNo = 0;
    }
    IEffect* made = CommonEffectFactory::Spawn(event, GetManager(), GetScene());
    if (!made) {
        Stop();
        return;
    }
    // The back link is set only if the forward link was accepted, so the two sides agree.
    // ReleaseLink depends on this pairing to learn that the effect is gone.
    if (SetLinkedEffect(made)) made->SetLinkedFrom(this);
}

void WiGroundHoldColorProxyEffect::RequestEnd() {
    // The proxy does not end itself here. It waits until the linked effect has played its ending
    // and ReleaseLink is called.
    if (linked_) linked_->RequestEnd();
}

void WiGroundHoldColorProxyEffect::ReleaseLink(IEffect* e) {
    if (e && e == linked_) {
        // Cleared before Stop, so nothing that runs during the stop can reach the departed effect.
        linked_ = nullptr;
        Stop();
    }
}

void WiGroundHoldColorProxyEffect::SendMessage(const EffectMessage& m) {
    if (linked_) linked_->SendMessage(m);
}

void WiGroundHoldColorProxyEffect::QueryMessage(EffectQuery& q) {
    if (linked_) linked_->QueryMessage(q);
}

// --- ground hold: the trap ------------------------------------------------------------------

Effect3DTask* WiGroundHoldEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WiGroundHoldEffect>(m, s, p);
}

void WiGroundHoldEffect::QueryMessage(EffectQuery& q) {
    // Type 0 asks whether the trap is still waiting and type 1 whether it has sprung, so the two
    // answers are opposites. Other types leave the query marked as it came.
    if (q.type == 0) q.answer = HasSprung() ? 0.0f : 1.0f;
    else if (q.type == 1) q.answer = HasSprung() ? 1.0f : 0.0f;
    else return;
    q.answered = 1;
}

void WiGroundHoldEffect::SetParams(const float* w, int32_t count) {
    // Only stored here; OnFlyStart hands it to the motion holder, so it has to arrive before the
    // trap starts.
    if (w && count > 0) waitSpeed = w[0];
}

void WiGroundHoldEffect::DummyCollisionSetSize(int32_t which, int32_t, float v) {
    if (which != 0) frontReach = v;
    else backReach = v;
}

void WiGroundHoldEffect::OnFlyStart() {
    // Zero counts as not given and leaves the holder's speed alone.
    if (waitSpeed != 0.0f) holder_.speed = waitSpeed;
}

// Tests one fighter against the trap's reach and, on success, marks the hit. Returns false without
// changing anything when the fighter is immune or out of reach.
bool WiGroundHoldEffect::TrySpring(CharaTask& t) {
    if (t.actionFlag.Test(kHoldImmune)) return false;
    const float width = BodyWidth(t, true);
    const float tx = position[0], ox = t.GetPosition()[0];
    // Distance ahead of the trap: positive in front, negative behind. Facing 0 looks towards
    // negative x, so a trap at 100 and a fighter at 60 give 40. Any other facing than 0 or 1 uses
    // the plain distance, which is never behind.
    const float e = facing == 0 ? tx - ox : facing == 1 ? ox - tx : std::fabs(tx - ox);
    // The body width counts in the fighter's favour of being caught in front only: with a distance
    // of 40, a width of 15 and a front reach of 30, 25 is within reach. Behind, the bare distance
    // is compared with the back reach.
    if (!(e - width <= frontReach && e >= -backReach)) return false;
    CountProjectileHit();
    hitLanded = 1;
    hitPlayer = 1;
    // Undoes the waiting speed set at the start, so that the springing motion plays at normal
    // rate.
    holder_.speed = 1.0f;
    // A fighter caught from behind turns the trap round to face him.
    if (e < 0.0f) facing = facing == 0 ? 1 : 0;
    return true;
}

void WiGroundHoldEffect::OnStandAction() {
    // A trap that has sprung, is fading or cannot be hit no longer looks for a victim.
    if (HasSprung() || IsFadingOut() || actionFlag.Test(kNotHittable)) return;
    if (!GetBattleState().playerManager) return;
    if (CharaTask* t = OpponentOfSide(side)) TrySpring(*t);
}

void WiGroundHoldEffect::OnHitOverAction() {
    // The countdown test holds off the check during the action's first frame; after that the end
    // of the script ends the trap.
    if (firstFrameCountdown == 0 && ScriptEnded(*this)) RequestEnd();
}

void WiGroundHoldEffect::OnFlyStep() {
    if (IsFadingOut()) {
        // A fading trap must not hit, so the attack bit is taken away on each step of the fade.
        actionFlag.Clear(kActive);
        SetAlpha0(GetFadeOutRate());
    }
    // Gravity acts only above the ground. Once the height is zero or less and the trap is still
    // falling, height and speed are zeroed together, so it neither sinks nor bounces.
    if (position[1] > 0.0f) {
        velocity[1] -= gravity;
        actionFlag.Set(kAirborne);
    } else if (velocity[1] < 0.0f) {
        position[1] = velocity[1] = 0.0f;
        actionFlag.Clear(kAirborne);
    }
}

int32_t WiGroundHoldEffect::OnStruck(CharaTask*) {
    // Only a hit carrying flag bit 2 ends the trap; other hits leave it in place.
    if (receivedHit.hit.flags & 0x2u) RequestEnd();
    return 0;
}

// --- ground hold: the held opponent -----------------------------------------------------------

WiAtkGroundHoldDmgEffect::WiAtkGroundHoldDmgEffect(INextTaskManager* m, CNextScene* s, uint32_t p)
    : FlyEffect3DTask(m, s, p) {
    SetFadeOut(1);
}

Effect3DTask* WiAtkGroundHoldDmgEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WiAtkGroundHoldDmgEffect>(m, s, p);
}

void WiAtkGroundHoldDmgEffect::OnFlyStart() {
    // A length set after construction may have replaced the constructor's 1, so the minimum of one
    // frame is enforced again at the start.
    if (fadeOut_ <= 0) SetFadeOut(1);
}

void WiAtkGroundHoldDmgEffect::RequestEnd() {
    FlyEffect3DTask::RequestEnd();
    // The attack is switched off at once, without waiting for the next update.
    actionFlag.Clear(kActive);
}

void WiAtkGroundHoldDmgEffect::OnFlyPostUpdate() {
    // Repeated after each update of the fade, so that an attack bit set during the update does not
    // stay on.
    if (IsFadingOut()) actionFlag.Clear(kActive);
}

// --- mine helpers ----------------------------------------------------------------------------

namespace {
void SetAdd(EffectModelPart& p, float r, float g, float b, float a) {
    p.add[0] = r, p.add[1] = g, p.add[2] = b, p.add[3] = a;
}
}  // namespace

// Holds the part at full white for the delay, then fades it by a squared curve. The last state
// only raises done; the mine field's OnFlyPostUpdate removes the helper.
void MeshFlashHelperTask::LateUpdate() {
    auto* part = static_cast<EffectModelPart*>(target);
    if (!part) return;
    switch (GetState()) {
        case 0:
            SetAdd(*part, 1, 1, 1, 1);
            Go(delay != 0 ? 1 : 2);
            break;
        case 1:
            SetAdd(*part, 1, 1, 1, 1);
            if (frameCounter < delay) {
                Count();
            } else {
                // State 2 uses the same counter for its fade, so it has to begin from zero.
                frameCounter = 0;
                Go(2);
            }
            break;
        case 2: {
            // A fade of no frames is over at once.
            if (duration <= 0) {
                SetAdd(*part, 0, 0, 0, 1);
                Go(3);
                break;
            }
            // With a duration of 4 the brightness runs 1, 0.5625, 0.25, 0.0625, and on the fifth
            // frame the colour is set to black with alpha 1.
            const float t = 1.0f - float(frameCounter) / float(duration);
            const float f = t * t;
            SetAdd(*part, f, f, f, f);
            if (frameCounter >= duration) {
                SetAdd(*part, 0, 0, 0, 1);
                Go(3);
            }
            Count();
            break;
        }
        default: done = 1; break;
    }
}

// Plays a warning in phases whose lengths come from the duration n: a wait of n / 10, a wait of n
// / 2, red pulses, then steady red. For n = 100 the waits count to 10 and to 50.
void BlinkModelHelperTask::LateUpdate() {
    auto* model = static_cast<EffectModel*>(target);
    if (!model) return;
    const int32_t n = duration;
    if (n <= 0) {
        done = 1;
        return;
    }
    switch (GetState()) {
        case 0: Go(1); break;
        case 1:
            if (frameCounter >= n / 10) {
                frameCounter = 0;
                Go(2);
            } else {
                Count();
            }
            break;
        case 2:
            if (frameCounter >= n / 2) {
                model->SetPartColor(0, 0, 0, 1, -1);
                Go(3);
            } else {
                Count();
            }
            break;
        case 3:
            // For n = 100 this leaves at a counter of 80. The test is for equality, so the counter
            // must pass through that very value.
            if (frameCounter == n - n / 10 - 10) {
                frameCounter = 0;
                Go(4);
            } else {
                // Where the period's denominator vanishes the blink is dark.
                const float den = 1.0f - float(frameCounter) / float(n);
                // As the counter grows the denominator shrinks and the angle grows ever faster, so
                // the pulses quicken: for n = 100 the angle is 4 pi at 50 and 10 pi at 80. The
                // absolute value doubles the number of pulses.
                const float s = den != 0.0f ? std::fabs(std::sin(kTwoPi / den)) : 0.0f;
                model->SetPartColor(s, 0, 0, s, -1);
                Count();
            }
            break;
        case 4:
            // Ten frames of steady red, counted from the zero set on leaving the pulses.
            if (frameCounter == 10) {
                frameCounter = 0;
                Go(5);
            } else {
                model->SetPartColor(1, 0, 0, 1, -1);
                Count();
            }
            break;
        default: done = 1; break;
    }
}

// --- mine field -------------------------------------------------------------------------------

WiMineFieldEffect::WiMineFieldEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : FlyEffect3DTask(m, s, p) {
    all_.reserve(kSlots);
}

// The helpers hold a pointer back to this mine, so they must be gone before it is.
WiMineFieldEffect::~WiMineFieldEffect() { KillHelpers(); }

Effect3DTask* WiMineFieldEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WiMineFieldEffect>(m, s, p);
}

// Every helper goes into the full list and, if one is free, into a slot as well. With no free slot
// it is still tracked by the list, which is what clean-up and ApplyColor go by.
void WiMineFieldEffect::Record(WiMineFieldHelperTask* t) {
    t->mine = this;
    all_.push_back(t);
    for (WiMineFieldHelperTask*& slot : helpers)
        if (!slot) {
            slot = t;
            return;
        }
}

// Takes the helper out of both records. Calling it for a helper that is in neither does no harm.
void WiMineFieldEffect::Forget(WiMineFieldHelperTask* t) {
    for (WiMineFieldHelperTask*& slot : helpers)
        if (slot == t) slot = nullptr;
    all_.erase(std::remove(all_.begin(), all_.end(), t), all_.end());
}

void WiMineFieldEffect::AddFlash(int32_t part, int32_t delay, int32_t duration) {
    auto* t = new (std::nothrow) MeshFlashHelperTask(GetManager(), GetScene(), GetTaskPriority() + 1);
    if (!t) return;
    EffectModel* m = GetModel();
    // Without a model the target stays null, and the helper's update then returns before writing.
    t->target = m ? m->Part(part) : nullptr;
    t->delay = delay;
    t->duration = duration;
    Record(t);
}

void WiMineFieldEffect::AddBlink(int32_t duration) {
    auto* t = new (std::nothrow) BlinkModelHelperTask(GetManager(), GetScene(), GetTaskPriority() + 1);
    if (!t) return;
    t->target = GetModel();
    t->duration = duration;
    Record(t);
}

int32_t WiMineFieldEffect::RecordedHelpers() const {
    return int32_t(std::count_if(std::begin(helpers), std::end(helpers), [](auto* h) { return h != nullptr; }));
}

void WiMineFieldEffect::KillHelpers() {
    for (WiMineFieldHelperTask*& slot : helpers) slot = nullptr;
    for (WiMineFieldHelperTask* t : all_) {
        // The back pointer is cleared first because the helper's destructor would otherwise call
        // Forget and erase from the list while this loop walks it.
        t->mine = nullptr;
        t->Kill();
    }
    all_.clear();
}

int32_t WiMineFieldEffect::OnScriptMessage(const ScriptParams& p) {
    // The message kind is read as an integer, while the numbers after it are floats and are
    // truncated: part, delay and duration for a flash, duration alone for a blink.
    switch (p.I(0)) {
        case 0:
            AddFlash(NextMath::TruncToInt32(p.F(4)), NextMath::TruncToInt32(p.F(8)), NextMath::TruncToInt32(p.F(12)));
            break;
        case 1: AddBlink(NextMath::TruncToInt32(p.F(4))); break;
        default: break;
    }
    return 0;
}

// While helpers run they own the parts' second colours: the effect's own
// colour would write over their flashes and blinks.
void WiMineFieldEffect::ApplyColor() {
    EffectModel* m = GetModel();
    if (all_.empty() || !m) {
        FlyEffect3DTask::ApplyColor();
        return;
    }
    constexpr int32_t kKept = 16;
    float kept[kKept][4];
    const int32_t n = std::min(m->PartCount(), kKept);
    // Saves the second colours of up to 16 parts, lets the base class write its colours, then puts
    // the saved ones back. Parts beyond the sixteenth take what the base class wrote.
    for (int32_t i = 0; i < n; ++i) std::copy(m->Part(i)->add, m->Part(i)->add + 4, kept[i]);
    FlyEffect3DTask::ApplyColor();
    for (int32_t i = 0; i < n; ++i) std::copy(kept[i], kept[i] + 4, m->Part(i)->add);
}

void WiMineFieldEffect::OnCharaEvent(const CharaEvent& event) {
    if (event.type != CharaEventType::RoundResult) {
        FlyEffect3DTask::OnCharaEvent(event);
        return;
    }
    // A round result during the fade-in is only noted; OnStandAction plays the dismissal once the
    // fade-in is over. In other cases, or on a second such event, the mine is asked to end.
    if (IsFadingIn() && !dismissed) {
        dismissed = 1;
        dismissCounter = 0;
    } else {
        RequestEnd();
    }
}

void WiMineFieldEffect::OnFlyStart() {
    // The flag has to be set before the clamp, which is run at once so the mine starts inside the
    // stage.
    stageClampFlag.Set(ClampBit::KeepHorizontal);
    ClampToStage(this);
}

bool WiMineFieldEffect::OpponentInReach() {
    if (!GetBattleState().playerManager) return false;
    CharaTask* t = OpponentOfSide(side);
    return t && InReachOf(*t);
}

bool WiMineFieldEffect::InReachOf(CharaTask& t) {
    const CCollision* c = GetAttackCollision();
    // Reach comes from the attack collision, so without one the mine cannot be triggered.
    if (!c) return false;
    if (t.actionFlag.Test(kNotHittable) || t.actionFlag.Test(kAirborne)) return false;
    const float reachNow = c->GetMaxRadius(0.0f);
    // A fighter 50 away with a width of 20 is in reach of a radius of 30, since 50 - 20 = 30 and
    // the limit counts as inside. Height is not compared.
    return std::fabs(position[0] - t.GetPosition()[0]) - BodyWidth(t, false) <= reachNow;
}

void WiMineFieldEffect::OnStandAction() {
    // Nothing can set the mine off or dismiss it during its fade-in.
    if (!IsFadingIn()) {
        if (dismissed) {
            if (dismissCounter < kDismissFrames) {
                // Squared fade over kDismissFrames: halfway through, the alpha is 0.25. The frame
                // after the last step stops the mine.
                const float f = 1.0f - float(dismissCounter) / float(kDismissFrames);
                SetAlpha0(f * f);
                ++dismissCounter;
            } else {
                Stop();
                SetAlpha0(0.0f);
            }
        } else if (GetHitCount() == 0 && OpponentInReach()) {
            CountProjectileHit();
            hitLanded = 1;
            hitPlayer = 1;
        }
    }
    // The running test matters because the dismissal above may have stopped the mine in this very
    // call.
    if (IsRunning() && IsFadingOut() && actionKey != kHitOver) ChangeAction(kHitOver);
}

void WiMineFieldEffect::OnHitOverAction() {
    if (firstFrameCountdown == 0 && ScriptEnded(*this)) Stop();
}

void WiMineFieldEffect::LateUpdate() {
    FlyEffect3DTask::LateUpdate();
    // Helpers are held during hit stop and freeze, and also while the dismissal fades the mine
    // out, so that flashes and blinks keep step with it.
    const int32_t paused = (GetHitStop() > 0 || freeze > 0 || (dismissed && !IsFadingIn())) ? 1 : 0;
    for (WiMineFieldHelperTask* h : helpers)
        if (h) h->paused = paused;
}

void WiMineFieldEffect::OnFlyPostUpdate() {
    // Finished helpers go, in the slots or not.
    for (size_t i = all_.size(); i-- > 0;) {
        // Walking from the back keeps the index valid while Forget erases entries. Forgetting and
        // clearing the back pointer come before Kill, so the destructor finds nothing left to
        // unregister.
        WiMineFieldHelperTask* t = all_[i];
        if (!t->done) continue;
        Forget(t);
        t->mine = nullptr;
        t->Kill();
    }
}

WiMineFieldHelperTask::~WiMineFieldHelperTask() {
    // Covers a helper destroyed by something other than the mine; otherwise the mine would keep a
    // dangling pointer in its records.
    if (mine) mine->Forget(this);
}

// --- star dust and meteor -----------------------------------------------------------------------

WiStarShot::WiStarShot(INextTaskManager* m, CNextScene* s, uint32_t p) : FlyEffect3DTask(m, s, p) { SetFadeOut(4); }

// The companion keeps a link to this shot, so it is stopped and unlinked before the shot goes.
WiStarShot::~WiStarShot() { DropCompanion(false); }

void WiStarShot::MakeCompanion() {
    EffectEvent ev;
    ev.Reset();
    ev.position[0] = position[0];
    ev.position[1] = position[1];
    ev.position[2] = position[2];
    ev.facing = facing;
    ev.side = side;
    ev.effectNo = kSparkle;
    ev.exParam[1] = 0.8f;
    ev.exParam[2] = 1.0f;
    IEffect* c = CommonEffectFactory::Spawn(ev, GetManager(), GetScene());
    if (!c) return;
    companion = c;
    // The back link is how the shot hears that the companion has gone, through ReleaseLink.
    c->SetLinkedFrom(this);
    c->SetScale(0.5f, 0.5f, 0.5f);
}

void WiStarShot::DropCompanion(bool end) {
    IEffect* c = companion;
    if (!c) return;
    // Both directions are cut before the companion is ended. Were the links still in place, its
    // release would reach ReleaseLink and stop the shot.
    companion = nullptr;
    c->SetLinkedFrom(nullptr);
    if (end) {
        // A hidden companion is enabled first so that its ending can be seen; the other branch
        // removes it at once.
        c->Enable();
        c->RequestEnd();
    } else {
        c->Stop();
    }
}

void WiStarShot::Follow() {
    const float p[3] = {position[0], position[1], position[2]};
    // The attached effects are placed one frame of velocity ahead of the shot's present position.
    const float at[3] = {p[0] + velocity[0], p[1] + velocity[1], p[2] + velocity[2]};
    if (companion) companion->SetPosition(at[0], at[1], at[2]);
    if (IEffect* from = GetLinkedFrom()) {
        from->SetPosition(at[0], at[1], at[2]);
        // Writes the shot's own position back, in case moving the linking effect has moved this
        // shot with it.
        SetPosition(p[0], p[1], p[2]);
    }
    if (holder_.motion == 1 && holder_.ended) Stop();
}

void WiStarShot::OnStandAction() {
    // Each first frame of the action arms the start again, so gravity begins only on the frame
    // after it.
    if (firstFrameCountdown != 0) started = 0;
    if (!started) {
        // A later action keeps the trail it has: a second one would be left
        // pointing at this shot once it is gone.
        if (!companion) MakeCompanion();
        started = 1;
    } else {
        AddVelocityY(-gravity);
    }
    if (position[1] > 0.0f) actionFlag.Set(kAirborne);
    Follow();
}

void WiStarShot::OnFlyStart() {
    if (position[1] < 0.0f) position[1] = 0.0f;
    // Guarantees a fade of at least one frame.
    if (fadeOut_ <= 0) SetFadeOut(1);
}

void WiStarShot::OnFlyStep() {
    if (!IsFadingOut()) return;
    const float r = GetFadeOutRate();
    // Only the linking effect's alpha is set here, squared as a rate of 0.5 giving 0.25.
    if (IEffect* from = GetLinkedFrom()) from->SetAlpha0(r * r);
}

int32_t WiStarShot::OnHitAccepted() {
    // An accepted hit slows the shot to a tenth, so 20 becomes 2, and it lingers on the target.
    // Depth speed is untouched.
    velocity[0] /= 10.0f;
    velocity[1] /= 10.0f;
    return 1;
}

void WiStarShot::RequestEnd() {
    // Marked first: the linking group asks this member to end again.
    if (ended) return;
    ended = 1;
    FlyEffect3DTask::RequestEnd();
    if (IEffect* from = GetLinkedFrom()) from->RequestEnd();
    DropCompanion(true);
}

void WiStarShot::Stop() {
    // Dropped before the base class stops the shot, so that the companion's end is not reported
    // back as a second stop.
    DropCompanion(false);
    FlyEffect3DTask::Stop();
    if (IEffect* from = GetLinkedFrom()) from->Stop();
}

void WiStarShot::ReleaseLink(IEffect* e) {
    // The shot does not outlive its companion; any other released link is left to the base class.
    if (e && e == companion) {
        companion = nullptr;
        Stop();
        return;
    }
    FlyEffect3DTask::ReleaseLink(e);
}

Effect3DTask* WiStarDust3DEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WiStarDust3DEffect>(m, s, p);
}

void WiStarDust3DEffect::MakeCompanion() {
    WiStarShot::MakeCompanion();
    if (companion) {
        EffectMessage m;
        m.type = 0;
        m.args[0] = std::bit_cast<int32_t>(0.0f);
        companion->SendMessage(m);
    }
}

void WiStarDust3DEffect::SendMessage(const EffectMessage& m) { OnCommand(m.type, ArgValue(m)); }

// Kind 0 releases a waiting script whatever the value; kind 1 hides on zero and shows on anything
// else.
void WiStarDust3DEffect::OnCommand(int32_t kind, float value) {
    if (kind == 0) release = 1;
    else if (kind == 1) value == 0.0f ? Disable() : Enable();
}

int32_t WiStarDust3DEffect::WaitRelease(int32_t kind, float n) {
    if (kind != 0) return 0;
    // A negative countdown means no wait is running. With n = 3 the first three calls return 0 and
    // the fourth returns 1; with n of zero or less the first call already passes.
    if (waitCountdown < 0) waitCountdown = NextMath::TruncToInt32(n);
    // The release flag is cleared only here, so a release sent before the wait began still ends it
    // on its first call.
    if (release || waitCountdown <= 0) {
        waitCountdown = -1;
        release = 0;
        return 1;
    }
    --waitCountdown;
    return 0;
}

int32_t WiStarDust3DEffect::EvalScriptCondition(const ScriptParams& p) { return WaitRelease(p.I(4), p.F(12)); }

void WiStarDust3DEffect::SetMeshDisplay(int32_t n, int32_t on) {
    IEffect* from = GetLinkedFrom();
    // Only a request for all meshes, -1, on a linked shot is passed on as a message; the rest goes
    // the ordinary way.
    if (n != -1 || !from) {
        WiStarShot::SetMeshDisplay(n, on);
        return;
    }
    EffectMessage m;
    m.type = 1;
    m.args[0] = std::bit_cast<int32_t>(on ? 1.0f : 0.0f);
    from->SendMessage(m);
    if (const CCollision* c = GetAttackCollision()) {
        // The linking effect is scaled to the attack radius, so what is seen matches what can hit.
        const float r = c->GetMaxRadius(0.0f);
        from->SetScale(r, r, r);
    }
    if (companion) companion->Enable();
}

Effect3DTask* WiMeteorEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WiMeteorEffect>(m, s, p);
}

void WiMeteorEffect::OnKnockedOut() {
    RequestEnd();
    if (actionKey != kHitOver) ChangeAction(kHitOver);
}

WiStarDustPart3DEffect::WiStarDustPart3DEffect(INextTaskManager* m, CNextScene* s, uint32_t p)
    : Effect3DTask(m, s, p) {
    SetFadeOut(4);
}

Effect3DTask* WiStarDustPart3DEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WiStarDustPart3DEffect>(m, s, p);
}

void WiStarDustPart3DEffect::SendMessage(const EffectMessage& m) { OnCommand(m.type, ArgValue(m)); }

// Answers the visibility message that the star dust sends to its linking effect. Motion 0 goes
// with hidden and motion 1 with shown, and each change starts the motion afresh.
void WiStarDustPart3DEffect::OnCommand(int32_t kind, float value) {
    if (kind != 1) return;
    if (value == 0.0f) {
        Disable();
        SetMotion(0, true);
    } else {
        Enable();
        SetMotion(1, true);
    }
}

// --- big bang and the trap's father -------------------------------------------------------------

Effect3DTask* WiBigBangEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WiBigBangEffect>(m, s, p);
}

void WiBigBangEffect::RequestEnd() {
    if (ended) return;
    // Set before the action changes, because OnHitOverAction calls this method again on its first
    // frame.
    ended = 1;
    if (GetScript() && actionKey != kHitOver) {
        ChangeAction(kHitOver);
        ++switches;
    }
    // The settings go to the linking effect if there is one, otherwise to this effect, so that
    // neither hit stop nor stun holds up the ending.
    IEffect* who = GetLinkedFrom();
    if (!who) who = this;
    who->SetTakesHitStop(0);
    who->SetPauseOnStun(0);
}

void WiBigBangEffect::OnHitOverAction() {
    // Covers a script that enters this action by itself: the ending is still marked, and a
    // repeated request returns at once.
    if (firstFrameCountdown != 0) RequestEnd();
    if (ScriptEnded(*this)) Stop();
}

Effect3DTask* WiTrapFatherEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WiTrapFatherEffect>(m, s, p);
}

// --- charge aura -------------------------------------------------------------------------------

Effect3DTask* WizardChargeLevelEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WizardChargeLevelEffect>(m, s, p);
}

void WizardChargeLevelEffect::LevelColour(int32_t lv, float out[4]) {
    static constexpr float kColours[3][4] = {{0, 1, 0, 0.0625f}, {0, 0, 1, 0.25f}, {1, 0, 0, 1}};
    // Levels outside 1 to 3 use the nearest row, so level 5 gets the red one. The alpha rises with
    // the level as well.
    const float* c = kColours[std::clamp(lv, 1, 3) - 1];
    std::copy(c, c + 4, out);
}

int32_t WizardChargeLevelEffect::GetHitStop() {
    // An aura with an owner freezes exactly with that owner; its own counter is used only when it
    // has none.
    if (owner) return owner->hitStop;
    return takesHitStop_ ? hitStop : 0;
}

void WizardChargeLevelEffect::OnStart() {
    // Starts hidden and is shown only when a level arrives.
    Disable();
    if (EffectModel* m = GetModel()) {
        if (side == 0) m->maskMode = 1;
        else if (side == 1) m->maskMode = 2;
    }
}

// The fighter sends the level and the visibility as integers, the bone as
// the bits of a float.
void WizardChargeLevelEffect::SendMessage(const EffectMessage& m) {
    OnCommand(m.type, m.type == 2 ? ArgValue(m) : float(m.args[0]));
}

void WizardChargeLevelEffect::OnCommand(int32_t kind, float value) {
    const int32_t state = GetState();
    if (kind == 0) {
        level = NextMath::TruncToInt32(value);
        if (level > 0) {
            // An aura already rising or charged keeps its state and only glides to the new colour,
            // so a level gained does not replay the rise.
            if (state != kRising && state != kCharged) SetState(kRising);
            LevelColour(level, targetColour);
        } else if (state != kHidden && state != kReleasing) {
            SetState(kReleasing);
        }
    } else if (kind == 1) {
        if (value == 0.0f) {
            if (state != kHidden) {
                // Remembers the interrupted state so that showing again can continue it; the
                // resume flag set below tells StepEffect to keep the counters instead of starting
                // over.
                savedState = state;
                SetState(kHidden);
            }
        } else if (level != 0 && state == kHidden && savedState != 0) {
            SetState(savedState);
            resume = 1;
        }
    } else if (kind == 2) {
        const int32_t bone = NextMath::TruncToInt32(value);
        if (bone < 0) return;
        for (IEffect* e : {GetLinkedFrom(), static_cast<IEffect*>(this)}) {
            if (!e) continue;
            // The attachment is copied and changed in the bone alone, so its other settings
            // survive. A negative bone has already been refused.
            EffectAttach a = *e->GetAttachment();
            a.bone = bone;
            e->SetAttachment(a);
        }
    }
}

void WizardChargeLevelEffect::Glide() {
    // Compares the packed 8-bit colours, so the glide stops once the difference is too small to
    // show.
    if (Argb(current) == Argb(targetColour)) return;
    float d[4], len = 0.0f;
    for (int i = 0; i < 4; ++i) {
        d[i] = targetColour[i] - current[i];
        len += d[i] * d[i];
    }
    len = std::sqrt(len);
    if (len <= 0.0f) return;
    // Never past the target: the last step lands on it.
    const float step = std::min(kGlide, len);
    // Moves in a straight line through the four channels by at most kGlide, so they all arrive
    // together.
    for (int i = 0; i < 4; ++i) current[i] += d[i] / len * step;
}

void WizardChargeLevelEffect::Show(bool on) {
    SetMeshDisplay(-1, on ? 1 : 0);
    // Drawn only while shown.
    SetEnable(on ? 1 : 0);
}

void WizardChargeLevelEffect::StepEffect() {
    Glide();
    SetColor1(current[0], current[1], current[2], current[3]);
    // The state may be changed from outside between steps, so entry is detected by comparing with
    // the state seen last time.
    const bool entered = GetState() != seenState_;
    seenState_ = GetState();
    switch (GetState()) {
        case kHidden:
            Show(false);
            if (endRequested) Stop();
            break;
        case kRising: {
            if (entered && !resume) {
                Show(true);
                riseCounter = 0;
                SetAlpha0(0.0f);
            }
            resume = 0;
            Show(true);
            // The factor is squared: at a counter of 5 the alpha is a quarter of the current one.
            // At 10 it settles on the full value and the charged state takes over.
            const float f = 1.0f - float(riseCounter) / 10.0f;
            SetAlpha0(f * f * current[3]);
            if (riseCounter >= 10) {
                SetAlpha0(current[3]);
                riseCounter = 0;
                SetState(kCharged);
            } else {
                ++riseCounter;
            }
            break;
        }
        case kCharged:
            Show(true);
            SetAlpha0(current[3]);
            break;
        case kReleasing: {
            if (entered && !resume) releaseCounter = 0;
            resume = 0;
            const int32_t c = releaseCounter;
            // Release runs 15 steps: the colour swells towards white for 5, as the square of c /
            // 5, then white fades for 10. At c = 10 the alpha is 0.25 of the current one.
            if (c < 5) {
                const float k = (float(c) / 5.0f) * (float(c) / 5.0f);
                SetColor1(k, k, k, k);
            } else if (c < 15) {
                SetColor1(1, 1, 1, 1);
                const float f = 1.0f - float(c - 5) / 10.0f;
                SetAlpha0(f * f * current[3]);
            }
            if (c >= 15) {
                releaseCounter = 0;
                SetAlpha0(0.0f);
                SetColor1(0, 0, 0, 1);
                Show(false);
                SetState(kHidden);
                seenState_ = kHidden;
                // An end requested earlier is carried out here, after the release has been played.
                if (endRequested) Stop();
            } else {
                ++releaseCounter;
            }
            break;
        }
        default: break;
    }
}

void WizardChargeLevelEffect::RequestEnd() {
    endRequested = 1;
    const int32_t state = GetState();
    // A hidden aura has nothing to play and stops at once; a visible one goes through the release
    // first, and StepEffect stops it afterwards.
    if (state == kHidden) Stop();
    else if (state != kReleasing) SetState(kReleasing);
}

// --- high blow, high slash, summon circle ------------------------------------------------------

Effect3DTask* WizardHighBlowEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WizardHighBlowEffect>(m, s, p);
}

void WizardHighBlowEffect::OnStart() {
    // The starting scale is kept aside because StepEffect sets the scale anew from it each step;
    // scaling the current value instead would pile up.
    GetScale(&baseScale[0], &baseScale[1], &baseScale[2]);
    SetScale(1, 1, 1);
}

void WizardHighBlowEffect::StepEffect() {
    float k = 1.0f;
    if (IsFadingIn()) {
        const float r = GetFadeInRate();
        k = r * r;
    } else if (IsFadingOut()) {
        const float r = GetFadeOutRate();
        k = r * r;
    }
    SetScale(baseScale[0] * k, baseScale[1] * k, baseScale[2] * k);
}

Effect3DTask* WizardHighSlashEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WizardHighSlashEffect>(m, s, p);
}

void WizardHighSlashEffect::RequestEnd() {
    IEffect* from = GetLinkedFrom();
    if (!from) return;
    // Ending here means changing the linking effect's attachment type to zero in a copy and
    // handing it back. The effect itself is not stopped by this call.
    EffectAttach a = *from->GetAttachment();
    a.type = 0;
    from->SetAttachment(a);
}

Effect3DTask* WizardSummonCircleEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return New<WizardSummonCircleEffect>(m, s, p);
}

void WizardSummonCircleEffect::SetParams(const float* w, int32_t count) {
    if (w && count > 0) motionSpeed = w[0];
}

void WizardSummonCircleEffect::OnStart() {
    // Zero leaves the holder's speed as it was, so a parameter is optional.
    if (motionSpeed != 0.0f) holder_.speed = motionSpeed;
}

// --- binding ------------------------------------------------------------------------------------

void BindWizardClasses(EffectKeyChain& chain) {
    struct Bound2D {
        const char* cls;
        Effect2DCreateFn fn;
    };
    struct Bound3D {
        const char* cls;
        Effect3DCreateFn fn;
    };
    static const Bound2D k2D[] = {
        {"WiGroundHoldColorProxyEffect::Create0", &WiGroundHoldColorProxyEffect::Create0},
        {"WiGroundHoldColorProxyEffect::Create1", &WiGroundHoldColorProxyEffect::Create1},
        {"WiGroundHoldColorProxyEffect::Create2", &WiGroundHoldColorProxyEffect::Create2},
        {"WiGroundHoldColorProxyEffect::Create3", &WiGroundHoldColorProxyEffect::Create3},
        {"WiGroundHoldColorProxyEffect::Create4", &WiGroundHoldColorProxyEffect::Create4},
        {"WiGroundHoldColorProxyEffect::Create5", &WiGroundHoldColorProxyEffect::Create5},
        {"WiGroundHoldColorProxyEffect::Create6", &WiGroundHoldColorProxyEffect::Create6},
        {"WiGroundHoldColorProxyEffect::Create7", &WiGroundHoldColorProxyEffect::Create7},
    };
    static const Bound3D k3D[] = {
        {"WiGroundHoldEffect", &WiGroundHoldEffect::Create},
        {"WiAtkGroundHoldDmgEffect", &WiAtkGroundHoldDmgEffect::Create},
        {"WiMineFieldEffect", &WiMineFieldEffect::Create},
        {"WiTrapFatherEffect", &WiTrapFatherEffect::Create},
        {"WiBigBangEffect", &WiBigBangEffect::Create},
        {"WiStarDust3DEffect", &WiStarDust3DEffect::Create},
        {"WiMeteorEffect", &WiMeteorEffect::Create},
        {"WizardHighSlashEffect", &WizardHighSlashEffect::Create},
        {"WizardHighBlowEffect", &WizardHighBlowEffect::Create},
        {"WizardChargeLevelEffect", &WizardChargeLevelEffect::Create},
        {"WizardSummonCircleEffect", &WizardSummonCircleEffect::Create},
    };
    for (const EffectKeyRow& r : chain.Rows()) {
        // A string view must not be built from a null pointer, so missing names are replaced
        // first.
        const std::string_view cls = r.className ? r.className : "";
        for (const Bound2D& b : k2D)
            if (cls == b.cls) chain.Bind2D(r.key, b.fn);
        for (const Bound3D& b : k3D)
            if (cls == b.cls) chain.Bind3D(r.key, b.fn);
        const std::string_view others = r.otherMembers ? r.otherMembers : "";
        // The star dust part is looked up among a row's other members, because it accompanies
        // another class instead of having the row to itself.
        if (others == "WiStarDustPart3DEffect") chain.BindOther3D(r.key, &WiStarDustPart3DEffect::Create);
    }
}
