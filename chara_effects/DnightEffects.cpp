/*
 * Runs a spiral particle effect made of eight scenes, and handles fades and end requests for
 * several boss and special-move effects. For the spiral, SetParams picks a table row, OnApplied
 * turns it into parameters and starts the scenes, and UpdateSprite drives them by elapsed frames
 * until all are finished, so SetParams has to come before OnApplied. A scene recycles a fixed pool
 * of particles in sets, and its stop flag lets the living ones run out. The boss sword instead
 * queues show and hide commands, which its step method takes up once the running fade is over.
 */
#include "chara_effects/DnightEffects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "effects/EffectFactory.h"
#include "engine/NextMath.h"

using pooled::Param;

namespace {

constexpr float kPi = 3.14159265358979f;

// The parameter block keeps floats and integers in the same 32-bit words, so a float is stored by
// its bits; a plain assignment would convert the value instead.
void SetF(SpiralFireParams& p, int i, float f) { p.words[i] = std::bit_cast<uint32_t>(f); }

}  // namespace

// size serves as particle life and also as the pause between cycles, in frames. Row 0 sweeps 30
// frames at 5 degrees, 150 degrees in all, then rests 16, a period of 46; row 1 sweeps 12 * 8.75 =
// 105 degrees and rests 12.
const DnightBackCollectFireRow kDnightBackCollectFireTable[2] = {{0, 16.0f, 30.0f, 5.0f}, {1, 12.0f, 12.0f, 8.75f}};

// Counts entries by their end flags; the last step closes a run even without one. With End on
// steps 1 and 4 of five, entry 1 gives steps 2 to 4, count 3. A null instance or an entry past the
// last run gives count 0, which callers must test before using steps.
AnimeRun FindAnimeRun(const EffectSpriteInstance* instance, int32_t entry) {
    AnimeRun run;
    const int32_t n = instance ? instance->GetStepCount() : 0;
    int32_t first = 0, index = 0;
    for (int32_t i = 0; i < n; ++i) {
        const EffectStep* s = instance->GetStep(i);
        if ((s->flags & EffectStepFlag::End) || i == n - 1) {
            if (index == entry) {
                run.steps = instance->GetStep(first);
                run.count = i - first + 1;
                return run;
            }
            ++index;
            first = i + 1;
        }
    }
    return run;
}

// --- the gathering fire scene -------------------------------------------------------------

int32_t CollectSpiralFireScene::SetsPerCycle() const {
    const float f = params.F(27) / params.F(25);
    // Update divides by this result, hence the minimum of 1. A cycle of 30 with an interval of 4
    // gives 7.5, cut to 7 sets.
    return std::max(1, std::isfinite(f) ? NextMath::SaturatingTrunc(f) : 1);
}

void CollectSpiralFireScene::Start(const SpiralFireParams& p, const float pos[3], INextTex* tex) {
    params = p;
    // The negated test catches NaN as well as zero and negative intervals, since the interval is a
    // divisor below.
    if (!(params.F(25) > 0.0f)) SetF(params, 25, 1.0f);
    const int32_t per = std::clamp(params.I(26), 1, pooled::kMaxQuads);
    params.words[26] = uint32_t(per);
    // Enough sets to span the longest life: life 16 at interval 1 gives 17, so with no birth
    // jitter set 0 is dead at frame 16 and its records are free for set 17.
    const float sets = std::trunc(params.F(5) / params.F(25) + 1.0f);
    const int32_t n = pooled::CapPool(sets * per, per, "CollectSpiralFireScene");
    // The new reference is taken before the old resources go, so restarting with the same texture
    // cannot drop its last reference in between.
    if (tex) tex->AddRef();
    ReleaseResources();
    texture = tex;
    particles_.assign(size_t(n), Particle{});
    AllocQuads(n);
    quadCount = 0;
    for (int32_t i = 0; i < n; ++i) InitParticle(particles_[size_t(i)], i / per);
    nextSet = n / per;
    setsStarted = nextSet;
    stop = 0;
    std::memcpy(emitter, pos, sizeof emitter);
}

