// The ninja's throwing star, dart, fire breath, blade, caltrop, smoke ball,
// kunai and thrown object; the gold coin and the win receipt.
#include <algorithm>
#include <cmath>
#include <new>

#include "chara_effects/CharaModelEffects.h"
#include "chara_effects/CharaProjectiles.h"
#include "effects/EffectFactory.h"
#include "effects/common/ParticleEffect.h"
#include "engine/Math3D.h"

namespace {

constexpr uint32_t kActive = ActionBit::AttackActive;
constexpr uint32_t kNotHittable = ActionBit::Unhittable10;
constexpr int32_t kSmokeBurst = 344;

// -0.0 facing left, +0.0 facing right.
void StopX(EffectTaskBase& e) { e.velocity[0] = e.facing == 0 ? -0.0f : 0.0f; }

float Sign(const EffectTaskBase& e) { return e.facing == 0 ? -1.0f : 1.0f; }

// Along the roll at the walk speed.
void LaunchAlongRoll(EffectTaskBase& e) {
    // Facing left mirrors the roll as well as the x direction. A roll of 0.5 facing right and one
    // of -0.5 facing left both give an angle of 0.5, so both climb equally while x runs opposite
    // ways.
    const float a = e.rotation[2] * Sign(e);
    const float s = e.ParamF(CharaParam::WalkForward);
    e.velocity[0] = std::cos(a) * s * Sign(e);
    e.velocity[1] = std::sin(a) * s;
}

// Where the current flight line meets the floor (x itself when level).
float FloorX(const EffectTaskBase& e) {
    // Solves y + vy * t = 0 and puts t into x + vx * t. At x 10, y -2 with velocity (3, -4), t is
    // -0.5 and the line crossed the floor at 8.5, so a step that overshot the floor is traced
    // back.
    const float vy = e.velocity[1];
    return vy != 0.0f ? e.position[0] - e.position[1] * e.velocity[0] / vy : e.position[0];
}

void SpawnSmoke(Effect3DTask& e, float x, float y, const float scale[3]) {
    EffectEvent ev;
    ev.Reset();
    ev.position[0] = x;
    ev.position[1] = y;
    ev.position[2] = 0.0f;
    for (int i = 0; i < 3; ++i) ev.scale[i] = scale[i];
    ev.priority = e.GetDrawPriority();
    ParticleEffect::SpawnBurst(kSmokeBurst, ev, e.GetManager(), e.GetScene());
}

// Hides every part, then shows part n when the model has it.
void ShowOnePart(Effect3DTask& e, int32_t n) {
    // Hiding comes first, so a missing model or a number outside its parts leaves no part shown.
    e.SetMeshDisplay(-1, 0);
    if (EffectModel* m = e.GetModel())
        if (n >= 0 && n < m->PartCount()) e.SetMeshDisplay(n, 1);
}

}  // namespace

// --- throwing star ------------------------------------------------------------------------------

void NinjaSyuriken::OnStandAction() {
    const float s = ParamF(CharaParam::WalkForward);
    // The aim is taken only while the first-frame countdown runs; afterwards the velocity is left
    // alone and the star does not home in. Without a linked character it flies straight up at the
    // walk speed.
    if (firstFrameCountdown != 0 && s > 0.0f) {
        CharaTask* t = owner ? owner->GetLink(0) : nullptr;
        float vx = 0.0f, vy = s;
        if (t) {
            float o[3] = {0, 0, 0};
            t->GetOffsetVector(o);
            const float dx = t->GetPosition()[0] - position[0] + o[0];
            const uint32_t r = CountedRandomInt();
            // The remainder spreads the aim height from +2.0 down to -1.9 in steps of 0.1; a draw
            // of 57 leaves 17 and adds 0.3. The number is drawn only when there is a target, which
            // matters for a counted generator.
            const float dy = t->GetPosition()[1] - position[1] + o[1] + (2.0f - float(r % 40) / 10.0f);
            const float len = std::sqrt(dx * dx + dy * dy);
            // An aim point on the star itself: fly as without an opponent.
            if (len > 0.0f) {
                // Dividing by the length keeps the speed at s whatever the distance: an offset of
                // (3, 4) at speed 10 gives (6, 8).
                vx = s * dx / len;
                vy = s * dy / len;
            }
        }
        velocity[0] = vx;
        velocity[1] = vy;
    }
    // Thirty degrees a step, a full turn in twelve, until OnFloor sets landed.
    if (!landed) rotation[2] -= 0.5235988f;
}

