/*
 * Gives 2D and 3D effects the behaviour of projectiles. The hit callbacks store the record and
 * pass it to HandleStruck or HandleLanded, which mostly just leave marks; Update, run from
 * StepEffect, acts on those marks by re-arming, counting a hit or ending the flight. LateUpdate
 * then records positions for the collision shapes and closes the frame. Hit stop, freeze and stun
 * hold back Update and EndFrame, so marks can wait over several frames. The last part is a shadow
 * effect whose script asks whether the opponent is within reach.
 */
#include "effects/FlyEffect.h"

#include <cmath>
#include <new>

#include "actor/CharaServices.h"
#include "actor/DummyCollision.h"
#include "actor/HitDetect.h"
#include "actor/HitDetectFighter.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "engine/NextGraphic.h"
#include "engine/NextMath.h"
#include "engine/NextView.h"

namespace {
constexpr uint32_t kActive = ActionBit::AttackActive;
constexpr uint32_t kNotHittable = ActionBit::Unhittable10;
const ActionKey kHitOver{"HitOver"};
}  // namespace

FlyEffectImpBase* AsProjectile(CharaTask* actor) {
    // The cast goes sideways, from the task to the projectile logic that the same object also
    // inherits, so it needs the runtime type. Null and other actors give null.
    return actor && actor->IsProjectile() ? dynamic_cast<FlyEffectImpBase*>(actor) : nullptr;
}

// --- the logic ---------------------------------------------------------------------------

bool FlyEffectImpBase::CanStep() {
    EffectTaskBase& o = *owner_;
    // Hit stop and freeze hold every projectile; stun can be ignored by an effect that is set to
    // do so.
    if (o.GetHitStop() > 0 || o.GetFreeze() > 0) return false;
    return o.IgnoresStun() || o.stunCount <= 0;
}

bool FlyEffectImpBase::FarFromCamera() {
    const IGameCamera* camera = GetBattleState().camera;
    if (!camera) return false;
    const int32_t mode = camera->GetMode();
    if (mode == ProjectileFlag::kWideCameraA || mode == ProjectileFlag::kWideCameraB) return false;
    CNextGraphic* g = GetEffectGraphic();
    // Only the horizontal distance counts. Without a graphic or its views the eye is taken to be
    // at 0.
    const float eyeX = g && g->Views() ? g->Views()->Current().eye.x : 0.0f;
    return std::fabs(eyeX - owner_->GetPosition()[0]) > ProjectileFlag::kCameraRange;
}

void FlyEffectImpBase::Update() {
    EffectTaskBase& o = *owner_;
    ClampToStage(&o);
    // Leaving the stage ends the step at once, so marks from hits are not processed after it.
    if (o.stageClampFlag.Test(ProjectileFlag::kOutOfStage)) {
        OnForcedEnd();
        return;
    }
    if (FarFromCamera()) OnLeftCamera();
    const float* p = o.GetPosition();
    // Looks one step ahead: at height 0.3 with a vertical speed of -0.5 the next position would be
    // -0.2, so the floor is reported now. A rising projectile does not trigger it.
    if (o.velocity[1] < 0.0f && p[1] + o.velocity[1] <= 0.0f) OnFloor();
    // A cancelled hit switched the attack off in HandleLanded; it is armed again before
    // activeFrames counts, so the frame is not lost.
    if (rearm) {
        o.hitLanded = 0;
        o.actionFlag.Set(kActive);
        rearm = 0;
    }
    if (ignoredHit) {
        o.wasHit = 0;
        ignoredHit = 0;
    }
    if (o.actionFlag.Test(kActive)) ++activeFrames;
    // Being knocked out goes before a landed hit of the same frame, which is then neither counted
    // nor processed.
    if (knockedOut) {
        o.hitLanded = 0;
        o.actionFlag.Clear(kActive);
        OnKnockedOut();
    } else if (landedPending || o.landedHit.valid) {
        // The hit is used up if the attack lacks the projectile-hitting flag or a fighter was
        // struck.
        if (!(o.GetAttackRecord()->flags & ProjectileFlag::kHitsProjectiles) || hitPlayer) {
            o.actionFlag.Clear(kActive);
            o.CountProjectileHit();
            ProcessHit();
            activeFrames = 0;
        } else {
            // Only projectiles were hit this frame: fly on, still armed.
            o.actionFlag.Set(kActive);
            o.hitLanded = 0;
        }
        landedPending = pendingGuarded = pendingDefended = 0;
    }
    // Tested last, so a hit counted above can end the flight in the same step.
    if (o.IsCountAtLimit()) OnHitOver();
}

