/*
 * Runs two kinds of burst particles, soft glints and blinking sparkles, each with a scene that
 * owns the pool and an effect that drives it. SetParams fills the parameters, OnApplied works the
 * effect's scale into them, and Setup then sizes and fills the pool. Each unpaused UpdateSprite
 * hands the emitter's state to the scene's Update, which steps the bursts and writes one quad for
 * each particle that has started and not ended. Clearing the scene's regenerate flag winds an
 * effect down: it stops once no particle is living.
 */
#include "effects/pooled/SparkleDrops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/NextMath.h"

using pooled::Param;
using pooled::Rand;

namespace {

constexpr float kPi = 3.14159265358979f;

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Hue channel of the rainbow: 1 around 120 degrees, fading over 60.
float Hue(float a) {
    // fmod keeps the sign of its argument, so a negative angle is lifted into 0..360 afterwards.
    float m = std::fmod(a, 360.0f);
    if (m < 0.0f) m += 360.0f;
    // Full from 60 to 180 degrees and zero from 240 round to 360: an angle of 30 is 90 away from
    // 120 and gives 2 - 1.5 = 0.5.
    return std::clamp(2.0f - std::fabs(m - 120.0f) / 60.0f, 0.0f, 1.0f);
}

void SceneColours(EffectScene& s, EffectTaskBase& e) {
    const float* c1 = e.GetColor1();
    const float* c0 = e.GetColor0B();
    const float dim = e.GetPausedFade();
    for (int i = 0; i < 4; ++i) {
        s.add[i] = c1[i];
        // The paused fade dims all four multiply components, not just alpha; the add colour is
        // left as it is.
        s.mul[i] = c0[i] * dim;
    }
}

}  // namespace

// --- soft glints --------------------------------------------------------------------------

void SoftSparkleDropEffectScene::Setup(const SoftSparkleParams& p, const float position[3], INextTex* tex) {
    params = p;
    regenerate = 1;
    // An interval that is not above zero means a single filling: ended bursts are not refilled,
    // and the interval of 1 just keeps the arithmetic below valid.
    if (!(params.burstInterval > 0.0f)) {
        params.burstInterval = 1.0f;
        regenerate = 0;
    }
    params.perBurst = std::clamp(params.perBurst, 1, pooled::kMaxQuads);
    // A glint lasts life * period frames, so short lives are raised toward 24 frames, room for a
    // 12-frame fade at each end. The quotient is truncated: a periodMin of 5 gives a lifeMin of 4.
    if (params.periodMin > 0.0f && float(params.lifeMin) * params.periodMin < 24.0f) {
        params.lifeMin = NextMath::SaturatingTrunc(24.0f / params.periodMin);
        params.lifeMax = std::max(params.lifeMax, params.lifeMin);
    }
    params.lifeMin = std::max(params.lifeMin, 1);
    params.lifeMax = std::max(params.lifeMax, params.lifeMin);
    // In float, as the pool's file-given sizes always were.
    const float bursts = std::trunc((params.startJitter + float(params.lifeMax) * params.periodMax) /
                                        params.burstInterval +
                                    1.0f);
    const int32_t n = pooled::CapPool(bursts * params.perBurst, params.perBurst, "SoftSparkleDropEffectScene");
    std::memcpy(centre, position, sizeof centre);
    // Generate reads params and runs for every slot inside StartPool, so all the clamping has to
    // be done by here.
    StartPool(tex, n, params.perBurst, [this](int32_t slot, int32_t burst) { Generate(slot, burst); });
}

void SoftSparkleDropEffectScene::Generate(int32_t slot, int32_t burst) {
    const SoftSparkleParams& p = params;
    for (int32_t j = 0; j < p.perBurst; ++j) {
        Particle& q = particles_[size_t(slot * p.perBurst + j)];
        // The burst number keeps counting up across refills, so a reused slot gets a later start.
        // The order of the Rand calls decides which draw each field gets; moving one changes every
        // value after it.
        q.start = Rand() * p.startJitter + float(burst) * p.burstInterval;
        // The + 1 with truncation makes lifeMax reachable: for 2..4, a draw of 0.99 gives 0.99 * 3
        // + 2 = 4.97, so 4.
        q.life = NextMath::SaturatingTrunc(Rand() * float(p.lifeMax + 1 - p.lifeMin) + float(p.lifeMin));
        q.size = Rand() * (p.sizeMax - p.sizeMin) + p.sizeMin;
        q.amplitude = q.size * 0.25f;
        q.period = Rand() * (p.periodMax - p.periodMin) + p.periodMin;
        for (int a = 0; a < 3; ++a) q.position[a] = (Rand() - 0.5f) * p.boxSize[a];
        q.velocity[0] = 0.0f, q.velocity[1] = -0.1f, q.velocity[2] = 0.0f;
        // Zero colour leaves red, green and blue at 0 in every quad; Update varies just the alpha.
        q.colour = 0;
        q.placed = 0;
    }
}

