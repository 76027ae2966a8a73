// The gunner's shots, muzzle fire and spectrum line.
#include <algorithm>
#include <cmath>

#include "chara_effects/CharaProjectiles.h"
#include "effects/EffectFactory.h"
#include "effects/common/ParticleEffect.h"
#include "effects/particle/ParticleTask.h"
#include "engine/Math3D.h"
#include "engine/NextMath.h"

namespace {

constexpr uint32_t kActive = ActionBit::AttackActive;
constexpr int32_t kMuzzleLight = 0;     // common: the point light
constexpr int32_t kSpectrumEntry = 21;  // member 0: the spectrum line
constexpr int32_t kMuzzleFlash = 426;
constexpr int32_t kMuzzleSmoke = 424;
constexpr int32_t kTrail = 427;
// Minus 60 degrees in radians.
constexpr float kSmokeTilt = -1.0471976f;
// Length of the line, measured as particle index times spacing, without the start distance.
constexpr float kSpectrumReach = 50.0f;

// A fresh event placed from the shot's own placement block, with the shot
// as owner.
EffectEvent Placed(Effect3DTask& shot) {
    EffectEvent e;
    e.Reset();
    // Runs before the fields below are set, so those keep the shot's own values whatever the
    // placement writes.
    shot.ResolvePlacement(shot.placementA, e);
    e.owner = e.ownerTask = &shot;
    e.ownerList = &shot.effects;
    e.side = shot.side;
    e.facing = shot.facing;
    e.drawFlag = shot.actionFlag.Test(ActionBit::DrawFlag) ? 1 : 0;
    e.priSub = 500;
    return e;
}

// Float to unsigned, saturating (negative and NaN give 0).
uint32_t SaturatingUnsigned(float v) {
    // Written as a negation so that NaN also lands here.
    if (!(v > 0.0f)) return 0u;
    // This is the largest float below 2^32. Larger values would not fit the cast, whose result
    // would then be undefined.
    if (v >= 4294967040.0f) return 0xFFFFFFFFu;
    return uint32_t(v);
}

}  // namespace

// --- gun shot ------------------------------------------------------------------------------

void GunnerFlyEffect::SetParams(const float* w, int32_t count) {
    // All or nothing: with fewer than four words the shot keeps its earlier values.
    if (!w || count < 4) return;
    damage = w[0];
    hitStun = SaturatingUnsigned(w[1]);
    pairValue = w[2];
    attackLevel = NextMath::TruncToInt32(w[3]);
}

// Flickers between two places: frame 0 saves the start, odd frames set a velocity of one jump
// along the shot's angle, and even frames return to the start and stand still. At speed 30 and 60
// degrees the jump is about (15, 26), with both signs flipped for facing 0.
void GunnerFlyEffect::OnStandAction() {
    if (firstFrameCountdown != 0) FireMuzzle();
    const int32_t e = GetElapsed();
    const float theta = rotation[2];
    if (e == 0) {
        for (int i = 0; i < 3; ++i) saved[i] = GetPosition()[i];
    } else if (e % 2 == 1) {
        const float v = GetFacing() == 0 ? -speed : speed;
        velocity[0] = std::cos(theta) * v;
        velocity[1] = std::sin(theta) * v;
    } else {
        SetPosition(saved[0], saved[1], saved[2]);
        SetVelocity(0.0f, 0.0f, 0.0f);
    }
    if (!actionFlag.Test(kActive)) return;
    // Without the clamp, a saturated 0xFFFFFFFF would turn into -1 in the signed field.
    const int32_t stun = int32_t(std::min<uint32_t>(hitStun, 0x7FFFFFFFu));
    // Both records get the same values, so a counter hit does not fall back on other numbers.
    for (AttackRecord* r : {&attack, &counterAttack}) {
        r->power = damage;
        r->stunFrames[1] = stun;
        r->knockSpeed[0] = r->knockSpeed[1] = pairValue;
        r->level = attackLevel;
    }
}

