/*
 * Steps and draws two pooled billboard emitters: flakes set along a helix that climbs the local x
 * axis, and flat streaks that slide along x while slowing down. An effect fills its params, hands
 * them to its scene's Setup, which copies them and sizes the pool, and then on unpaused frames
 * copies its placement into the scene and calls Update with the elapsed frame. Ages come from that
 * frame number, but positions advance by a fixed amount per call, so Update belongs once in a
 * frame. A particle's life doubles as its state, with -1 for finished, and the scene's regenerate
 * flag decides whether dead bursts come back or the effect may stop.
 */
#include "effects/pooled/SpiralFire.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/NextMath.h"

using pooled::Param;
using pooled::Rand;

namespace {

constexpr float kPi = 3.14159265358979f;

// t is not clamped, so a value outside 0 to 1 runs past the ends.
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

void Colour(const float a[4], const float b[4], float t, float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = Lerp(a[i], b[i], t);
}

}  // namespace

// --- the helix ----------------------------------------------------------------------------

float SpiralEffectScene::CycleFrames() const {
    // Frames needed to climb cycleLength: 17.625 / 0.375 gives 47. A speed that is zero, negative
    // or NaN, or a quotient that overflows, gives 0, which Update takes as a helix without extent.
    const float f = params.riseSpeed > 0.0f ? params.cycleLength / params.riseSpeed : 0.0f;
    return std::isfinite(f) && f > 0.0f ? f : 0.0f;
}

void SpiralEffectScene::Setup(const SpiralParams& p, const float pos[3], INextTex* tex) {
    params = p;
    regenerate = 1;
    // The negated test also catches NaN. Without a usable interval the flakes go out one frame
    // apart for a single cycle; the 1 also keeps the division below finite.
    if (!(params.interval > 0.0f)) {
        params.interval = 1.0f;
        regenerate = 0;
    }
    // perBurst is the stride in Generate and a divisor in Update, so it must be at least 1 before
    // the pool is sized.
    params.perBurst = std::clamp(params.perBurst, 1, pooled::kMaxQuads);
    // The pool holds one whole cycle: with the defaults 47 / 1 bursts of 4 flakes, 188 in all.
    const float bursts = std::trunc(CycleFrames() / params.interval);
    const int32_t n = pooled::CapPool(bursts * params.perBurst, params.perBurst, "SpiralEffectScene");
    std::memcpy(position, pos, sizeof position);
    StartPool(tex, n, params.perBurst, [this](int32_t slot, int32_t burst) { Generate(slot, burst); });
    cycleBase = 0.0f;
}

// The slot says where in the pool the burst lies, the burst number when it starts: burst 5 at
// interval 1 starts at frame 5 plus jitter. The random draws keep a fixed order of start, life and
// two sizes, and the jitter draw is made even when startJitter is 0, so changing either shifts the
// random sequence for what follows.
void SpiralEffectScene::Generate(int32_t slot, int32_t burst) {
    const SpiralParams& p = params;
    for (int32_t j = 0; j < p.perBurst; ++j) {
        Particle& q = particles_[size_t(slot * p.perBurst + j)];
        // Clearing resets placed, so a reused flake gets a new place on the helix when it comes
        // out.
        q = Particle{};
        q.start = Rand() * p.startJitter + float(burst) * p.interval;
        // A draw of 0.5 with lives 13 to 40 gives 26.5, cut to 26 whole frames.
        q.life = NextMath::SaturatingTrunc(Rand() * (p.lifeMax - p.lifeMin) + p.lifeMin);
        q.sizeStart = Rand() * 6.49f + 2.17f;
        q.sizeEnd = Rand() * 3.25f + 1.08f;
    }
}