// Quads are packed without gaps, so a quad's index is not its particle's index. The returned count
// also includes particles still waiting for their start and can exceed quadCount.
int32_t SoftSparkleDropEffectScene::Update(float x, const EmitterState& em) {
    int32_t quads = 0;
    const m3d::Mat4 turn = m3d::RotationYawPitchRoll(em.rotation[1], em.rotation[0], em.rotation[2]);
    BillboardQuad* out = Quads();
    const auto step = [&](Particle& q) {
        // The box offset and velocity are turned and moved to the emitter once, on the particle's
        // first step; later emitter movement does not drag it along. Generate clears placed so
        // that a refilled slot goes through this again.
        if (!q.placed) {
            q.placed = 1;
            const m3d::Vec3 p = m3d::TransformCoord(m3d::Vec3(q.position[0], q.position[1], q.position[2]), turn);
            const m3d::Vec3 v = m3d::TransformNormal(m3d::Vec3(q.velocity[0], q.velocity[1], q.velocity[2]), turn);
            q.position[0] = p.x + em.position[0], q.position[1] = p.y + em.position[1],
            q.position[2] = p.z + em.position[2];
            q.velocity[0] = v.x, q.velocity[1] = v.y, q.velocity[2] = v.z;
        }
        const float age = x - q.start;
        const float life = float(q.life) * q.period;
        // The negative life is the mark StepBursts relies on to count the particle as ended from
        // now on. A period of zero or less also ends here, before the division by it below.
        if (!(age < life)) {
            q.life = -1;
            return false;
        }
        // Velocity is subtracted, so the stored y of -0.1 moves an unturned glint up by 0.1 a
        // step.
        for (int a = 0; a < 3; ++a) q.position[a] -= q.velocity[a];
        // The size swings a quarter either way once a period: a glint of size 8 starts at 6 and
        // reaches 10 half a period later.
        float s = q.size - q.amplitude * std::cos(2.0f * kPi * age / q.period);
        float alpha = 1.0f;
        // Twelve frames in and twelve out, with the fade-in taking precedence in a short life. For
        // a life of 40, age 34 gives 6 / 12 = 0.5, which halves the size as well as the alpha.
        if (age < 12.0f) alpha = age / 12.0f;
        else if (age >= life - 12.0f) alpha = (life - age) / 12.0f;
        s *= alpha;
        const uint32_t c = q.colour;
        const float r = float((c >> 16) & 255) / 255.0f, g = float((c >> 8) & 255) / 255.0f,
                    b = float(c & 255) / 255.0f;
        BillboardQuad::Set(&out[quads++], q.position[0], q.position[1], q.position[2], scale[0] * s, scale[1] * s,
                           0.0f, pooled::PackArgb(r, g, b, alpha));
        return true;
    };
    StepBursts<&Particle::life>(x, params.perBurst, step, [this](int32_t slot, int32_t burst) { Generate(slot, burst); });
    quadCount = quads;
    return living;
}

// --- sparkles -----------------------------------------------------------------------------

void SparkleDropEffectScene::Setup(const SparkleParams& p, const float position[3], INextTex* tex) {
    params = p;
    regenerate = 1;
    // Unlike the soft glints, a missing interval becomes 1 here and the pool still regenerates.
    if (!(params.burstInterval > 0.0f)) params.burstInterval = 1.0f;
    params.perBurst = std::clamp(params.perBurst, 1, pooled::kMaxQuads);
    params.blinksMin = std::max(params.blinksMin, 1);
    params.blinksMax = std::max(params.blinksMax, params.blinksMin);
    // Each blink may lengthen a sparkle by up to 3 frames, hence the extra term. A durationMax of
    // 40, no jitter, 4 blinks and an interval of 4 give 52 / 4 + 1 = 14 bursts.
    const float bursts = std::trunc(
        (float(params.durationMax) + params.startJitter + 3.0f * float(params.blinksMax)) / params.burstInterval + 1.0f);
    const int32_t n = pooled::CapPool(bursts * params.perBurst, params.perBurst, "SparkleDropEffectScene");
    std::memcpy(centre, position, sizeof centre);
    StartPool(tex, n, params.perBurst, [this](int32_t slot, int32_t burst) { Generate(slot, burst); });
}