void FlyEffectImpBase::RunLandedHit(bool defended, bool guarded) {
    bool accept = true;
    // A refused defended hit skips the guard question. AfterHit runs whether the hit was accepted
    // or not.
    if (defended && !AcceptDefendedHit()) accept = false;
    if (accept && guarded && !AcceptGuardedHit()) accept = false;
    if (accept) OnHitAccepted();
    AfterHit();
}

void FlyEffectImpBase::ProcessHit() {
    TakeLandedMarks();
    RunLandedHit(pendingDefended != 0, pendingGuarded != 0);
}

void FlyEffectImpBase::TakeLandedMarks() {
    // Marks are only added here, so those of several hits gather until Update clears them.
    // LateUpdate calls this even while the projectile is held, before a later hit can overwrite
    // the record.
    if (!landedPending) return;
    const HitRecord& h = owner_->landedHit;
    if (h.extra[0]) pendingGuarded = 1;
    if (h.extra[1]) pendingDefended = 1;
}

void FlyEffectImpBase::EndFrame() {
    hitPlayerThisFrame = 0;
    // A projectile that has ended can neither hit nor be hit during its remaining frames.
    if (!owner_->IsRunning()) {
        owner_->actionFlag.Clear(kActive);
        owner_->actionFlag.Set(kNotHittable);
    }
}

int32_t FlyEffectImpBase::HandleStruck(const AttackRecord& r, CharaTask* a) {
    EffectTaskBase& o = *owner_;
    // A missing attacker counts as a projectile, not as a fighter.
    const bool fromFighter = a && a->IsPlayer();
    // The hit is ignored if the attack passes projectiles by, or if this projectile does so and
    // the attacker is no fighter. Update then clears wasHit through the ignoredHit mark.
    if ((r.flags & ProjectileFlag::kIgnoresProjectiles) ||
        ((o.GetAttackRecord()->flags & ProjectileFlag::kIgnoresProjectiles) && !fromFighter)) {
        ignoredHit = 1;
        o.receivedHit.valid = 0;
        return 0;
    }
    const bool guarded = a && (a->landedHit.extra[0] != 0 || a->landedHit.extra[1] != 0);
    o.SetStunFromHit(r, false, guarded);
    if (!fromFighter) {
        // A clash: both projectiles count it as a landed hit, neither is stunned.
        o.hitLanded = 1;
        if (o.actionFlag.Test(kActive)) o.landedHit.valid = landedPending = 1;
        // Has to follow SetStunFromHit, whose stun it takes back.
        o.SetStun(0);
    }
    if (r.flags & ProjectileFlag::kHitsProjectiles) knockedOut = 1;
    return OnStruck(a);
}