int32_t SpiralEffectScene::Update(float x, const float matrix[16]) {
    const SpiralParams& p = params;
    const float cf = CycleFrames();
    const float P = RestartPeriod();
    // Starts are counted from the beginning of the current cycle, not from the effect's first
    // frame.
    float g = x - cycleBase;
    int32_t quads = 0;
    living = 0;
    int32_t dead = 0;
    BillboardQuad* out = Quads();
    for (Particle& q : particles_) {
        if (q.life < 0) {
            ++dead;
            continue;
        }
        if (g < q.start) {
            // Waiting flakes are alive while the emitter runs; once it stops
            // only the flakes already out live on.
            if (!regenerate) {
                q.life = -1;
                ++dead;
            } else {
                ++living;
            }
            continue;
        }
        const float age = g - q.start;
        // A life of 0 ends here on the flake's first frame, before it is placed or drawn.
        if (!(age < float(q.life))) {
            q.life = -1;
            ++dead;
            continue;
        }
        // Placing waits for the first living frame and uses the start time, not the current one,
        // so a late call does not shift a flake along the helix. With the defaults a start of 10
        // gives c = 10 and f = 10/47, about 0.21: 150 degrees of turn, radius about 2.10 and x =
        // 3.75. The turn rates are degrees per frame, while startAngle is already in radians.
        if (!q.placed) {
            q.placed = 1;
            const float c = cf > 0.0f ? std::fmod(q.start, cf) : 0.0f;
            const float f = cf > 0.0f ? c / cf : 0.0f;
            const float theta = Lerp(p.turnStart, p.turnEnd, f) * c * kPi / 180.0f + p.startAngle;
            const float r = Lerp(p.radiusStart, p.radiusEnd, f);
            q.position[0] = p.riseSpeed * c;
            q.position[1] = std::cos(theta) * r;
            q.position[2] = std::sin(theta) * r;
            const float k = Lerp(p.sizeScaleStart, p.sizeScaleEnd, f);
            // The scale belongs to the place on the helix, so it is multiplied in once; doing this
            // outside the placed test would compound it each frame.
            q.sizeStart *= k, q.sizeEnd *= k;
            for (float& v : q.velocity) v = Rand() / 30.0f;
        }
        ++living;
        const float t = q.life > 0 ? age / float(q.life) : 1.0f;
        for (int a = 0; a < 3; ++a) q.position[a] += q.velocity[a];
        const float size = Lerp(q.sizeStart, q.sizeEnd, t);
        float c[4];
        Colour(p.colourA, p.colourB, t, c);
        BillboardQuad::Set(&out[quads++], q.position[0], q.position[1], q.position[2], size, size, 0.0f,
                           pooled::PackArgb(c[0], c[1], c[2], c[3]));
    }
    quadCount = quads;
    // A new cycle needs both a dead pool and the end of the restart period. With the defaults the
    // last flakes are gone by frame 86, and the restart waits until 47 + 40 + 25 = 112.
    if (dead == int32_t(particles_.size()) && regenerate && g >= P && !particles_.empty()) {
        for (int32_t k = 0; k < int32_t(particles_.size()) / p.perBurst; ++k) Generate(k, k);
        // Adding the period instead of taking x keeps the cycles evenly spaced: a call at 112.5
        // leaves the new cycle already half a frame old.
        cycleBase += P;
        living = int32_t(particles_.size());
    }
    m3d::Mat4 m;
    if (matrix) std::memcpy(m.Data(), matrix, sizeof(float) * 16);
    // Scale comes first and translation last, so the effect's position is not itself scaled or
    // turned. The rotation is passed as y, x, z because the function takes yaw, pitch, roll.
    world = m3d::Scaling(scale[0], scale[1], scale[2]) *
            m3d::RotationYawPitchRoll(rotation[1], rotation[0], rotation[2]) * m *
            m3d::Translation(position[0], position[1], position[2]);
    return living;
}

// --- the sword rays ------------------------------------------------------------------------

void SwordRayEffectScene::Setup(const SwordRayParams& p, const float pos[3], INextTex* tex) {
    params = p;
    regenerate = 1;
    params.perBurst = std::clamp(params.perBurst, 1, pooled::kMaxQuads);
    float bursts = 1.0f;
    if (!(params.interval > 0.0f)) {
        // One wave and no more.
        params.interval = 1.0f;
        regenerate = 0;
    } else {
        // Enough bursts to cover the longest life, plus spare ones. Interval 96 with lifeMax 96
        // gives 1 + 1 = 2 bursts; interval 100 gives 1.96, cut to 1.
        bursts = std::trunc(params.lifeMax / params.interval + std::max(1.0f, 1.0f / params.interval));
    }
    const int32_t n = pooled::CapPool(bursts * params.perBurst, params.perBurst, "SwordRayEffectScene");
    std::memcpy(position, pos, sizeof position);
    StartPool(tex, n, params.perBurst, [this](int32_t slot, int32_t burst) { Generate(slot, burst); });
}

// Each field of the ray is written again here, so a reused slot needs no clearing first.
void SwordRayEffectScene::Generate(int32_t slot, int32_t burst) {
    const SwordRayParams& p = params;
    for (int32_t j = 0; j < p.perBurst; ++j) {
        Particle& q = particles_[size_t(slot * p.perBurst + j)];
        q.start = Rand() * p.startJitter + float(burst) * p.interval;
        q.life = NextMath::SaturatingTrunc(Rand() * (p.lifeMax - p.lifeMin) + p.lifeMin);
        // One draw sets both width and height, so a wide ray is also a tall one: 0.5 with widthMax
        // 40 gives 22.5 by 0.3125, shrinking to 5 by 0.125 over its life.
        const float r = Rand();
        q.widthStart = Lerp(p.widthMax / 8.0f, p.widthMax, r);
        q.heightStart = r * 0.375f + 0.125f;
        q.widthEnd = p.widthMax / 8.0f;
        q.heightEnd = 0.125f;
        q.position[0] = Lerp(-p.spreadX * 0.5f, p.spreadX * 0.5f, Rand());
        q.position[1] = q.position[2] = 0.0f;
        q.speed = p.speed;
    }
}

