/*
 * Carries an effect from its request to its deletion. ApplyEvent copies an EffectEvent into the
 * task's fields, works out delay and draw priority, joins the owner's list and then lets the
 * concrete class react. Many setters pass their change down the linked_ chain, and stun, hit stop,
 * freeze and enable also reach the children in effects. LateUpdate runs the life step, which does
 * nothing further while the effect is held. Stop ends the effect at once, RequestEnd moves it
 * towards its fade-out, and OnDead later gives back what is still held and deletes the object.
 */
#include "effects/EffectTaskBase.h"

#include <algorithm>
#include <cstring>

#include "actor/CharaEvent.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/Application.h"
#include "app/BattleState.h"
#include "effects/EffectLists.h"
#include "engine/NextGraphic.h"
#include "engine/NextSoundBank.h"
#include "engine/NextSprite.h"
#include "engine/NextView.h"

// The cast crosses from the task side to the IEffect side, so a task that is no effect, or a null
// task, gives null.
IEffect* AsEffect(CharaTask* task) { return dynamic_cast<IEffect*>(task); }

namespace {
CNextGraphic* g_drawGraphic = nullptr;
INextSpriteManager* g_drawBatch = nullptr;

// Runs when a device is released. Dropping the pointer makes GetEffectGraphic fall back to the
// application's graphic instead of using one whose device is gone.
void ForgetGraphicOf(gfx::Device* device) {
    if (g_drawGraphic && g_drawGraphic->Device() == device) g_drawGraphic = nullptr;
}
}  // namespace

void SetEffectDrawTargets(CNextGraphic* graphic, INextSpriteManager* batch) {
    if (graphic) gfx::AddDeviceReleaseHook(ForgetGraphicOf);
    g_drawGraphic = graphic;
    g_drawBatch = batch;
}

CNextGraphic* GetEffectGraphic() { return g_drawGraphic ? g_drawGraphic : GetGraphic(); }

INextSpriteManager* GetEffectSpriteBatch() {
    if (g_drawBatch) return g_drawBatch;
    CApplication* app = GetApplication();
    return app ? app->GetSpriteManager() : nullptr;
}

float CurrentEyeDepth() {
    CNextGraphic* g = GetEffectGraphic();
    if (!g || !g->Views()) return 0.0f;
    return g->Views()->Current().eye.z;
}

namespace {
constexpr uint32_t kHeatUpBit = 0x4000000u;
constexpr uint32_t kActiveBit = 0x20u;
constexpr uint32_t kEndedBit = 0x10u;

// Maps one byte of a packed colour to 0..1. With 0x80FF0000, shift 24 gives 128 / 255, about 0.5,
// and shift 16 gives 1.0.
float Channel(uint32_t argb, int shift) { return float((argb >> shift) & 0xFFu) / 255.0f; }
}  // namespace