void SparkleDropEffectScene::Generate(int32_t slot, int32_t burst) {
    const SparkleParams& p = params;
    for (int32_t j = 0; j < p.perBurst; ++j) {
        Particle& q = particles_[size_t(slot * p.perBurst + j)];
        // Clears what the slot's last sparkle left behind, above all placed, so the new one is
        // laid at the emitter afresh.
        q = Particle{};
        q.start = Rand() * p.startJitter + float(burst) * p.burstInterval;
        const int32_t b = NextMath::SaturatingTrunc(Rand() * float(p.blinksMax + 1 - p.blinksMin) + float(p.blinksMin));
        q.blinks = std::max(b, 1);
        // Every blink after the first adds 3 frames: 4 blinks on a drawn base of 30 last 39.
        q.duration = 3 * q.blinks - 3 +
                     NextMath::SaturatingTrunc(Rand() * float(p.durationMax - p.durationMin) + float(p.durationMin));
        q.sizeMin = 0.5f;
        q.sizeMax = Rand() * 3.0f + 3.0f;
        q.offset[0] = Lerp(p.boxMinX, p.boxMaxX, Rand());
        q.offset[1] = Lerp(p.boxMinY, p.boxMaxY, Rand());
        q.offset[2] = Lerp(p.boxMinZ, p.boxMaxZ, Rand());
    }
}

int32_t SparkleDropEffectScene::Update(float x, const EmitterState& em) {
    int32_t quads = 0;
    BillboardQuad* out = Quads();
    const SparkleParams& p = params;
    const auto step = [&](Particle& q) {
    if (!q.placed) {
        // Between the last frame and this one, so a fast emitter
        // leaves its sparkles along its path.
        q.placed = 1;
        const float span = x - em.previousFrame;
        // The share of the emitter's last move that was done when the sparkle started. With
        // updates at frames 10 and 11, a start of 10.25 lays it a quarter of the way along; a
        // start before frame 10 is clamped to the old position.
        const float e = span != 0.0f ? std::clamp((q.start - em.previousFrame) / span, 0.0f, 1.0f) : 1.0f;
        // The scale is worked in once, at placing, so a later change of scale does not touch
        // sparkles already out.
        q.sizeMin *= scale[0], q.sizeMax *= scale[0];
        for (int a = 0; a < 3; ++a) {
            q.offset[a] *= scale[a];
            q.position[a] = Lerp(em.previous[a], em.position[a], e) + q.offset[a];
            // The sparkle drifts on with a fortieth of the emitter's last move: a move of 8 gives
            // 0.2 a step.
            q.velocity[a] = (em.position[a] - em.previous[a]) / 40.0f;
        }
    }
    const float age = x - q.start;
    const float L = float(std::max(q.duration, 1));
    // As with life in the soft glints, a negative duration marks the sparkle as ended for
    // StepBursts.
    if (!(age < float(q.duration))) {
        q.duration = -1;
        return false;
    }
    const float b = float(q.blinks);
    const float t = age / L - 0.5f / b;
    // The phase runs from -pi/2, so k starts at 0 and peaks at 1 once a blink. A sparkle of 40
    // frames with 4 blinks has half = 5 and peaks at ages 5, 15, 25 and 35.
    const float theta = b * kPi * t;
    float k = 1.0f - std::fabs(std::sin(theta));
    const float half = L / (2.0f * b);
    float m, alphaFactor;
    // m carries the colour from A to B over the first flash: 0 to 0.5 while it rises, 0.5 to 1
    // while it falls, and 1 from then on. Both formulas give 0.5 at the peak, so the colour does
    // not jump.
    if (theta < 0.0f) {
        m = k * 0.5f;
        alphaFactor = std::max(0.5f, k);
    } else {
        // From the first peak to the end this falls evenly from 1 to 0, whatever the later blinks
        // do.
        alphaFactor = 1.0f - (age - half) / (L - half);
        if (theta < kPi * 0.5f) {
            m = 1.0f - k * 0.5f;
        } else {
            m = 1.0f;
            // Later blinks shrink. In the 40-frame example t is 0.25 at the second peak, which
            // scales it by 0.5625, and 0.75 at the last, which leaves 0.0625. k is 0 where this
            // branch takes over, so the size has no step.
            k = (t - 1.0f) * (t - 1.0f) * k;
        }
    }
    for (int a = 0; a < 3; ++a) q.position[a] += q.velocity[a];
    float r, g, bl;
    if (p.rainbow) {
        const float h = Lerp(p.hueStart, p.hueEnd, m) + 360.0f;
        // The channels are the same curve shifted by 120 degrees: hue 0 gives pure red, 120 pure
        // green.
        r = Hue(h + 120.0f), g = Hue(h), bl = Hue(h - 120.0f);
    } else {
        r = Lerp(p.colourA[0], p.colourB[0], m);
        g = Lerp(p.colourA[1], p.colourB[1], m);
        bl = Lerp(p.colourA[2], p.colourB[2], m);
    }
    const float alpha = Lerp(p.colourA[3], p.colourB[3], alphaFactor);
    const float size = Lerp(q.sizeMin, q.sizeMax, k);
    BillboardQuad::Set(&out[quads++], q.position[0], q.position[1], q.position[2], size, size, 0.0f,
                       pooled::PackArgb(r, g, bl, alpha));
        return true;
    };
    StepBursts<&Particle::duration>(x, p.perBurst, step, [this](int32_t slot, int32_t burst) { Generate(slot, burst); });
    quadCount = quads;
    return living;
}