void NinjaSyuriken::OnFloor() {
    actionFlag.Clear(kActive);
    SetElapsed(0);
    velocity[1] = 0.0f;
    StopX(*this);
    landed = 1;
    ChangeAction(ActionKey{"Stand1"});
}

// --- dart ----------------------------------------------------------------------------------------

void NinjaHukiya::OnStandAction() {
    // Speed and direction are fixed at launch; later steps do not touch them.
    if (firstFrameCountdown != 0) LaunchAlongRoll(*this);
}

// --- fire breath ---------------------------------------------------------------------------------

void NinjaFireBreath::OnStandAction() {
    if (scriptState.passEnded) Stop();
}

bool NinjaFireBreath::AcceptGuardedHit() {
    // The motion speed becomes the number of frames left, so one advance at that speed reaches the
    // end: at frame 12 of 40 it is 28.
    const float frames = motion_.IsBound() ? motion_.GetFrameCount() : 0.0f;
    motionSpeed_ = frames - motionTime_;
    return true;
}

// --- caltrop -------------------------------------------------------------------------------------

void NinjaMakibishi::OnStandAction() {
    AddVelocityY(-gravity);
    // The roll follows the horizontal speed, so the caltrop stops turning once OnFloor stops x.
    rotation[2] -= velocity[0];
}

void NinjaMakibishi::OnFloor() {
    // The fall is turned round and halved, and it bounces only if the result beats one step of
    // gravity. With gravity 0.5, a fall of -3 rebounds at 1.5, while -0.8 gives 0.4 and comes to
    // rest.
    velocity[1] *= -0.5f;
    if (gravity < velocity[1]) {
        const uint32_t r = CountedRandomInt();
        // The divisor lies between 2.0 and 2.9, so each bounce keeps half of the x speed or less.
        velocity[0] /= float(r % 10) / 10.0f + 2.0f;
    } else {
        // Gravity has to go too, or OnStandAction would pull the resting caltrop down again on the
        // next step.
        gravity = 0.0f;
        velocity[1] = 0.0f;
        StopX(*this);
    }
    SetElapsed(0);
    // The switch to "Stand1" happens at most once, and not at a landing where the caltrop has
    // already hit something.
    if (!stoodUp && GetHitCount() == 0) {
        ChangeAction(ActionKey{"Stand1"});
        stoodUp = 1;
    }
}

// --- smoke ball ----------------------------------------------------------------------------------

void NinjaKemuriDama::OnFlyStep() {
    AddVelocityY(-gravity);
    if (GetStateChanged()) return;
    // The ball lights up during its last four steps before the floor. The height after t steps is
    // y + vy * t + a * t * t, and t below is the later root. With gravity 0.5, y 1 and vy 0, a is
    // -0.25, d is 1 and t is 2, which gives a brightness of 0.5.
    const float a = -0.5f * gravity;
    // Without gravity the flight line never bends: no light-up.
    if (a == 0.0f) return;
    const float vy = velocity[1], y = position[1];
    const float d = vy * vy - 4.0f * a * y;
    float t = 0.0f;
    // If d is not positive, t stays 0 and the ball gets full brightness.
    if (d > 0.0f) {
        t = (-vy - std::sqrt(d)) / (2.0f * a);
        if (t >= 4.0f) return;
    }
    const float s = std::clamp(1.0f - t * 0.25f, 0.0f, 1.0f);
    SetColor1(s, s, s, 1.0f);
}