void CollectSpiralFireScene::InitParticle(Particle& q, int32_t set) {
    const SpiralFireParams& p = params;
    const float r1 = pooled::Rand(), r2 = pooled::Rand(), r3 = pooled::Rand(), r4 = pooled::Rand(),
                r5 = pooled::Rand(), r6 = pooled::Rand();
    (void)pooled::Rand();  // the spin's draw, kept so the counter advances the same
    // The reset also clears the animation frame, counter and offset, so a recycled record carries
    // nothing over from its last life.
    q = Particle{};
    q.startSize = p.F(0) + r1 * (p.F(1) - p.F(0));
    q.endSize = p.F(2) + r2 * (p.F(3) - p.F(2));
    q.life = NextMath::SaturatingTrunc(p.F(4) + r3 * (p.F(5) - p.F(4)));
    q.rotation = p.F(6) + r4 * (p.F(7) - p.F(6));
    q.shift = p.F(8) + r5 * (p.F(9) - p.F(8));
    // Birth is on the same time scale as Update's x: set 3 at interval 2 is born at 6 plus up to
    // F(10) of jitter. Pauses between cycles are added by Update.
    q.birth = r6 * p.F(10) + float(set) * p.F(25);
    q.spin = 0.0f;
}

void CollectSpiralFireScene::StepParticle(Particle& q, int32_t age, BillboardQuad& quad, const AnimeRun& anime,
                                          float tw, float th) {
    const SpiralFireParams& p = params;
    // Update retires a particle once age reaches life, so the end values are approached but not
    // drawn: with life 16 the last e is 15 / 16.
    const float e = q.life > 0 ? float(age) / float(q.life) : 1.0f;
    const float size = q.startSize + (q.endSize - q.startSize) * e;
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = p.F(11 + i) + (p.F(15 + i) - p.F(11 + i)) * e;
    BillboardQuad::Set(&quad, q.offset[0], q.offset[1], q.offset[2], size, size, 0.0f,
                       pooled::PackArgb(c[0], c[1], c[2], c[3]));
    if (anime.count > 0 && tw > 0.0f && th > 0.0f) {
        // The frame index is kept inside the run; a hold of 0 moves on at once.
        q.frame = std::clamp(q.frame, 0, anime.count - 1);
        const EffectStep& s = anime.steps[q.frame];
        const float u0 = s.u / tw, v0 = s.v / th, u1 = (s.u + s.width) / tw, v1 = (s.v + s.height) / th;
        const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        for (int k = 0; k < 4; ++k) quad.v[k].uv[0] = uv[k][0], quad.v[k].uv[1] = uv[k][1];
        // The step is counted after it has been drawn, so a duration of 3 shows the frame for
        // three updates.
        if (++q.counter >= s.duration) {
            q.counter = 0;
            q.frame = (q.frame + 1) % anime.count;
        }
    }
    q.rotation += q.spin;
    // Set has just rebuilt the corners, so the whole angle is applied each time, not an increment.
    const float a = q.rotation * kPi / 180.0f, cs = std::cos(a), sn = std::sin(a);
    for (BillboardVertex& v : quad.v) {
        const float x = v.corner[0], y = v.corner[1];
        v.corner[0] = x * cs - y * sn;
        v.corner[1] = x * sn + y * cs;
    }
}