int32_t SwordRayEffectScene::Update(float x) {
    const SwordRayParams& p = params;
    const int32_t per = p.perBurst;
    int32_t quads = 0;
    BillboardQuad* out = Quads();
    // Ages, moves and draws one ray, and answers whether it still lives.
    const auto step = [&](Particle& q) {
        const float age = x - q.start;
        if (!(age < float(q.life))) {
            q.life = -1;
            return false;
        }
        const float t = q.life > 0 ? age / float(q.life) : 1.0f;
        // The ray moves before it slows: 0.7, then 0.63, and so on. With a decay of 0.9 the whole
        // way approaches 0.7 / 0.1 = 7 units.
        q.position[0] += q.speed;
        q.speed *= p.speedDecay;
        float c[4];
        Colour(p.colourA, p.colourB, t, c);
        BillboardQuad::Set(&out[quads++], q.position[0], q.position[1], q.position[2],
                           Lerp(q.widthStart, q.widthEnd, t), Lerp(q.heightStart, q.heightEnd, t), 0.0f,
                           pooled::PackArgb(c[0], c[1], c[2], c[3]));
        return true;
    };
    // A regenerated burst is added to living at once, so the count handed back includes rays that
    // have not been drawn yet.
    StepBursts<&Particle::life>(x, per, step, [this, per](int32_t slot, int32_t burst) {
        Generate(slot, burst);
        living += per;
    });
    quadCount = quads;
    world = m3d::Scaling(scale[0], scale[1], scale[2]) *
            m3d::RotationYawPitchRoll(rotation[1], rotation[0], rotation[2]) *
            m3d::Translation(position[0], position[1], position[2]);
    return living;
}

// --- the effects --------------------------------------------------------------------------

namespace {

// Must run before the scene's Update, which builds its world matrix from these fields. A facing of
// 0 adds a half turn about z to the scene's copy, leaving the effect's own rotation as it was.
template <class Scene>
void PlaceScene(EffectTaskBase& e, Scene& s, const float* pos, const float* rot, const float* scl) {
    const float* c1 = e.GetColor1();
    const float* c0 = e.GetColor0B();
    for (int i = 0; i < 4; ++i) s.add[i] = c1[i], s.mul[i] = c0[i];
    std::memcpy(s.position, pos, sizeof s.position);
    std::memcpy(s.rotation, rot, sizeof s.rotation);
    if (e.GetFacing() == 0) s.rotation[2] += kPi;
    std::memcpy(s.scale, scl, sizeof s.scale);
}

}  // namespace

SpiralParticleEffect::SpiralParticleEffect(INextTaskManager* m, CNextScene* s, uint32_t p) : PooledEffect(m, s, p) {
    // Ending means stopping the emission and letting the flakes die.
    SetFadeOut(10000);
}

// Answers null when memory runs out, as the nothrow new does not throw.
EffectTask* SpiralParticleEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) SpiralParticleEffect(m, s, p);
}

EffectTask* DNTrowSpiralFireEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) DNTrowSpiralFireEffect(m, s, p);
}

void SpiralParticleEffect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0), p1 = Param(w, count, 1), p2 = Param(w, count, 2), p3 = Param(w, count, 3);
    textureIndex = NextMath::SaturatingTrunc(p0);
    // An interval of 0 is let through on purpose of the single cycle that Setup makes of it;
    // negative values and NaN keep the default.
    if (p1 >= 0.0f) params.interval = p1;
    // A count of exactly 1 keeps the default too, as the test asks for more than 1.
    if (p2 > 1.0f) params.perBurst = std::min(NextMath::SaturatingTrunc(p2), pooled::kMaxQuads);
    if (std::isfinite(p3)) params.startAngle = p3 * kPi / 180.0f;
}