void NinjaKemuriDama::OnFloor() {
    // The crossing point must be worked out before the velocity is cleared, because FloorX needs
    // the flight direction and returns the plain x for a level one.
    const float x0 = FloorX(*this);
    gravity = 0.0f;
    SetVelocity(0.0f, 0.0f, 0.0f);
    Disable();
    RequestEnd();
    const float scale[3] = {0.5f, 0.75f, 0.5f};
    SpawnSmoke(*this, x0, 0.0f, scale);
}

// --- kunai ---------------------------------------------------------------------------------------

void NinjaKunaiShoot::OnStart() {
    // The variant is gameplay (how it lands): the counted game generator.
    variant = int32_t(CountedRandomInt() % 5u);
    // The variant picks the visible part and also the flight and landing behaviour. A model with
    // too few parts shows nothing but still behaves by its variant.
    ShowOnePart(*this, variant);
}

void NinjaKunaiShoot::OnStandAction() {
    if (firstFrameCountdown != 0) {
        LaunchAlongRoll(*this);
        // The kunai flies straight until it lands; OnFloor is what gives it gravity.
        gravity = 0.0f;
    }
    if (variant == 1 || variant == 4) rotation[2] += velocity[0] * -0.5f;
    if (landed) rotation[2] -= velocity[0];
    AddVelocityY(-gravity);
}

void NinjaKunaiShoot::OnFlyStep() {
    if (!IsFadingOut()) return;
    // Squaring makes the fade drop faster at first: a rate of 0.5 gives an alpha of 0.25.
    const float r = GetFadeOutRate();
    SetAlpha0(r * r);
}

void NinjaKunaiShoot::OnFloor() {
    actionFlag.Clear(kActive);
    actionFlag.Set(kNotHittable);
    // Variant 4 does not bounce: it is set on the floor where its flight line crossed it and stays
    // there while it fades.
    if (variant == 4) {
        SetPosition(FloorX(*this), 0.0f, 0.0f);
        velocity[1] = 0.0f;
        StopX(*this);
        // The old fade-out is read here, so this must come before SetFadeOut. A fade-out of 30
        // becomes a length of 20 and a fade-out of 10; one shorter than 10 gives a length of 0.
        SetLength(std::max(GetFadeOut() - 10, 0));
        SetFadeOut(10);
        SetElapsed(0);
        landed = 1;
        return;
    }
    velocity[1] *= -0.5f;
    const float second = ParamF(CharaParam::WalkBack);
    // The walk-back parameter serves as gravity after the first landing. At 0.3, a fall of -2
    // rebounds at 1.0 and goes on, while -0.5 gives 0.25 and comes to rest.
    gravity = second;
    if (second >= velocity[1]) {
        gravity = 0.0f;
        velocity[1] = 0.0f;
        StopX(*this);
    } else {
        const uint32_t r = CountedRandomInt();
        velocity[0] /= float(r % 10) / 10.0f + 4.0f;
    }
    if (GetHitCount() == 0) RequestEnd();
    // Smoke rises only at the first landing, so landed may be set only after this test.
    if (!landed) {
        const float scale[3] = {0.2f, 0.1f, 0.2f};
        SpawnSmoke(*this, position[0], position[1], scale);
    }
    landed = 1;
}

// --- thrown object -------------------------------------------------------------------------------

void NinjaFlyEffect::OnStart() { ShowOnePart(*this, int32_t(CountedRandomInt() % 5u)); }

void NinjaFlyEffect::OnStandAction() {
    // Gravity goes in first, so the roll below matches the velocity of this step.
    AddVelocityY(-gravity);
    if (landed) return;
    const float vx = velocity[0], vy = velocity[1];
    // At 0 / 0 the object keeps its last roll.
    if (vx != 0.0f) rotation[2] = std::atan(vy / vx);
    else if (vy != 0.0f) rotation[2] = vy > 0.0f ? m3d::kPi / 2.0f : -m3d::kPi / 2.0f;
}