EffectTaskBase::EffectTaskBase(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : CharaTask(-1, manager, scene, taskPriority) {
    // Seeds the comparison in GetPausedFade, so its first call measures camera movement from the
    // moment of creation.
    lastEyeDepth_ = CurrentEyeDepth();
}

EffectTaskBase::~EffectTaskBase() {
    Detach();
    // The children outlive this list: unhook them now, whatever services run.
    EffectListDetachAll(effects);
}

// Each pointer is cleared once handled, so a second call does nothing.
void EffectTaskBase::Detach() {
    if (ownerList_) {
        EffectListRemove(*ownerList_, this);
        ownerList_ = nullptr;
    }
    if (linkedFrom_) {
        IEffect* from = linkedFrom_;
        // Cleared before the call out, so this object no longer names its partner while
        // ReleaseLink runs.
        linkedFrom_ = nullptr;
        from->ReleaseLink(this);
    }
    if (linked_) {
        // The partner may have been linked from another effect since; only a back pointer that
        // still names this one is cleared.
        if (linked_->GetLinkedFrom() == this) linked_->SetLinkedFrom(nullptr);
        linked_ = nullptr;
    }
}

// --- the request --------------------------------------------------------------------

void EffectTaskBase::ApplyEvent(EffectEvent& e) {
    // The fields are written directly rather than through the setters, so a linked effect is not
    // changed by this request.
    std::memcpy(position, e.position, sizeof position);
    // Facing 0 mirrors the effect: yaw and the two roll angles change sign, while pitch stays as
    // given.
    const float s = e.facing != 0 ? 1.0f : -1.0f;
    rotation[0] = e.rotation[0];
    rotation[1] = e.rotation[1] * s;
    rotation[2] = e.rotation[2] * s;
    std::memcpy(velocity, e.velocity, sizeof velocity);
    std::memcpy(scale_, e.scale, sizeof scale_);
    std::memcpy(matrix_, e.matrix, sizeof matrix_);
    for (int n = 0; n < 2; ++n) {
        const uint32_t c = e.colour[n];
        colour_[n][0] = Channel(c, 16);
        colour_[n][1] = Channel(c, 8);
        colour_[n][2] = Channel(c, 0);
        colour_[n][3] = Channel(c, 24);
    }
    flag_ = e.dispAlways;
    roll_ = e.facing != 0 ? e.screenRot : -e.screenRot;
    // A negative fade keeps what the task already has, which lets a class preset its own timing
    // before the request arrives.
    if (e.fadeIn >= 0) fadeIn_ = e.fadeIn;
    if (e.fadeOut >= 0) fadeOut_ = e.fadeOut;
    if (e.timeSwitch != 0) {
        if (e.length >= 0) length_ = e.length;
    } else {
        // Without the time switch the effect is endless, whatever length the event carries.
        length_ = -1;
    }
    // GetExtraDelay runs before facing, side, owner and attachment are stored, so an override that
    // reads them from the task sees the old values. The wait is one more than the delays: delay 5
    // with no extra gives 6.
    SetWait(GetExtraDelay() + e.delay + 1);
    facing = e.facing;
    subId_ = e.priGroup;
    // -1 means "keep the task's own priority". If priority_ is 10 and priOffset is 2, the result
    // is 12 when GetPriorityOffset returns 0. The sum is stored back, so a second request with -1
    // would start from 12.
    const int32_t p = e.priority != -1 ? e.priority : priority_;
    priority_ = p + e.priOffset + GetPriorityOffset();
    side = e.side;
    pauseOnStun_ = e.hitParam;
    takesHitStop_ = e.extraA;
    attackPowerScale_ = e.extraRate;
    followsOwnerStun_ = e.extraB;
    if (e.drawFlag) actionFlag.Set(kHeatUpBit);
    if (e.ownerList) {
        // The list is remembered only if it accepted the effect; otherwise Detach would try to
        // remove an entry that was never added.
        ownerList_ = EffectListAppend(*e.ownerList, this) ? e.ownerList : nullptr;
    }
    // An index already set by the factory wins over the event's number.
    if (effectIndex_ < 0) effectIndex_ = e.effectNo;
    // Set only when the request brings a record; without one the current attack data stays.
    if (e.block) SetAttackRecord(*static_cast<const AttackRecord*>(e.block));
    EffectAttach a;
    a.type = e.attachA;
    a.spare0 = e.attachB;
    a.bone = e.attachC;
    std::memcpy(a.offset, e.offset2, sizeof a.offset);
    a.spare1 = e.attachD;
    SetAttachment(a);
    owner = e.owner;
    ownerWord_ = e.ownerTask;
    SetParams(e.exParam, 4);
    // Last on purpose: an override can rely on every field above.
    OnEvent(e);
}

void EffectTaskBase::MakeChildEvent(EffectEvent& out, const EffectEvent& source, int32_t index, bool copyTiming,
                                    int32_t priorityAdd, int32_t taskPriorityAdd) {
    // Starts from a full copy, so whatever is not replaced below is inherited from the source
    // request.
    out = source;
    out.effectNo = index;
    // The length copied here takes effect in ApplyEvent only if the source's timeSwitch is
    // nonzero.
    if (copyTiming) {
        out.fadeIn = fadeIn_;
        out.length = length_;
        out.fadeOut = fadeOut_;
    }
    // Zero leaves the source's own priority in place. Otherwise the child is ordered relative to
    // this effect: priority_ 12 with -1 gives 11.
    if (priorityAdd != 0) out.priority = priority_ + priorityAdd;
    if (taskPriorityAdd != 0) out.priSub = int32_t(GetPriority()) + taskPriorityAdd;
    // Puts the child in this task's list, through which it receives stun, hit stop, freeze and
    // enable.
    out.ownerList = &effects;
}

// --- setters ---------------------------------------------------------------------------

#define KD_FORWARD(call) \
    do {                 \
        if (linked_) linked_->call; \
    } while (0)

// The linked effect gets the same absolute position, so any offset between the two is lost.
// AddPosition forwards the step instead and keeps the offset.
void EffectTaskBase::SetPosition(float x, float y, float z) {
    position[0] = x, position[1] = y, position[2] = z;
    KD_FORWARD(SetPosition(x, y, z));
}
void EffectTaskBase::GetPosition(float* x, float* y, float* z) {
    *x = position[0], *y = position[1], *z = position[2];
}
void EffectTaskBase::AddPosition(float x, float y, float z) {
    position[0] += x, position[1] += y, position[2] += z;
    KD_FORWARD(AddPosition(x, y, z));
}
void EffectTaskBase::SetRotation(float x, float y, float z) {
    rotation[0] = x, rotation[1] = y, rotation[2] = z;
    KD_FORWARD(SetRotation(x, y, z));
}
void EffectTaskBase::GetRotation(float* x, float* y, float* z) {
    *x = rotation[0], *y = rotation[1], *z = rotation[2];
}
// Yaw and roll change only for facing 0 or 1. The unsigned deltas are forwarded, and a linked
// effect applies the signs of its own facing.
void EffectTaskBase::AddRotation(float dx, float dy, float dz) {
    rotation[0] += dx;
    if (facing == 0) {
        rotation[1] += dy;
        rotation[2] -= dz;
    } else if (facing == 1) {
        rotation[1] -= dy;
        rotation[2] += dz;
    }
    KD_FORWARD(AddRotation(dx, dy, dz));
}
void EffectTaskBase::SetVelocity(float x, float y, float z) {
    velocity[0] = x, velocity[1] = y, velocity[2] = z;
    KD_FORWARD(SetVelocity(x, y, z));
}
void EffectTaskBase::GetVelocity(float* x, float* y, float* z) {
    *x = velocity[0], *y = velocity[1], *z = velocity[2];
}
// Only x depends on facing: a dx of 2 adds 2 for facing 1 and takes 2 away for facing 0. Any other
// facing leaves x alone.
void EffectTaskBase::AddVelocity(float dx, float dy, float dz) {
    if (facing == 0) velocity[0] -= dx;
    else if (facing == 1) velocity[0] += dx;
    velocity[1] += dy;
    velocity[2] += dz;
    KD_FORWARD(AddVelocity(dx, dy, dz));
}
void EffectTaskBase::SetScale(float x, float y, float z) {
    scale_[0] = x, scale_[1] = y, scale_[2] = z;
    KD_FORWARD(SetScale(x, y, z));
}
void EffectTaskBase::GetScale(float* x, float* y, float* z) { *x = scale_[0], *y = scale_[1], *z = scale_[2]; }
void EffectTaskBase::SetFacing(int32_t f) {
    facing = f;
    KD_FORWARD(SetFacing(f));
}
void EffectTaskBase::SetRoll(float r) {
    roll_ = r;
    KD_FORWARD(SetRoll(r));
}
void EffectTaskBase::AddRoll(float d) {
    if (facing == 0) roll_ -= d;
    else if (facing == 1) roll_ += d;
    KD_FORWARD(AddRoll(d));
}
void EffectTaskBase::GetUserPair(int32_t* a, int32_t* b) { *a = userPair_[0], *b = userPair_[1]; }
void EffectTaskBase::SetUserTriple(float a, float b, float c) {
    userTriple_[0] = a, userTriple_[1] = b, userTriple_[2] = c;
}
void EffectTaskBase::GetUserTriple(float* a, float* b, float* c) {
    *a = userTriple_[0], *b = userTriple_[1], *c = userTriple_[2];
}
void EffectTaskBase::SetMatrix(const float m[16]) {
    std::memcpy(matrix_, m, sizeof matrix_);
    KD_FORWARD(SetMatrix(m));
}
// Every n other than 1 selects the first colour, so an odd index cannot write outside the array.
void EffectTaskBase::SetColor(int32_t n, float r, float g, float b, float a) {
    float* c = colour_[n == 1 ? 1 : 0];
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
    KD_FORWARD(SetColor(n, r, g, b, a));
}
void EffectTaskBase::SetAlpha(int32_t n, float a) {
    colour_[n == 1 ? 1 : 0][3] = a;
    KD_FORWARD(SetAlpha(n, a));
}
void EffectTaskBase::ClearLength() {
    length_ = -1;
    KD_FORWARD(ClearLength());
}
// An endless effect reports 0, so callers must test the length before treating this as an end
// time.
int32_t EffectTaskBase::GetTotalFrames() { return length_ >= 0 ? fadeIn_ + length_ + fadeOut_ : 0; }
void EffectTaskBase::SetFadeIn(int32_t n) {
    fadeIn_ = n;
    KD_FORWARD(SetFadeIn(n));
}
void EffectTaskBase::SetFadeOut(int32_t n) {
    fadeOut_ = n;
    KD_FORWARD(SetFadeOut(n));
}
void EffectTaskBase::SetLength(int32_t n) {
    length_ = n;
    KD_FORWARD(SetLength(n));
}
void EffectTaskBase::SetPauseOnStun(int32_t on) {
    pauseOnStun_ = on;
    KD_FORWARD(SetPauseOnStun(on));
}
void EffectTaskBase::SetTakesHitStop(int32_t on) {
    takesHitStop_ = on;
    KD_FORWARD(SetTakesHitStop(on));
}
// Reaches the base task's count, then the linked chain, then the children, so a whole group of
// effects stops together.
void EffectTaskBase::SetStun(int32_t n) {
    CharaTask::SetStun(n);
    KD_FORWARD(SetStun(n));
    EffectListForEach(effects, [n](IEffect& e) { e.SetStun(n); });
}
void EffectTaskBase::SetHitStop(int32_t n) {
    hitStop = n;
    KD_FORWARD(SetHitStop(n));
    EffectListForEach(effects, [n](IEffect& e) { e.SetHitStop(n); });
}
void EffectTaskBase::SetFreeze(int32_t n) {
    freeze = n;
    KD_FORWARD(SetFreeze(n));
    EffectListForEach(effects, [n](IEffect& e) { e.SetFreeze(n); });
}
void EffectTaskBase::SetEnable(int32_t on) {
    enable_ = on;
    EffectListForEach(effects, [on](IEffect& e) { e.SetEnable(on); });
    KD_FORWARD(SetEnable(on));
}
// Folds any nonzero value to 1, because GetFlag accepts exactly 1.
void EffectTaskBase::SetFlag(int32_t on) {
    flag_ = on != 0 ? 1 : 0;
    KD_FORWARD(SetFlag(on));
}
// The record is copied into this task alone; linked effects keep their own.
void EffectTaskBase::SetAttackRecord(const AttackRecord& record) { attack.CopyFrom(record); }
void EffectTaskBase::SetAttackPowerScale(float s) {
    attackPowerScale_ = s;
    KD_FORWARD(SetAttackPowerScale(s));
}
void EffectTaskBase::SetFollowsOwnerStun(int32_t on) {
    followsOwnerStun_ = on;
    KD_FORWARD(SetFollowsOwnerStun(on));
}

#undef KD_FORWARD

// --- links -----------------------------------------------------------------------------

void EffectTaskBase::ReleaseLink(IEffect* e) {
    // Ignores a caller that is no longer the linked one, so a late release cannot cut a newer
    // link.
    if (linked_ == e) linked_ = nullptr;
}

bool EffectTaskBase::SetLinkedEffect(IEffect* e) {
    // Forwarded setters, Stop and RequestEnd walk the chain: a cycle would
    // never end.
    for (IEffect* p = e; p; p = p->GetLinkedEffect()) {
        if (p == this) return false;
    }
    // Sets the forward half only. The back pointer goes through SetLinkedFrom, and the previously
    // linked effect is neither stopped nor told. Null simply clears the link.
    linked_ = e;
    return true;
}

// --- ending ---------------------------------------------------------------------------

void EffectTaskBase::Stop() {
    // Marks the task as dead but frees nothing; the object exists until OnDead runs.
    SetAlive(false);
    running_ = 0;
    if (IEffect* l = linked_) {
        l->Stop();
        if (l->GetLinkedFrom() == this) l->SetLinkedFrom(nullptr);
        linked_ = nullptr;
    }
    actionFlag.Clear(kActiveBit);
    actionFlag.Set(kEndedBit);
}

void EffectTaskBase::RequestEnd() {
    // Asking again during the fade must not move the clock back to its start.
    if (IsFadingOut()) return;
    // Timed effects jump to the first fade-out frame: with fade-in 10, length 60 and fade-out 20,
    // elapsed becomes 70 of 90. An endless one gets a length that ends now: elapsed 50 gives
    // length 40 and total 70, so 20 fading frames remain. At elapsed 4 the length is 0, and the
    // fade-in finishes before the fade-out begins.
    if (length_ >= 0) elapsed_ = GetTotalFrames() - fadeOut_;
    else length_ = std::max(0, elapsed_ - fadeIn_);
    if (linked_) linked_->RequestEnd();
}

// --- rates -------------------------------------------------------------------------------

float EffectTaskBase::GetFadeInRate() {
    // Also keeps a fade-in of 0 away from the division.
    if (elapsed_ >= fadeIn_) return 1.0f;
    return float(elapsed_) / float(fadeIn_);
}

float EffectTaskBase::GetFadeOutRate() {
    const int32_t total = GetTotalFrames();
    if (elapsed_ >= total) return 0.0f;
    if (!IsFadingOut()) return 1.0f;
    if (fadeOut_ <= 0) return 0.0f;
    // With total 90 and fade-out 20, elapsed 75 gives 1 - 5 / 20 = 0.75.
    return 1.0f - float(std::max(0, elapsed_ - (total - fadeOut_))) / float(fadeOut_);
}

bool EffectTaskBase::IsFadingOut() {
    if (length_ < 0) return false;
    const int32_t total = GetTotalFrames();
    // The boundary frame counts as fading: total 90 and fade-out 20 start at elapsed 70. With a
    // fade-out of 0 this turns true only at the total itself.
    return elapsed_ > total || total - elapsed_ <= fadeOut_;
}

float EffectTaskBase::GetProgress() {
    const int32_t total = GetTotalFrames();
    // Endless effects have no progress. The ratio below is not clamped, so an elapsed count past
    // the total gives more than 1.
    if (length_ < 0 || total <= 0) return 0.0f;
    return float(elapsed_) / float(total);
}

int32_t EffectTaskBase::GetFadeOutElapsed() { return std::max(0, elapsed_ - (GetTotalFrames() - fadeOut_)); }

bool EffectTaskBase::IsHeld() { return GetHitStop() > 0 || freeze > 0 || IsHeldByStun(); }

float EffectTaskBase::GetPausedFade() {
    // Fades only effects that are held by hit stop or stun and lack the always-display flag. A
    // freeze alone does not fade them.
    if (!(GetHitStop() > 0 || IsHeldByStun()) || GetFlag()) return 1.0f;
    const float z = CurrentEyeDepth();
    float f;
    // Full up to eye depth -40, gone above -35 and linear between: at -37.5 the result is 1 - 2.5
    // / 5 = 0.5.
    if (z <= -40.0f + 1.1920929e-7f) f = 1.0f;
    else if (z <= -35.0f) f = 1.0f - (z + 40.0f) / 5.0f;
    else f = 0.0f;
    // While the eye depth is falling compared with the last held call, the effect stays fully
    // visible; the fade applies when it rises or rests.
    if (f < 1.0f && lastEyeDepth_ > z) f = 1.0f;
    lastEyeDepth_ = z;
    return f;
}

// --- the task's frame -------------------------------------------------------------

void EffectTaskBase::TickWait() {
    // A hold also stops the delay, so an effect still waiting does not start early during hit
    // stop.
    if (GetHitStop() > 0 || freeze > 0 || IsHeldByStun()) return;
    if (GetWait() > 0) SetWait(GetWait() - 1);
}

void EffectTaskBase::Step() {
    if (!IsHeld()) StepEffect();
}

void EffectTaskBase::LateUpdate() { UpdateLifetime(); }

void EffectTaskBase::UpdateLifetime() {
    // Leaves before SetPaused, unlike the hold below, so the class is not told about a freeze.
    if (freeze > 0) return;
    if (GetHitStop() > 0 || IsHeldByStun()) {
        SetPaused(1);
        return;
    }
    RunScript();
    CallActionHandler();
    if (HoldsBGOff()) {
        // Not while fading out: the count would be taken and given back on
        // every frame of the fade.
        const bool take = bgOffHeld_ == 0 && !IsFadingOut() &&
                          ((fadeIn_ == 0 && elapsed_ == 0) || GetFadeInRate() == 1.0f);
        // bgOffHeld_ limits this effect to one count, however many frames it lasts.
        if (take) {
            BGOffCounter::Push();
            bgOffHeld_ = 1;
        }
        // Gives the count back on the first fading frame. Without a fade-out it is kept until
        // OnDead.
        if (fadeOut_ != 0 && IsFadingOut() && bgOffHeld_) {
            BGOffCounter::Pop();
            bgOffHeld_ = 0;
        }
    }
    SetPaused(0);
    UpdateRunning();
}

void EffectTaskBase::OnDead() {
    // Children outlive this task, so those it owned pass to its own owner instead of keeping a
    // pointer to a deleted object.
    EffectListForEach(effects, [this](IEffect& e) {
        if (e.GetOwnerTask() == this) e.SetOwnerTask(owner);
    });
    if (HoldsBGOff() && bgOffHeld_) {
        BGOffCounter::Pop();
        bgOffHeld_ = 0;
    }
    RunScriptOut();
    // Called before the delete, while the derived object is still whole; its overrides would no
    // longer be reached from the base destructor.
    OnDying();
    // Nothing may touch the object after this, including the caller.
    delete this;
}

void EffectTaskBase::ApplyVelocity() {
    // Mirroring flips x only: velocity (3, 1, 0) moves by (-3, 1, 0). Going through AddPosition
    // moves the linked effects by the same step.
    AddPosition(IsMirrored() ? -velocity[0] : velocity[0], velocity[1], velocity[2]);
}

// --- sound -------------------------------------------------------------------------------

void EffectTaskBase::PlaySound(int32_t n, bool common) {
    if (common) PlaySE(n);
    else PlayFighterSE(n);
}

void EffectTaskBase::PlaySE(int32_t n) {
    if (CNextSoundBank* bank = GetSEBank()) bank->Play(n, false);
}

void EffectTaskBase::PlayFighterSE(int32_t n) {
    PlayerManagerTask* pm = GetBattleState().playerManager;
    if (!pm) return;
    // The fighter is looked up by side on each call, and no sound plays if that side has none.
    if (PlayerTask* f = pm->GetFighter(side)) f->PlaySESelf(n, 0, 0, 0);
}

// --- CharaTask -------------------------------------------------------------------------

void EffectTaskBase::OnHitConfirmed(int32_t a, int32_t b) {
    // Reported to the owner as a child's hit. An owner that is itself an effect passes it on, so
    // the report climbs to the task at the top.
    if (owner) owner->OnChildHitConfirmed(a, b);
}
void EffectTaskBase::OnChildHitConfirmed(int32_t a, int32_t b) {
    if (owner) owner->OnChildHitConfirmed(a, b);
}
void EffectTaskBase::PlaySESelf(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (owner) owner->PlaySESelf(a, b, c, d);
}
bool EffectTaskBase::IsSEPlaying(int32_t a, int32_t b) { return owner ? owner->IsSEPlaying(a, b) : false; }

void EffectTaskBase::SetCharaStateValue(int32_t kind, int32_t count, const int32_t* v) {
    // Needs all four values, since the mask is the last one. {5, 30, 10, 5} has mask 5, so fade-in
    // becomes 5 and fade-out 10 while the length stays.
    if (kind != 5 || !v || count < 4) return;
    const int32_t mask = v[3];
    if (mask & 1) SetFadeIn(v[0]);
    if (mask & 2) SetLength(v[1]);
    if (mask & 4) SetFadeOut(v[2]);
}

void EffectTaskBase::OnCharaEvent(const CharaEvent& event) {
    // Goes through the virtual StopAlias, so a class can answer the end of a round differently
    // without changing Stop.
    if (event.type == CharaEventType::RoundEnd) StopAlias();
}

// --- the effect action table ---------------------------------------------------------

namespace {
struct EffectActionRow {
    ActionKey name;
    void (EffectTaskBase::*handler)();
};

EffectActionRow g_actionTable[] = {
    {"Stand0", &EffectTaskBase::OnStandAction},  {"Stand1", &EffectTaskBase::OnStandAction},
    {"Stand2", &EffectTaskBase::OnStandAction},  {"Stand3", &EffectTaskBase::OnStandAction},
    {"Stand4", &EffectTaskBase::OnStandAction},  {"Stand5", &EffectTaskBase::OnStandAction},
    {"DrBrtL", &EffectTaskBase::OnStandAction},  {"DrBrtH", &EffectTaskBase::OnStandAction},
    {"DrChrgL", &EffectTaskBase::OnStandAction}, {"DrChrgH", &EffectTaskBase::OnStandAction},
    {"HitOver", &EffectTaskBase::OnHitOverAction},
};
constexpr size_t kActionRows = sizeof g_actionTable / sizeof g_actionTable[0];
bool g_sorted = false;
}  // namespace

void EffectTaskBase::SortActionTable() {
    // Sorts the rows in place by key, the order the lookup in GetActionHandler depends on. New
    // rows can therefore be added anywhere in the table.
    SortByActionKey(g_actionTable, kActionRows, [](const EffectActionRow& r) { return r.name; });
    g_sorted = true;
}

bool EffectTaskBase::IsActionTableSorted() { return g_sorted; }

// The rows name the virtual operations, so a class answers them by
// overriding OnStandAction and OnHitOverAction.
CharaHandler EffectTaskBase::GetActionHandler(ActionKey key) {
    // Sorts on the first lookup if nobody did so beforehand.
    if (!g_sorted) SortActionTable();
    const EffectActionRow* row =
        FindByActionKey(g_actionTable, kActionRows, key, [](const EffectActionRow& r) { return r.name; });
    // The cast narrows a handler of this class to a CharaTask one. It holds because the handler is
    // returned for an object that is an EffectTaskBase.
    if (row) return static_cast<CharaHandler>(row->handler);
    // Names outside the table fall through to the base task's handlers.
    return CharaTask::GetActionHandler(key);
}