void DNTrowSpiralFireEffect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0), p1 = Param(w, count, 1), p2 = Param(w, count, 2), p3 = Param(w, count, 3);
    if (p0 > 1.0f) params.perBurst = std::min(NextMath::SaturatingTrunc(p0), pooled::kMaxQuads);
    // Speeds up the emission without changing the helix's shape: a factor of 2 halves the interval
    // and the cycle to 23.5 frames, and 30 degrees a frame over those still makes the 705 degrees
    // of 15 over 47. The burst count stays 47.
    if (p1 > 0.0f && std::isfinite(p1)) {
        params.interval /= p1;
        params.riseSpeed *= p1;
        params.turnStart *= p1;
        params.turnEnd *= p1;
    }
    if (p2 > 0.0f && std::isfinite(p2)) {
        params.lifeMin *= p2;
        params.lifeMax *= p2;
    }
    if (std::isfinite(p3)) params.startAngle = p3 * kPi / 180.0f;
}

// Runs from OnApplied before Setup copies the params. At scale x of 1 the turn rates double, from
// 15 to 30 degrees a frame.
void DNTrowSpiralFireEffect::Rescale() {
    params.radiusEnd = params.radiusStart * 0.8f;
    // A scale y of 0 would make the interval endless: it is left.
    if (scale_[1] > 0.0f) params.interval /= scale_[1];
    params.turnStart *= 2.0f * scale_[0];
    params.turnEnd *= 2.0f * scale_[0];
}

void SpiralParticleEffect::OnApplied(const EffectEvent&) {
    // The event's colours become the particle gradient and must be read before the calls below
    // overwrite color1.
    std::memcpy(params.colourA, GetColor0(), sizeof params.colourA);
    std::memcpy(params.colourB, GetColor1(), sizeof params.colourB);
    Rescale();
    // Scale z serves as a size factor for the start of the helix, not as a stretch, so it is used
    // up here and then replaced by scale y.
    params.sizeScaleStart *= scale_[2];
    scale_[2] = scale_[1];
    scene_.Setup(params, position, Texture(textureIndex));
    scene_.blend = 1;
    InsertScene(scene_);
    // From here on these are the scene's multiply and add colours, which PlaceScene copies: times
    // one, plus black, leaves the gradient as it is.
    SetColor0B(1.0f, 1.0f, 1.0f, 1.0f);
    SetColor1(0.0f, 0.0f, 0.0f, 1.0f);
}

// Does not stop the effect: the scene's next Update finishes the waiting flakes, those already out
// live on, and UpdateSprite stops once none is left.
void SpiralParticleEffect::RequestEnd() { scene_.regenerate = 0; }

void SpiralParticleEffect::StepEffect() {
    if (IsFadingOut()) scene_.regenerate = 0;
}

void SpiralParticleEffect::UpdateSprite(int32_t paused) {
    if (paused) return;
    scene_.SetEnabled(IsVisible());
    PlaceScene(*this, scene_, position, rotation, scale_);
    // The pool runs whether or not it is seen, so a hidden spiral still ends.
    const int32_t living = scene_.Update(float(GetElapsed()), GetMatrix());
    // The count alone cannot decide, since a repeating spiral also has none living between its
    // last flake and the restart.
    if (living == 0 && !scene_.regenerate) Stop();
}

EffectTask* SwordRayParticleEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) SwordRayParticleEffect(m, s, p);
}

void SwordRayParticleEffect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0), p1 = Param(w, count, 1), p2 = Param(w, count, 2), p3 = Param(w, count, 3);
    textureIndex = NextMath::SaturatingTrunc(p0);
    // The word is the pause after the longest ray life, not the whole interval: 4 gives 96 + 4 =
    // 100. Zero, a negative value or NaN gives 0, which Setup turns into a single wave.
    params.interval = p1 > 0.0f ? params.lifeMax + p1 : 0.0f;
    if (p2 >= 1.0f) params.perBurst = std::min(NextMath::SaturatingTrunc(p2), pooled::kMaxQuads);
    if (p3 > 0.0f && std::isfinite(p3)) params.widthMax = p3;
}

void SwordRayParticleEffect::OnApplied(const EffectEvent&) {
    // As with the spiral, the gradient is taken before color1 is reset to black.
    std::memcpy(params.colourA, GetColor0(), sizeof params.colourA);
    std::memcpy(params.colourB, GetColor1(), sizeof params.colourB);
    scene_.Setup(params, position, Texture(textureIndex));
    scene_.blend = 1;
    InsertScene(scene_);
    SetColor0B(1.0f, 1.0f, 1.0f, 1.0f);
    SetColor1(0.0f, 0.0f, 0.0f, 1.0f);
}

void SwordRayParticleEffect::UpdateSprite(int32_t paused) {
    if (paused) return;
    scene_.SetEnabled(IsVisible());
    PlaceScene(*this, scene_, position, rotation, scale_);
    const int32_t living = scene_.Update(float(GetElapsed()));
    // While regenerate is set, a count of 0 does not end the effect here.
    if (living == 0 && !scene_.regenerate) Stop();
}