void NinjaFlyEffect::OnFloor() {
    gravity = 0.0f;
    velocity[1] = 0.0f;
    StopX(*this);
    SetElapsed(0);
    // A landed hit, valid or still pending, keeps the current action.
    if (!landedHit.valid && !landedPending) ChangeAction(ActionKey{"Stand1"});
    landed = 1;
}

// --- the gold coin and the win receipt -----------------------------------------------------

NinjaSpeGoldCoinEffect::NinjaSpeGoldCoinEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : Effect3DTask(manager, scene, taskPriority) {
    SetLength(60);
    SetFadeOut(30);
}

Effect3DTask* NinjaSpeGoldCoinEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) NinjaSpeGoldCoinEffect(manager, scene, taskPriority);
}

void NinjaSpeGoldCoinEffect::SetParams(const float* words, int32_t count) {
    if (count > 0) gravitySetting = words[0];
}

void NinjaSpeGoldCoinEffect::OnStart() {
    // Zero stands for "not given", both for the gravity and for the x speed, which then becomes
    // 0.5 towards the facing side.
    if (gravitySetting == 0.0f) gravitySetting = kDefaultGravity;
    gravity = gravitySetting;
    if (velocity[0] == 0.0f) velocity[0] = facing == 0 ? -0.5f : 0.5f;
}

void NinjaSpeGoldCoinEffect::StepEffect() {
    velocity[1] -= gravity;
    const float vy = velocity[1];
    // Looks one step ahead, so the bounce is set before the coin would pass through the floor.
    // Only a falling coin qualifies; one that has just been sent up is left to rise.
    if (vy < 0.0f && position[1] + vy <= 0.0f) {
        const float up = vy * -kBounce;
        if (gravity <= up) {
            SetVelocity(velocity[0] * kBounce, up, velocity[2] * kBounce);
        } else {
            // Too slow to bounce again: the coin lies still on the floor.
            SetVelocity(0.0f, 0.0f, 0.0f);
            position[1] = 0.0f;
        }
    }
    const float spin = velocity[0] * -0.5f;
    // Both facings spin the same way at the default speeds: -0.5 facing left and 0.5 facing right
    // each add 0.25.
    rotation[1] += facing == 0 ? spin : -spin;
    if (IsFadingOut()) {
        const float r = GetFadeOutRate();
        SetAlpha0(r * r);
    }
}

// --- the gold rush ------------------------------------------------------------------------------

NinjaSpeGoldRushEffect::~NinjaSpeGoldRushEffect() { FreeCoins(); }

Effect3DTask* NinjaSpeGoldRushEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) NinjaSpeGoldRushEffect(manager, scene, taskPriority);
}

// An index not listed here gets no coins, and the rush then stops at its first step because none
// is alive.
int32_t NinjaSpeGoldRushEffect::CoinCountOf(int32_t effectIndex) {
    switch (effectIndex) {
        case 9: return 25;
        case 12: return 6;
        case 13: return 5;
        default: return 0;
    }
}

void NinjaSpeGoldRushEffect::OnStart() {
    // Has to run while coinCount still describes the old coins; overwriting the count first could
    // leave some of their models undeleted.
    FreeCoins();
    coinCount = CoinCountOf(GetEffectIndex());
    SetUpCoins();
    // Only the coins are drawn, never the rush's own model.
    Disable();
}