void CollectSpiralFireScene::Update(float x, const float matrix[16], const AnimeRun& anime, float tw, float th) {
    const SpiralFireParams& p = params;
    const int32_t per = p.I(26);
    // dead must equal the number of records with negative life after this loop; the refill below
    // relies on it to find free slots.
    int32_t quads = 0, dead = 0;
    BillboardQuad* out = Quads();
    for (Particle& q : particles_) {
        if (q.life < 0) {
            ++dead;
            continue;
        }
        if (x < q.birth) {
            // On stop, unborn particles are dropped at once while those already born live out
            // their time.
            if (stop) {
                q.life = -1;
                ++dead;
            }
            continue;
        }
        const int32_t age = NextMath::SaturatingTrunc(x - q.birth);
        if (age >= q.life) {
            q.life = -1;
            ++dead;
            continue;
        }
        // The place on the spiral is fixed at birth and kept for life. With a period of 46, x = 50
        // gives l = 4, so at 5 degrees per frame the particle sits 20 degrees past the start
        // angle.
        if (age == 0) {
            const float period = p.F(24) + p.F(27);
            const float l = period > 0.0f ? std::fmod(x, period) : 0.0f;
            const float angle = (p.F(22) * l + p.F(19)) * kPi / 180.0f;
            const float cycle = p.F(27);
            const float radius = p.F(20) + (cycle != 0.0f ? (p.F(21) - p.F(20)) * l / cycle : 0.0f);
            q.offset[0] = std::cos(angle) * radius + q.shift;
            q.offset[1] = std::sin(angle) * radius;
            q.offset[2] = 0.0f;
        }
        StepParticle(q, age, out[quads++], anime, tw, th);
    }
    // Dead records come back as new sets while the emitter runs and cycles
    // are left.
    const int32_t perCycle = SetsPerCycle();
    const int32_t cycles = p.I(28);
    size_t cursor = 0;
    // Refills whole sets only. Because dead >= per holds here, the cursor search meets a dead
    // record before the end of the pool.
    while (!stop && dead >= per) {
        const int32_t c = nextSet / perCycle;
        if (cycles != 0 && c >= cycles) break;
        for (int32_t k = 0; k < per; ++k) {
            while (particles_[cursor].life >= 0) ++cursor;
            Particle& q = particles_[cursor];
            InitParticle(q, nextSet);
            // Shifts the set by one pause per completed cycle: at interval 1, cycle 30 and pause
            // 16, set 30 is born at 30 + 16 = 46, where the second period begins.
            q.birth += float(c) * p.F(24);
        }
        dead -= per;
        ++nextSet;
    }
    quadCount = quads;
    // With a limited cycle count the scene stops itself, but not before the last particle is dead;
    // a count of 0 runs until stop is set from outside.
    if (cycles != 0 && nextSet / perCycle >= cycles && dead == int32_t(particles_.size())) stop = 1;
    m3d::Mat4 m;
    if (matrix) std::memcpy(m.Data(), matrix, sizeof(float) * 16);
    world = m3d::Scaling(scale[0], scale[1], scale[2]) *
            m3d::RotationYawPitchRoll(rotation[1], rotation[0], rotation[2]) * m *
            m3d::Translation(position[0], position[1], position[2]);
}

bool CollectSpiralFireScene::IsFinished() const {
    if (!stop) return false;
    for (const Particle& q : particles_)
        if (q.life >= 0) return false;
    return true;
}

// --- the gathering fire -------------------------------------------------------------------

DnightBackCollectFireEffect::DnightBackCollectFireEffect(INextTaskManager* m, CNextScene* s, uint32_t p)
    : PooledEffect(m, s, p) {
    params.SetDefaults();
}

EffectTask* DnightBackCollectFireEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) DnightBackCollectFireEffect(m, s, p);
}

// A zero leaves the variant as it was, and fractions are cut, so 1.9 picks row 1. Anything outside
// the table falls back to row 0, which lets the later lookups index without a check.
void DnightBackCollectFireEffect::SetParams(const float* w, int32_t count) {
    const float p0 = Param(w, count, 0);
    if (p0 != 0.0f) variant = NextMath::SaturatingTrunc(p0);
    // The table has rows 0 and 1 only.
    if (variant < 0 || variant > 1) variant = 0;
}