int32_t FlyEffectImpBase::HandleLanded(const AttackRecord& r, CharaTask* t) {
    EffectTaskBase& o = *owner_;
    // The attack goes off at the first contact. Update switches it on again if the hit was
    // cancelled or met nothing but projectiles.
    o.actionFlag.Clear(kActive);
    const bool onFighter = t && t->IsPlayer();
    // The target counts as armed while its own cancelled hit waits to re-arm
    // it, so two projectiles meeting cancel alike in either chain order.
    const FlyEffectImpBase* other = AsProjectile(t);
    const bool targetArmed = t && (t->actionFlag.Test(kActive) || (other && other->rearm));
    // The hit is cancelled when this attack passes projectiles by and the target is no fighter, or
    // when an armed target has that flag itself.
    if (((r.flags & ProjectileFlag::kIgnoresProjectiles) && !onFighter) ||
        (targetArmed && (t->attack.flags & ProjectileFlag::kIgnoresProjectiles))) {
        hitPlayer = 0;
        rearm = 1;
        o.landedHit.valid = 0;
        landedPending = 0;
        return 0;
    }
    const bool guarded = o.landedHit.extra[0] != 0 || o.landedHit.extra[1] != 0;
    o.SetStunFromHit(o.landedHit.hit, true, guarded);
    // Old marks are dropped at the first hit of a batch; further hits before the next Update add
    // to them.
    if (!landedPending) pendingGuarded = pendingDefended = 0;
    landedPending = 1;
    if (onFighter) {
        hitPlayer = 1;
        hitPlayerThisFrame = 1;
        return OnStrike(t);
    }
    // A projectile struck after a fighter in the same frame must not erase the fighter hit, or
    // Update would treat the contact as a projectile clash and fly on.
    if (!hitPlayerThisFrame) {
        hitPlayer = 0;
        o.SetStun(0);
    }
    return OnStrike(t);
}

// --- the 3D sphere sets -----------------------------------------------------------------------

EffectSphereSet::EffectSphereSet(const std::vector<std::vector<CollisionKey>>* lists, Effect3DTask* effect,
                                 CColData* shared)
    : lists_(lists), effect_(effect) {
    // A shared block gains one reference and keeps its own contents. Without one, the lists are
    // copied into a new block, and if that allocation fails the set reports zero bones.
    if (shared) {
        data = shared;
        ++data->refCount;
    } else {
        data = new (std::nothrow) CColData;
    }
    if (!shared && data && lists_) {
        data->keys = *lists_;
        data->boneCount = int32_t(lists_->size());
    }
    const float* p = effect_->GetPosition();
    // Starting from the current position gives the first check no movement to cover.
    previous_ = {p[0], p[1], p[2]};
}

EffectSphereSet::~EffectSphereSet() = default;

uint32_t EffectSphereSet::GetBoneCount() const { return data ? uint32_t(data->keys.size()) : 0u; }

float EffectSphereSet::GetFrame() const { return effect_->GetMotionHolder().frame; }

// The index is ignored: every bone sits at the effect's own position.
m3d::Vec3 EffectSphereSet::GetBonePosition(uint32_t) const {
    const float* p = effect_->GetPosition();
    return {p[0], p[1], p[2]};
}

m3d::Vec3 EffectSphereSet::GetPrevBonePosition(uint32_t) const { return previous_; }

void EffectSphereSet::SavePosition() { previous_ = GetBonePosition(0); }

// --- FlyEffect2DTask -------------------------------------------------------------------------

FlyEffect2DTask::FlyEffect2DTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : EffectTask(manager, scene, taskPriority), FlyEffectImpBase(this) {}

FlyEffect2DTask::~FlyEffect2DTask() { DeleteCollisions(); }

void FlyEffect2DTask::DeleteCollisions() {
    delete attackSphere_;
    delete bodySphere_;
    attackSphere_ = bodySphere_ = nullptr;
}

void FlyEffect2DTask::MakeSphere(CDummyCollision*& s, float radius, float x, float y, float z) {
    // The start position is set only on creation; later calls just change the radius and sizes.
    // The caller's x, y and z go into sizes, while the offset member holds the previous position.
    if (!s) {
        s = new (std::nothrow) CDummyCollision;
        if (!s) return;
        s->position = {position[0], position[1], position[2]};
        s->offset = s->position;
    }
    s->Radius = radius;
    s->sizes = {x, y, z};
}

void FlyEffect2DTask::SetAttackSphere(float radius, float x, float y, float z) {
    MakeSphere(attackSphere_, radius, x, y, z);
}

void FlyEffect2DTask::SetBodySphere(float radius, float x, float y, float z) {
    MakeSphere(bodySphere_, radius, x, y, z);
}