void NinjaSpeGoldRushEffect::SetUpCoins() {
    EffectModelInstance* own = GetInstance();
    EffectFactory* factory = own ? own->GetFactory() : nullptr;
    const bool mirrored = facing == 0;
    const float sign = mirrored ? -1.0f : 1.0f;
    float scale[3] = {scale_[0], scale_[1], scale_[2]};
    if (own && own->Def())
        for (int i = 0; i < 3; ++i) scale[i] *= own->Def()->scale[i];
    if (mirrored) scale[0] = -scale[0];
    constexpr float kPi = m3d::kPi;
    for (int32_t n = 0; n < coinCount; ++n) {
        Coin& c = coins[n];
        c = Coin{};
        if (factory) c.model = factory->Resource().CreateModelInstance(GetEffectIndex(), own->GetMember(), nullptr);
        // All eight numbers are drawn for every coin before the model is tested, so the counted
        // generator advances equally with or without a model.
        float r[8];
        for (float& v : r) v = CountedRandomReal();
        // The first draw sets both the speed and the damping further down, so a faster coin also
        // slows harder: 0.5 gives speed 1.75 and damping 0.06.
        const float speed = 2.5f * r[0] + 0.5f;
        const float a = r[1] * kPi / 4.0f + kPi / 12.0f;
        const float b = (r[2] * 20.0f - 10.0f) * kPi / 180.0f;
        // Adds a unit vector raised by a to a level one turned sideways by b, so the coin climbs
        // at about half of a. With draws of 0.5, a is 37.5 degrees, b is 0 and the climb is 18.75
        // degrees.
        const m3d::Vec3 d = m3d::Normalize(m3d::Vec3{std::cos(a) + std::cos(b), std::sin(a), -std::sin(b)});
        c.velocity[0] = d.x * speed * sign;
        c.velocity[1] = d.y * speed;
        c.velocity[2] = d.z * speed;
        c.damping = 0.04f * r[0] + 0.04f;
        c.alive = 1;
        if (!c.model) continue;
        EffectModel& m = c.model->Model();
        for (int i = 0; i < 3; ++i) {
            m.position[i] = position[i];
            m.scale[i] = scale[i];
        }
        m.rotation[0] = r[3] * kPi - kPi / 2.0f;
        m.rotation[1] = r[4] * kPi - kPi / 2.0f;
        m.rotation[2] = r[5] * kPi - kPi / 2.0f;
        // Stays hidden until PlaceCoin has built a world matrix for it.
        m.shown = false;
        c.model->SyncDraw(GetScene(), uint32_t(std::max(0, GetDrawPriority())));
    }
}

void NinjaSpeGoldRushEffect::PlaceCoin(Coin& c, float alpha) {
    if (!c.model) return;
    EffectModel& m = c.model->Model();
    m.SetPartTint(1.0f, 1.0f, 1.0f, alpha, -1);
    // Built from the model's own fields, so a caller must store the new position and rotation
    // before calling.
    m.world = m3d::Scaling(m.scale[0], m.scale[1], m.scale[2]) *
              m3d::RotationYawPitchRoll(m.rotation[1], m.rotation[0], m.rotation[2]) *
              m3d::Translation(m.position[0], m.position[1], m.position[2]);
    m.shown = true;
    c.model->SyncDraw(GetScene(), uint32_t(std::max(0, GetDrawPriority())));
}

void NinjaSpeGoldRushEffect::StepEffect() {
    for (int32_t n = 0; n < coinCount; ++n) {
        Coin& c = coins[n];
        if (!c.alive) continue;
        // A dead coin is hidden but keeps its model; FreeCoins deletes it later.
        auto die = [&] {
            c.alive = 0;
            if (c.model) {
                c.model->Model().shown = false;
                c.model->SyncDraw(GetScene(), 0);
            }
        };
        // A waiting coin neither moves nor fades, yet it counts as alive and keeps the rush
        // running.
        if (c.startDelay > 0) {
            --c.startDelay;
            if (c.model) {
                c.model->Model().shown = false;
                c.model->SyncDraw(GetScene(), 0);
            }
            continue;
        }
        float at[3] = {position[0], position[1], position[2]};
        if (c.model)
            for (int i = 0; i < 3; ++i) at[i] = c.model->Model().position[i];
        float alpha = 1.0f;
        const m3d::Vec3 away = m3d::Vec3{at[0], at[1], at[2]} - m3d::Vec3{position[0], position[1], position[2]};
        if (m3d::Length(away) > kFarAway) {
            // farFade never goes back, so the coin fades to clear over kFarFade steps beyond the
            // distance and dies on the next one.
            if (++c.farFade > kFarFade) {
                die();
                continue;
            }
            alpha = 1.0f - float(c.farFade) / float(kFarFade);
        }
        // The move uses the velocity from before this step's damping and fall.
        for (int i = 0; i < 3; ++i) at[i] += c.velocity[i];
        c.velocity[0] -= c.velocity[0] * c.damping;
        c.velocity[1] = c.velocity[1] - c.velocity[1] * c.damping - kFall;
        const float vy = c.velocity[1];
        // Discriminant of the fall equation at[1] + vy * t - kFall / 2 * t * t = 0.
        const float d = vy * vy + 2.0f * kFall * at[1];
        if (d < 0.0f) {
            // Sunk below the floor.
            die();
            continue;
        }
        // Steps left until the floor. The last five fade the coin, on top of any distance fade: t
        // = 2.5 halves the alpha. A falling coin just under the floor has a negative t and is
        // drawn clear.
        const float t = (-vy - std::sqrt(d)) / -kFall;
        if (t < 5.0f) alpha *= std::max(0.0f, t) / 5.0f;
        if (c.model) {
            EffectModel& m = c.model->Model();
            for (int i = 0; i < 3; ++i) m.position[i] = at[i];
            m.rotation[2] -= c.velocity[0] * 0.25f;
        }
        PlaceCoin(c, alpha);
    }
    if (AliveCoins() == 0) Stop();
}