// Ends the shot on the first frame of this action, so the action is not played out.
void GunnerFlyEffect::OnHitOverAction() {
    if (firstFrameCountdown != 0) Stop();
}

void GunnerFlyEffect::FireMuzzle() {
    INextTaskManager* m = GetManager();
    CNextScene* s = GetScene();
    EffectEvent light = Placed(*this);
    light.priority = GetDrawPriority();
    light.effectNo = kMuzzleLight;
    light.length = 4;
    light.timeSwitch = 1;
    light.exParam[0] = light.exParam[1] = light.exParam[2] = 0.0f;
    light.colour[0] = 0xFFFFC000u;
    CommonEffectFactory::Spawn(light, m, s);

    // Mirrors the angle for facing 0. At rotation 30 degrees a is -30, so the flash lies at about
    // (-5.2, -3) from the muzzle, the same direction as the shot's jump; y therefore needs no
    // extra sign.
    const float a = GetFacing() == 0 ? -rotation[2] : rotation[2];
    EffectEvent f = Placed(*this);
    f.priority = GetDrawPriority();
    f.effectNo = kSpectrumEntry;
    f.rotation[2] = a;
    if (instance_ && instance_->GetFactory()) instance_->GetFactory()->CreateFromEvent(f, m, s);
    // The bursts reuse the line's event, as the muzzle always has.
    f.priority += 1;
    f.delay = 2;
    // Each burst is placed from this saved origin, at distances 6, 3 and 4.5; adding to the
    // event's position would pile the offsets up.
    const float x0 = f.position[0], y0 = f.position[1];
    const float c = std::cos(a), sn = std::sin(a), pm = facing != 0 ? 1.0f : -1.0f;
    f.position[0] = x0 + pm * 6.0f * c;
    f.position[1] = y0 + 6.0f * sn;
    ParticleEffect::SpawnBurst(kMuzzleFlash, f, m, s);
    f.rotation[1] = kSmokeTilt * c * (facing != 0 ? 1.0f : -1.0f);
    f.rotation[2] = kSmokeTilt * sn * (facing != 0 ? 1.0f : -1.0f);
    f.position[0] = x0 + pm * 3.0f * c;
    f.position[1] = y0 + 3.0f * sn;
    ParticleEffect::SpawnBurst(kMuzzleSmoke, f, m, s);
    // Affects the second smoke burst alone, since the event was already used for the others; its
    // tilt carries over from the first.
    f.scale[0] *= 0.75f;
    f.scale[1] *= 0.75f;
    f.position[0] = x0 + pm * 4.5f * c;
    f.position[1] = y0 + 4.5f * sn;
    ParticleEffect::SpawnBurst(kMuzzleSmoke, f, m, s);
}

// --- special shot --------------------------------------------------------------------------

void GunnerSpecialFlyEffect::OnStandAction() {
    const float theta = rotation[2];
    if (firstFrameCountdown != 0) {
        // On the first frame velocity holds a speed and an acceleration, not a vector, so both are
        // read before being overwritten. With 10 and 2 at angle 0 and facing 1, the shot starts at
        // (10, 0) and gains 2 per step: 12, 14 and so on.
        const float s = velocity[0];
        acceleration = facing == 0 ? -velocity[1] : velocity[1];
        direction[0] = std::cos(theta);
        direction[1] = std::sin(theta);
        velocity[0] = direction[0] * s;
        velocity[1] = direction[1] * s;
    } else {
        velocity[0] += direction[0] * acceleration;
        AddVelocityY(direction[1] * acceleration);
    }
    CParticleTask* particles = CParticleTask::Get();
    if (!particles) return;
    const float* p = GetPosition();
    const bool right = facing == 1;
    const m3d::Vec3 rot{0.0f, 0.0f, right ? theta - m3d::kPi / 2.0f : theta + m3d::kPi / 2.0f};
    const m3d::Vec3 scale{right ? -1.0f : 1.0f, 1.0f, 1.0f};
    // The trail is drawn one priority below the shot. The floor of 0 stops a negative value from
    // wrapping to a huge unsigned one.
    particles->SpawnAt(kTrail, {p[0], p[1], p[2]}, rot, scale, uint32_t(std::max(0, GetDrawPriority() - 1)), 0,
                       true, true, false);
}