// --- the effects --------------------------------------------------------------------------

EffectTask* SoftSparkleDropEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) SoftSparkleDropEffect(m, s, p);
}

void SoftSparkleDropEffect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0), p1 = Param(w, count, 1), p2 = Param(w, count, 2), p3 = Param(w, count, 3);
    textureIndex = NextMath::SaturatingTrunc(p0);
    if (p1 > 0.0f) params.burstInterval = p1;
    if (p2 > 1.0f) params.perBurst = std::min(NextMath::SaturatingTrunc(p2), pooled::kMaxQuads);
    // Unlike the words above, a missing fourth word arrives as 0 and sets the jitter to 0 instead
    // of keeping its default.
    if (std::isfinite(p3)) params.startJitter = p3;
}

void SoftSparkleDropEffect::OnApplied(const EffectEvent& e) {
    // The event's scale serves as the size of the spawn box. It is reset to 1 afterwards, or it
    // would size the glints too.
    for (int a = 0; a < 3; ++a) params.boxSize[a] = scale_[a];
    SetScale(1.0f, 1.0f, 1.0f);
    scene_.Setup(params, position, Texture(textureIndex));
    scene_.blend = 1;
    scene_.zEnable = 1;
    scene_.zWrite = 1;
    std::memcpy(emitter_.previous, position, sizeof emitter_.previous);
    InsertScene(scene_, e.screenView != 0);
}

// Started glints play out; those still waiting are ended by the next step.
void SoftSparkleDropEffect::RequestEnd() { scene_.regenerate = 0; }

void SoftSparkleDropEffect::UpdateSprite(int32_t paused) {
    SceneColours(scene_, *this);
    if (paused) return;
    scene_.SetEnabled(IsVisible());
    for (int a = 0; a < 3; ++a) scene_.scale[a] = scale_[a];
    std::memcpy(emitter_.position, position, sizeof emitter_.position);
    std::memcpy(emitter_.rotation, rotation, sizeof emitter_.rotation);
    const int32_t living = scene_.Update(float(GetElapsed()), emitter_);
    std::memcpy(emitter_.previous, position, sizeof emitter_.previous);
    emitter_.previousFrame = float(GetElapsed());
    if (living == 0 && !scene_.regenerate) Stop();
}

EffectTask* SparkleDropEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) SparkleDropEffect(m, s, p);
}

EffectTask* SparkleDrop2Effect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) SparkleDrop2Effect(m, s, p);
}

void SparkleDropEffect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0), p1 = Param(w, count, 1), p2 = Param(w, count, 2), p3 = Param(w, count, 3);
    textureIndex = NextMath::SaturatingTrunc(p0);
    if (p1 > 0.0f) params.burstInterval = p1;
    if (p2 > 1.0f) params.perBurst = std::min(NextMath::SaturatingTrunc(p2), pooled::kMaxQuads);
    // The rainbow is the default: a zero or missing fourth word turns it on.
    params.rainbow = p3 == 0.0f ? 1 : 0;
}