void DnightBackCollectFireEffect::OnApplied(const EffectEvent&) {
    INextTex* t0 = Texture(0);
    INextTex* t1 = Texture(1);
    const DnightBackCollectFireRow& row = kDnightBackCollectFireTable[variant];
    SetF(params, 4, row.size);
    SetF(params, 5, row.size);
    SetF(params, 24, row.size);
    SetF(params, 22, row.spin);
    SetF(params, 23, row.spin);
    SetF(params, 27, row.cycle);
    for (int i = 0; i < 4; ++i) {
        // The four arms start a quarter turn apart, at -90, 0, 90 and 180 degrees. Start copies
        // params, so changing them afterwards leaves running scenes alone.
        SetF(params, 19, float(i) * 360.0f * 0.25f - 90.0f);
        fire[i].Start(params, position, t0);
        InsertScene(fire[i]);
    }
    // From here params describe the glow. Spin, cycle and pause stay those of the chosen row, so
    // the glow follows the same path as the fire.
    SetF(params, 4, 16.0f);
    SetF(params, 5, 16.0f);
    SetF(params, 2, params.F(0) * 1.25f);
    SetF(params, 3, params.F(1) * 1.5f);
    SetF(params, 7, 0.0f);
    SetF(params, 8, 0.0f);
    SetF(params, 9, 0.0f);
    const float start[4] = {1.0f, 0.5f, 0.0f, 1.0f}, end[4] = {1.0f, 0.125f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) SetF(params, 11 + i, start[i]), SetF(params, 15 + i, end[i]);
    for (int i = 0; i < 4; ++i) {
        SetF(params, 19, float(i) * 360.0f * 0.25f - 90.0f);
        glow[i].Start(params, position, t1);
        InsertScene(glow[i]);
    }
}

// Only raises the stop flags, so repeating it each step of a fade-out is harmless; UpdateSprite
// ends the task when the last particle is gone.
void DnightBackCollectFireEffect::RequestEnd() {
    for (CollectSpiralFireScene& s : fire) s.stop = 1;
    for (CollectSpiralFireScene& s : glow) s.stop = 1;
}

void DnightBackCollectFireEffect::StepEffect() {
    if (IsFadingOut()) RequestEnd();
}

void DnightBackCollectFireEffect::UpdateSprite(int32_t paused) {
    if (paused) return;
    const AnimeRun anime = FindAnimeRun(instance_, kDnightBackCollectFireTable[variant].anime);
    float tw = 0.0f, th = 0.0f;
    // The first step's texture size scales the UVs of the whole run, so its steps are expected to
    // share one texture.
    if (anime.count > 0 && instance_) instance_->GetTextureSize(anime.steps[0].texture, &tw, &th);
    const float sx = MirrorsScale() ? -scale_[0] : scale_[0];
    const float scl[3] = {sx, scale_[1], scale_[2]};
    bool finished = true;
    for (int k = 0; k < 8; ++k) {
        CollectSpiralFireScene& s = k < 4 ? fire[k] : glow[k - 4];
        s.SetEnabled(IsVisible());
        std::memcpy(s.position, position, sizeof s.position);
        std::memcpy(s.rotation, rotation, sizeof s.rotation);
        std::memcpy(s.scale, scl, sizeof s.scale);
        if (k < 4) s.Update(float(GetElapsed()), GetMatrix(), anime, tw, th);
        else s.Update(float(GetElapsed()), GetMatrix(), AnimeRun{}, 0.0f, 0.0f);
        finished = finished && s.IsFinished();
    }
    if (finished) Stop();
}

// --- the boss special move ------------------------------------------------------------------

EffectTask* DnightBossHSPBGEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) DnightBossHSPBGEffect(m, s, p);
}

// The base version is not called, so a request clears these two flags and does not itself end the
// effect.
void DnightBossHSPBGEffect::RequestEnd() {
    SetPauseOnStun(0);
    SetTakesHitStop(0);
}

Effect3DTask* DnightBossHSPFirePillarEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) DnightBossHSPFirePillarEffect(m, s, p);
}

void DnightBossHSPFirePillarEffect::RequestEnd() {
    SetPauseOnStun(0);
    SetTakesHitStop(0);
}