void FlyEffect2DTask::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    // Both spheres start idle at the actor, with no offset of their own.
    SetAttackSphere(0.0f, 0.0f, 0.0f, 0.0f);
    SetBodySphere(0.0f, 0.0f, 0.0f, 0.0f);
    // Runs after both spheres were requested with radius 0, so a start hook can give them their
    // real size.
    OnFlyStart();
}

// The limit is reached when the current action is the one keyed HitOver.
bool FlyEffect2DTask::IsCountAtLimit() { return actionKey == kHitOver; }

void FlyEffect2DTask::StepEffect() {
    if (!CanStep()) return;
    FlyEffectImpBase::Update();
    OnFlyStep();
}

void FlyEffect2DTask::LateUpdate() {
    TakeLandedMarks();
    UpdateLifetime();
    for (CDummyCollision* s : {attackSphere_, bodySphere_}) {
        if (!s) continue;
        // The old position is saved before it is overwritten. This happens before the CanStep
        // test, so the spheres stay with an effect that is held.
        s->offset = s->position;
        s->position = {position[0], position[1], position[2]};
    }
    if (!CanStep()) return;
    OnFlyPostUpdate();
    EndFrame();
}

int32_t FlyEffect2DTask::OnReceiveHit(const AttackRecord* record, const HitContact* contact, CharaTask* attacker) {
    if (!record) return 0;
    // Stored first, because HandleStruck may mark the record invalid again when the hit is
    // ignored.
    StoreHitRecord(receivedHit, *record, contact, attacker);
    return HandleStruck(*record, attacker);
}

int32_t FlyEffect2DTask::OnAttackLanded(const AttackRecord* record, const HitContact* contact, CharaTask* defender) {
    if (!record) return 0;
    StoreHitRecord(landedHit, *record, contact, defender);
    return HandleLanded(*record, defender);
}

const CCollision* FlyEffect2DTask::GetAttackCollision() { return attackSphere_; }
const CCollision* FlyEffect2DTask::GetBodyCollision() { return bodySphere_; }

void FlyEffect2DTask::DummyCollisionSetSize(int32_t which, int32_t, float v) {
    // The second argument has no effect, as each sphere has a single radius. A sphere that does
    // not exist is skipped.
    if (CDummyCollision* s = Sphere(which)) s->Radius = v;
}
void FlyEffect2DTask::DummyCollisionAddSize(int32_t which, int32_t, float v) {
    if (CDummyCollision* s = Sphere(which)) s->Radius += v;
}
void FlyEffect2DTask::DummyCollisionSetOffset(int32_t which, int32_t, float x, float y, float z) {
    if (CDummyCollision* s = Sphere(which)) s->sizes = {x, y, z};
}
void FlyEffect2DTask::DummyCollisionAddOffset(int32_t which, int32_t, float x, float y, float z) {
    if (CDummyCollision* s = Sphere(which)) s->sizes = s->sizes + m3d::Vec3{x, y, z};
}

// --- FlyEffect3DTask -------------------------------------------------------------------------