void SparkleDrop2Effect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0);
    // Word 0 stretches the sparkle: 2 doubles the durations and the blink counts. It multiplies
    // the current values, so a second call compounds. The base class would read this word as a
    // texture index, hence the zero passed on in its place.
    if (p0 > 1.1920929e-7f && p0 < 1.0e6f) {
        params.durationMin = NextMath::SaturatingTrunc(float(params.durationMin) * p0);
        params.durationMax = NextMath::SaturatingTrunc(float(params.durationMax) * p0);
        params.blinksMin = std::max(1, NextMath::SaturatingTrunc(float(params.blinksMin) * p0));
        params.blinksMax = std::max(params.blinksMin + 2, NextMath::SaturatingTrunc(float(params.blinksMax) * p0));
    }
    float rest[4] = {0.0f, Param(w, count, 1), Param(w, count, 2), Param(w, count, 3)};
    SparkleDropEffect::SetParams(rest, 4);
    textureIndex = 0;
}

void SparkleDropEffect::OnApplied(const EffectEvent& e) {
    float s[3];
    GetScale(&s[0], &s[1], &s[2]);
    // The event's colours become the sparkles' own blend, so they must be copied before the
    // effect's colours are set to neutral below; otherwise they would tint the scene a second
    // time.
    std::memcpy(params.colourA, GetColor0(), sizeof params.colourA);
    std::memcpy(params.colourB, GetColor1(), sizeof params.colourB);
    params.boxMinX *= s[0], params.boxMaxX *= s[0];
    params.boxMinY *= s[1], params.boxMaxY *= s[1];
    params.boxMinZ *= s[2], params.boxMaxZ *= s[2];
    scene_.Setup(params, position, Texture(textureIndex));
    scene_.blend = 1;
    scene_.zEnable = 1;
    scene_.zWrite = 0;
    std::memcpy(emitter_.previous, position, sizeof emitter_.previous);
    SetColor1(0.0f, 0.0f, 0.0f, 1.0f);
    SetColor0B(1.0f, 1.0f, 1.0f, 1.0f);
    // From here on the scale carries StepEffect's envelope; the event's scale already lives on in
    // the box limits.
    SetScale(1.0f, 1.0f, 1.0f);
    InsertScene(scene_, e.screenView != 0);
    // StepEffect runs the envelope from these copies, so they are taken before ClearLength.
    fadeInFrames = std::max(0, fadeIn_);
    holdFrames = length_;
    fadeOutFrames = std::max(0, fadeOut_);
    ClearLength();
}

// Moves the start of the fade-out to the present frame: at frame 50 with a fade-in of 10 the hold
// becomes 40. During the fade-in the hold is 0, so the fade-in finishes first.
void SparkleDropEffect::RequestEnd() { holdFrames = std::max(0, GetElapsed() - fadeInFrames); }

void SparkleDropEffect::Notify(int32_t type, float v) {
    if (type == 0) scene_.zWrite = v != 0.0f ? 1 : 0;
}

void SparkleDropEffect::SendMessage(const EffectMessage& m) { Notify(m.type, std::bit_cast<float>(m.args[0])); }

void SparkleDropEffect::StepEffect() {
    const int32_t a = GetElapsed();
    float d = 1.0f;
    if (a < fadeInFrames) {
        // A negative hold never reaches the fade-out. With 10 frames in, 40 held and 20 out, d is
        // 0.5 at frame 5 and again at 60; at 70 regeneration stops. Fades of zero length skip
        // their branch, so neither division meets a zero.
        d = float(a) / float(fadeInFrames);
    } else if (holdFrames >= 0 && a >= fadeInFrames + holdFrames) {
        if (a < fadeInFrames + holdFrames + fadeOutFrames) {
            d = 1.0f - float(a - fadeInFrames - holdFrames) / float(fadeOutFrames);
        } else {
            scene_.regenerate = 0;
            d = 0.0f;
        }
    }
    envelope_ = d;
    SetScale(d, d, d);
}

void SparkleDropEffect::UpdateSprite(int32_t paused) {
    SceneColours(scene_, *this);
    if (paused) return;
    scene_.SetEnabled(IsVisible());
    for (int a = 0; a < 3; ++a) scene_.scale[a] = scale_[a] * scaleFactor[a];
    std::memcpy(emitter_.position, position, sizeof emitter_.position);
    std::memcpy(emitter_.rotation, rotation, sizeof emitter_.rotation);
    const int32_t living = scene_.Update(float(GetElapsed()), emitter_);
    // Stored after Update, which needs the former position and frame to spread new sparkles along
    // the path.
    std::memcpy(emitter_.previous, position, sizeof emitter_.previous);
    emitter_.previousFrame = float(GetElapsed());
    if (living == 0 && !scene_.regenerate) Stop();
}