// --- the boss sword ---------------------------------------------------------------------------

Effect3DTask* DnightBossSwordEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) DnightBossSwordEffect(m, s, p);
}

void DnightBossSwordEffect::OnStart() {
    EffectModel* m = GetModel();
    CharaTask* o = GetOwnerTask();
    if (!m || !o) return;
    if (o->side == 0) m->maskMode = 1;
    else if (o->side == 1) m->maskMode = 2;
}

// Nothing changes yet: the command waits for StepEffect, and a newer one overwrites it.
void DnightBossSwordEffect::OnCommand(int32_t kind, float show, float frames) {
    if (kind != 0) return;
    pendingDuration = NextMath::SaturatingTrunc(frames);
    pendingMode = show == 0.0f ? 1 : 2;
}

void DnightBossSwordEffect::SendMessage(const EffectMessage& m) {
    OnCommand(m.type, std::bit_cast<float>(m.args[0]), std::bit_cast<float>(m.args[1]));
}

// Queued as a fade of zero frames, so it too waits for a running fade and then switches in one
// step.
void DnightBossSwordEffect::SetEnable(int32_t on) {
    pendingDuration = 0;
    pendingMode = on ? 2 : 1;
}

void DnightBossSwordEffect::StepEffect() {
    // A negative duration counts as 0, so no later command is lost.
    if (counter >= duration && pendingMode != 0) {
        // Asking for the mode already in force is dropped, so a finished fade does not replay.
        if (pendingMode != mode) {
            mode = pendingMode;
            counter = 0;
            duration = std::max(0, pendingDuration);
        }
        pendingMode = 0;
    }
    if (mode == 1) {
        if (counter < duration) {
            // counter < duration keeps the divisor above 0. Halfway through 10 frames f is 0.5 and
            // alpha 0.25.
            const float f = 1.0f - float(counter) / float(duration);
            SetAlpha0(f * f);
            ++counter;
        } else {
            SetAlpha0(0.0f);
            // The qualified call is needed: this class's own SetEnable would just queue another
            // command.
            EffectTaskBase::SetEnable(0);
        }
    } else if (mode == 2) {
        EffectTaskBase::SetEnable(1);
        if (counter < duration) {
            const float f = float(counter) / float(duration);
            SetAlpha0(f * f);
            ++counter;
        } else {
            SetAlpha0(1.0f);
        }
    }
}

// --- the special-move sword -------------------------------------------------------------------

Effect3DTask* DNightHSPSwordEffect::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    auto* e = new (std::nothrow) DNightHSPSwordEffect(m, s, p);
    if (e) e->SetFadeOut(20);
    return e;
}

void DNightHSPSwordEffect::StepEffect() {
    if (!IsFadingOut()) return;
    const float r = GetFadeOutRate();
    // Squaring makes alpha fall faster at first: a rate of 0.5 gives 0.25.
    SetAlpha0(r * r);
}

// --- binding ------------------------------------------------------------------------------------

void BindDnightClasses(EffectKeyChain& chain) {
    for (const EffectKeyRow& r : chain.Rows()) {
        // Matching is exact, including case, and a null name matches nothing. EffectTask creators
        // go through Bind2D, Effect3DTask creators through Bind3D.
        const std::string_view cls = r.className ? r.className : "";
        if (cls == "DnightBackCollectFireEffect") chain.Bind2D(r.key, &DnightBackCollectFireEffect::Create);
        if (cls == "DnightBossHSPBGEffect") chain.Bind2D(r.key, &DnightBossHSPBGEffect::Create);
        if (cls == "DnightBossHSPFirePillarEffect") chain.Bind3D(r.key, &DnightBossHSPFirePillarEffect::Create);
        if (cls == "DnightBossSwordEffect") chain.Bind3D(r.key, &DnightBossSwordEffect::Create);
        if (cls == "DNightHSPSwordEffect") chain.Bind3D(r.key, &DNightHSPSwordEffect::Create);
    }
}