FlyEffect3DTask::FlyEffect3DTask(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : Effect3DTask(manager, scene, taskPriority), FlyEffectImpBase(this) {}

FlyEffect3DTask::~FlyEffect3DTask() {
    for (EffectSphereSet*& s : sets_) {
        delete s;
        s = nullptr;
    }
}

bool FlyEffect3DTask::IsCountAtLimit() { return actionKey == kHitOver; }

const CCollision* FlyEffect3DTask::SphereSet(int32_t list) {
    // Built on first use and tried once, even if there is no definition or no memory, so the first
    // call must come after instance_ is set. List 0 is the attack and list 1 the body; other
    // values are out of bounds.
    if (!setsMade_) {
        setsMade_ = true;
        const EffectModelDef* d = instance_ ? instance_->Def() : nullptr;
        for (int32_t i = 0; i < 2; ++i)
            if (d && !d->spheres[i].empty())
                sets_[i] = new (std::nothrow) EffectSphereSet(&d->spheres[i], this, d->sphereData[i].get());
    }
    return sets_[list];
}

const CCollision* FlyEffect3DTask::GetAttackCollision() { return SphereSet(0); }
const CCollision* FlyEffect3DTask::GetBodyCollision() { return SphereSet(1); }

void FlyEffect3DTask::StepEffect() {
    if (!CanStep()) return;
    FlyEffectImpBase::Update();
    OnFlyStep();
}

void FlyEffect3DTask::LateUpdate() {
    TakeLandedMarks();
    for (EffectSphereSet* s : sets_)
        if (s) s->SavePosition();
    UpdateLifetime();
    if (!CanStep()) return;
    OnFlyPostUpdate();
    EndFrame();
}

int32_t FlyEffect3DTask::OnReceiveHit(const AttackRecord* record, const HitContact* contact, CharaTask* attacker) {
    if (!record) return 0;
    StoreHitRecord(receivedHit, *record, contact, attacker);
    return HandleStruck(*record, attacker);
}

int32_t FlyEffect3DTask::OnAttackLanded(const AttackRecord* record, const HitContact* contact, CharaTask* defender) {
    if (!record) return 0;
    StoreHitRecord(landedHit, *record, contact, defender);
    return HandleLanded(*record, defender);
}

// --- the captain's shadow ----------------------------------------------------------------------

CaptainStraightShadowEffect* CaptainStraightShadowEffect::Create(INextTaskManager* manager, CNextScene* scene,
                                                                 uint32_t taskPriority) {
    return new (std::nothrow) CaptainStraightShadowEffect(manager, scene, taskPriority);
}

void CaptainStraightShadowEffect::SetParams(const float* w, int32_t count) {
    // With fewer than two values both are ignored; a zero leaves that setting as it was.
    if (!w || count < 2) return;
    if (w[0] != 0.0f) reach = w[0];
    if (w[1] != 0.0f) checkLimit = NextMath::TruncToInt32(w[1]);
}

int32_t CaptainStraightShadowEffect::EvalScriptCondition(const ScriptParams& p) {
    return CheckReach(p.I(4), p.F(12)) ? 1 : 0;
}

bool CaptainStraightShadowEffect::CheckReach(int32_t type, float value) {
    if (type == 1) {
        // Type 1 sets a new limit when there is none or the old one is used up, but keeps the
        // count. After 3 checks of 3, a value of 5 allows two more, while a value of 3 allows
        // none.
        if (checkLimit < 0 || checkCount >= checkLimit) checkLimit = NextMath::TruncToInt32(value);
    } else if (type != 0) {
        return false;
    }
    bool within = false;
    if (PlayerManagerTask* pm = GetBattleState().playerManager) {
        PlayerTask* self = pm->GetFighter(side);
        CharaTask* opponent = self ? GetFighterOpponent(self) : nullptr;
        if (self && opponent) {
            auto widths = [](CharaTask& f) {
                return f.ParamF(CharaParam::StandHalfWidth) + f.ParamF(CharaParam::StandCentre);
            };
            const float d = std::fabs(GetPosition()[0] - opponent->GetPosition()[0]);
            // Compares reach with the gap left after both body widths: at distance 2.0 with widths
            // of 0.6 each the gap is 0.8, so a reach of 1.0 is enough. Without a fighter or
            // opponent the answer stays false, yet the check counts.
            within = reach > d - widths(*self) - widths(*opponent);
        }
    }
    // Once the limit is used up the condition holds at any distance, so a script waiting on it
    // cannot wait forever. With a limit of 3, the fourth check passes regardless.
    if (checkCount >= checkLimit) return true;
    ++checkCount;
    return within;
}

void CaptainStraightShadowEffect::OnStandAction() {
    ApplyPushBack();
    // The push back comes first, so it is still applied in the frame in which the script pass
    // ends.
    if (scriptState.passEnded) Stop();
}

void CaptainStraightShadowEffect::OnFlyStart() {
    // Set before the clamp, so the very first one already sees the flag.
    stageClampFlag.Set(ClampBit::KeepHorizontal);
    ClampToStage(this);
}