void GunnerSpecialFlyEffect::OnHitOverAction() {
    if (scriptState.passEnded) Stop();
}

// Being knocked out goes through the same hit action, whose handler stops the shot when the script
// pass has ended.
void GunnerSpecialFlyEffect::OnKnockedOut() { ChangeAction(ActionKey{"HitOver"}); }

// --- muzzle fire ---------------------------------------------------------------------------

// Asked to end, it runs on to its length.
void GunnerGunFireEffect::RequestEnd() {
    SetPauseOnStun(0);
    SetTakesHitStop(0);
}

// --- spectrum line -------------------------------------------------------------------------

void GunnerSpectrumFly3D::Spawn(float d, const m3d::Vec3& rot, const m3d::Vec3& scale) {
    const float* p = GetPosition();
    // Counts requests, even when there is no particle task to serve them.
    ++spawned;
    if (CParticleTask* particles = CParticleTask::Get())
        particles->SpawnAt(kind, {p[0] + direction[0] * d, p[1] + direction[1] * d, p[2] + direction[2] * d}, rot,
                           scale, uint32_t(std::max(0, GetDrawPriority())), 0, true, true, false);
}

void GunnerSpectrumFly3D::StepEffect() {
    // The direction has to be ready before the first Spawn below, which multiplies it by the
    // distance. Facing 0 adds half a turn.
    if (GetStateChanged()) {
        const float phi = rotation[2] + (facing == 0 ? m3d::kPi : 0.0f);
        direction[0] = std::cos(phi);
        direction[1] = std::sin(phi);
        direction[2] = 0.0f;
    }
    const m3d::Vec3 rot{0.0f, 0.0f, 0.0f};
    m3d::Vec3 scale{1.0f, 1.0f, 1.0f};
    const int32_t modelFacing = instance_ ? instance_->GetFacing() : facing;
    // Mirrors only when the shot and its model face different ways; facing 2 is left unmirrored.
    if (facing != 2 && facing != modelFacing) scale.x = -1.0f;
    const int32_t e = GetElapsed();
    if (interval != 0.0f) {
        if (e == 0) {
            // Once, however often the first frame steps.
            if (count == 0) Spawn(startDistance, rot, scale);
            count = std::max(count, 1);
        } else if (float(count) * spacing < kSpectrumReach) {
            if (float(e) >= float(lastFrame) + interval) {
                // Several particles may be due in one frame. At interval 0.5 and spacing 10, frame
                // 1 adds those at 10 and 20 and frame 2 those at 30 and 40; count is then 5, and 5
                // * 10 reaches the limit, so frame 3 sets done.
                const int32_t n = NextMath::TruncToInt32(float(e - lastFrame) / interval);
                for (int32_t i = 0; i < n; ++i) Spawn(float(count + i) * spacing + startDistance, rot, scale);
                count += n;
            }
        } else {
            done = 1;
        }
    } else {
        if (e == 0 && count == 0) {
            // With no interval the whole line appears at once, both ends included: spacing 10
            // gives 1 + 5 = 6 particles, spacing 15 gives 4. A spacing of 0 gives one and avoids
            // the division.
            const int32_t n = spacing != 0.0f ? 1 - NextMath::TruncToInt32(-kSpectrumReach / spacing) : 1;
            for (int32_t i = 0; i < n; ++i) Spawn(float(i) * spacing + startDistance, rot, scale);
            count = n;
        }
        done = 1;
    }
    lastFrame = std::max(lastFrame, e);
    // A stop request is held back until the line is complete.
    if (stopRequested && done) EffectTaskBase::Stop();
}