int32_t NinjaSpeGoldRushEffect::AliveCoins() const {
    int32_t alive = 0;
    for (int32_t n = 0; n < coinCount; ++n) alive += coins[n].alive ? 1 : 0;
    return alive;
}

void NinjaSpeGoldRushEffect::FreeCoins() {
    for (int32_t n = 0; n < coinCount; ++n) {
        Coin& c = coins[n];
        if (c.model) {
            // The draw side is told to hide the model before the model is deleted. The count ends
            // at 0, so a second call does nothing.
            c.model->Model().shown = false;
            c.model->SyncDraw(GetScene(), 0);
            c.model->Delete();
        }
        c = Coin{};
    }
    coinCount = 0;
}

NinjaWinReceiptEffect::NinjaWinReceiptEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : Effect3DTask(manager, scene, taskPriority) {
    SetFadeIn(kFadeIn);
}

Effect3DTask* NinjaWinReceiptEffect::Create(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority) {
    return new (std::nothrow) NinjaWinReceiptEffect(manager, scene, taskPriority);
}

// Swings like a pendulum once to each side while sinking to the floor. At p = 0 the result is the
// start point; at 0.25 the swing is widest; at 0.5 it hangs straight at about 0.71 of the start
// height; at 1 it is at height 0 without roll.
void NinjaWinReceiptEffect::Pose(float p, const float from[3], int32_t facing, float out[3], float* roll) {
    constexpr float kPi = 3.14159265358979f;
    const float th = kSwingDegrees * kPi / 180.0f * std::sin(2.0f * kPi * p);
    // The pivot sits kPendulum above the receipt. The quarter sine makes the descent slow at first
    // and faster towards the floor.
    const float h = from[1] * std::sin((1.0f - p) * kPi / 2.0f) + kPendulum;
    const float dx = kPendulum * std::sin(th);
    out[0] = facing == 0 ? from[0] - dx : from[0] + dx;
    out[1] = h - kPendulum * std::cos(th);
    out[2] = from[2];
    *roll = facing == 0 ? -th : th;
}

void NinjaWinReceiptEffect::OnStart() {
    // Kept apart because StepEffect writes each pose into position; posing from that would add the
    // swing up step by step.
    for (int i = 0; i < 3; ++i) start[i] = position[i];
}

void NinjaWinReceiptEffect::StepEffect() {
    if (IsFadingIn()) {
        float roll = 0.0f;
        Pose(GetFadeInRate(), start, facing, position, &roll);
        rotation[2] = roll;
        return;
    }
    // At rest on the floor under its start (the fade-in's last step has a
    // rate just below 1): the motion stops advancing.
    float roll = 0.0f;
    Pose(1.0f, start, facing, position, &roll);
    rotation[2] = roll;
    holder_.hold = 1;
    holder_.speed = 0.0f;
}
