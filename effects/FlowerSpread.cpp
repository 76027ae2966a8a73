// The feather and flower spray: particles born in sets along the emitter's
// path (or all at once), drifting out, swaying and falling as they fade;
// and the feather effects that own the scene.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "actor/CharaTask.h"
#include "effects/EffectScene.h"
#include "engine/NextRandom.h"
#include "engine/NextTex.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kPi = 3.14159265359f;

// The parameters are handled as 32-bit words numbered 0 to 21, some holding floats and some
// integers.
uint32_t* Words(SpreadParams& p) { return reinterpret_cast<uint32_t*>(&p); }
const uint32_t* Words(const SpreadParams& p) { return reinterpret_cast<const uint32_t*>(&p); }

// One counted draw of the game generator.
uint32_t DrawInt() { return CountedRandomInt(); }

}  // namespace

float FlowerSpreadEffectScene::F(int32_t w) const {
    // The bits are reinterpreted, not converted: a word storing integer 1 reads as about 1.4e-45
    // here, so each word must be read with the type it was written with. An index out of range
    // reads as zero.
    return w >= 0 && w < 22 ? std::bit_cast<float>(Words(params)[w]) : 0.0f;
}
int32_t FlowerSpreadEffectScene::I(int32_t w) const {
    return w >= 0 && w < 22 ? std::bit_cast<int32_t>(Words(params)[w]) : 0;
}
void FlowerSpreadEffectScene::SetF(int32_t w, float v) {
    if (w >= 0 && w < 22) Words(params)[w] = std::bit_cast<uint32_t>(v);
}
void FlowerSpreadEffectScene::SetI(int32_t w, int32_t v) {
    if (w >= 0 && w < 22) Words(params)[w] = std::bit_cast<uint32_t>(v);
}

int32_t FlowerSpreadEffectScene::LiveParticles() const {
    int32_t n = 0;
    // Particles still waiting for their birth frame have a life of zero or more too and count as
    // live; -1 marks a dead record.
    for (const Particle& p : particles_) n += p.life >= 0 ? 1 : 0;
    return n;
}

void FlowerSpreadEffectScene::Start(const SpreadParams& p, const float at[3], INextTex* t) {
    params = p;
    // The hold range divides the sway rates: at least one frame.
    SetI(8, std::max(1, I(8)));
    // Word 8 has to be fixed first, since it is the upper bound here and a clamp needs its bounds
    // in order.
    SetI(7, std::clamp(I(7), 0, I(8)));
    SetI(2, std::clamp(I(2), 0, kMaxParticles));
    stop = singleSet = 0;
    // Word 0 is the number of frames between sets. Zero or less means one burst: a single set,
    // with stop already on so that no refill follows.
    if (F(0) <= 0.0f) {
        SetF(0, 1.0f);
        stop = singleSet = 1;
    }
    const int32_t perSet = I(2);
    int32_t sets = 1;
    if (!singleSet) {
        // Enough sets to cover the longest hold plus the birth scatter: a hold of 25, no scatter
        // and a set every 5 frames give 25 / 5 + 2 = 7. The limit is tested while the value is
        // still a float, so a tiny interval cannot overflow the integer.
        const float n = (float(I(8)) + F(3)) / F(0) + 2.0f;
        sets = n >= float(kMaxParticles) ? kMaxParticles : std::max(1, int32_t(n));
    }
    // The sets fit 16-bit indices.
    if (perSet > 0) sets = std::min(sets, kMaxParticles / perSet);
    setCount_ = sets;
    particles_.assign(size_t(sets) * size_t(perSet), Particle{});
    for (int32_t s = 0; s < sets; ++s)
        for (int32_t i = 0; i < perSet; ++i) InitParticle(particles_[size_t(s * perSet + i)], s);
    // Refilled sets continue the numbering, so their birth frames follow on from the first ones.
    nextSet_ = sets;
    deadSinceRefill_ = 0;
    finished_ = 0;
    particleCount = int32_t(particles_.size());
    AllocQuads(particleCount);
    // The new reference is taken before the old texture is released, so restarting with the same
    // texture does not drop it in between.
    if (t) t->AddRef();
    ReleaseTexture();
    texture = t;
    // Both emitter positions start equal, so the first update sees no jump from an old place.
    for (int i = 0; i < 3; ++i) previousEmitter_[i] = emitter[i] = at[i];
    previousFrame_ = 0.0f;
}

void FlowerSpreadEffectScene::InitParticle(Particle& p, int32_t set) {
    float r[10];
    // Ten real draws and one integer draw are spent per particle. Changing their number or order
    // shifts the values that later users of the generator get.
    for (float& v : r) v = CountedRandomReal();
    const float w8 = float(I(8));
    // A recycled record still carries its old position, velocity and phase, so it is reset before
    // the new values go in.
    p = Particle{};
    // Set 3 with an interval of 5, a scatter of 2 and a draw of 0.5 is born at frame 15 + 1 = 16.
    p.birth = float(set) * F(0) + r[0] * F(3);
    // Fade-in, fade-out and a hold between words 7 and 8: for a hold range of 10 to 25, a draw of
    // 0.5 gives 17.5, cut to 17 frames.
    p.life = I(9) + I(10) + int32_t(float(I(7)) + r[1] * float(I(8) - I(7)));
    p.startOffset = F(5) + r[2] * (F(6) - F(5));
    const float m = F(15) + r[3] * (F(16) - F(15));
    p.speed = F(11) + r[4] * (F(12) - F(11));
    // The slow rate takes four times word 8 for a full cycle, the fast one half of word 8. Draw 5
    // also sets the fall and the spin, so the three vary together.
    const float slow = kTwoPi / (4.0f * w8), fast = kTwoPi / (0.5f * w8);
    p.swayRate = slow + r[5] * (fast - slow);
    p.fallAcceleration = F(13) + r[5] * (F(14) - F(13));
    p.spinRate = r[5] * (kPi / 120.0f) + kPi / 240.0f;
    p.drag = F(17) + r[6] * (F(18) - F(17));
    p.swayAmplitude = F(19) + r[8] * (F(20) - F(19));
    // A negative width mirrors the picture, which happens for about half the particles.
    p.size[0] = (DrawInt() & 1u) ? m : -m;
    p.size[1] = m;
}

void FlowerSpreadEffectScene::StepParticle(Particle& p, int32_t a) {
    for (int i = 0; i < 3; ++i) {
        // The position moves by the old velocity; this frame's sway, drag and fall take effect in
        // the next step.
        p.position[i] += p.velocity[i];
        p.velocity[i] += p.acceleration[i];
    }
    float alpha = 1.0f;
    // The fade-in wins where both fades overlap. With a life of 30 and a fade-out of 10, frame 25
    // gives 5 / 10 = 0.5, stored as 127 in the top byte of the colour.
    if (I(9) > 0 && a < I(9)) alpha = float(a) / float(I(9));
    else if (I(10) > 0 && p.life - a < I(10)) alpha = float(p.life - a) / float(I(10));
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    p.colour = uint32_t(alpha * 255.0f) << 24 | 0x00FFFFFFu;
    p.velocity[0] += std::cos(p.spinRate * float(a) + p.phase) * p.swayAmplitude * p.spinRate * alpha;
    p.velocity[0] *= 1.0f - p.drag;
    p.velocity[2] *= 1.0f - p.drag;
    // The cosine plus one, halved, stays between 0 and 1, so the fall pulses between nothing and
    // its full strength without changing sign.
    p.velocity[1] = p.velocity[1] * (1.0f - p.drag) -
                    (std::cos(p.swayRate * float(a) + p.phase) + 1.0f) * p.fallAcceleration * 0.5f * F(1);
}

void FlowerSpreadEffectScene::FillQuad(const Particle& p, float age, BillboardQuad& q) {
    // Word 20 is a divisor below, so zero is replaced by one.
    const float w20 = F(20) != 0.0f ? F(20) : 1.0f;
    // The first factor runs from 0.5 to 1, so a particle whose sway amplitude equals word 20 tilts
    // by at most 60 degrees either way.
    const float tilt = ((std::cos(p.swayRate * age + p.phase) + 1.0f) * 0.25f + 0.5f) *
                       std::sin(p.spinRate * age + p.phase - kPi / 2.0f) * kPi / 3.0f * p.swayAmplitude / w20;
    // The size grows from a tenth to full over the fade-in: at frame 5 of 10 it is 0.45 + 0.1 =
    // 0.55.
    const float k = I(9) > 0 && age < float(I(9)) ? age * 0.9f / float(I(9)) + 0.1f : 1.0f;
    BillboardQuad::Set(&q, p.position[0], p.position[1], p.position[2], p.size[0] * k, p.size[1] * k, 1.0f,
                       p.colour);
    // The tilt turns the corners in the view plane.
    const float c = std::cos(tilt), s = std::sin(tilt);
    for (BillboardVertex& v : q.v) {
        const float x = v.corner[0], y = v.corner[1];
        v.corner[0] = x * c - y * s;
        v.corner[1] = x * s + y * c;
    }
}

// Advances the spray to frame x. The caller sets emitter, scale and baseVelocity beforehand, and x
// should advance by no more than one frame a call, because a particle gets its position and
// velocity only while its whole age is zero.
void FlowerSpreadEffectScene::Update(float x) {
    const int32_t perSet = I(2);
    const float w4 = F(4);
    const float move[3] = {emitter[0] - previousEmitter_[0], emitter[1] - previousEmitter_[1],
                           emitter[2] - previousEmitter_[2]};
    int32_t drawn = 0, dead = 0;
    BillboardQuad* quads = Quads();
    for (Particle& p : particles_) {
        if (p.life < 0) {
            ++dead;
            continue;
        }
        if (x < p.birth) {
            // After a stop, unborn sets are dropped. A single burst has stop on from the start, so
            // its scattered births must still be allowed.
            if (stop && !singleSet) {
                p.life = -1;
                ++dead;
                if (!stop) ++deadSinceRefill_;
            }
            continue;
        }
        const float age = x - p.birth;
        // Life counts from the end of the word 4 delay, during which a born particle is drawn but
        // does not move.
        if (int32_t(age - w4) >= p.life) {
            p.life = -1;
            ++dead;
            if (!stop) ++deadSinceRefill_;
            continue;
        }
        if (int32_t(age) == 0) {
            if (stop && !singleSet) {
                p.life = -1;
                ++dead;
                continue;
            }
            // Places the birth on the emitter's path between two updates: born at 10.25 between
            // frames 10 and 11, it starts a quarter of the way along. Equal frames would divide by
            // zero, so they use the current position.
            const float D = x != previousFrame_ ? (p.birth - previousFrame_) / (x - previousFrame_) : 1.0f;
            for (int i = 0; i < 3; ++i) p.position[i] = previousEmitter_[i] * (1.0f - D) + emitter[i] * D;
            m3d::Vec3 dir{0, 0, 0};
            if (singleSet || I(21) == 0) {
                const float u = kTwoPi * CountedRandomReal();
                dir = {std::cos(u), std::sin(u), 0.0f};
            } else {
                // Swapping x and y and negating one gives a direction across the path: a move of
                // (3, 1) becomes (1, -3) or (-1, 3). The draw picks the side.
                dir = {move[1], move[0], move[2]};
                if (DrawInt() & 1u) dir.y = -dir.y;
                else dir.x = -dir.x;
                dir = m3d::Normalize(dir);
            }
            p.velocity[0] = dir.x * p.speed + baseVelocity[0];
            p.velocity[1] = dir.y * p.speed + baseVelocity[1];
            p.velocity[2] = dir.z * p.speed + baseVelocity[2];
            // Half a turn of phase makes the sway of a particle heading left begin to the left.
            if (p.velocity[0] < 0.0f) p.phase = kPi;
            const float e = kTwoPi * CountedRandomReal();
            p.position[0] += std::cos(e) * p.startOffset;
            p.position[1] += std::sin(e) * p.startOffset;
            // The scale is applied once, at birth, so later changes leave particles already in the
            // air alone.
            p.size[0] *= scale[0];
            p.size[1] *= scale[1];
        } else if (age >= w4) {
            StepParticle(p, int32_t(age) - int32_t(w4));
        }
        if (quads && drawn < int32_t(QuadList().size())) FillQuad(p, age - w4, quads[drawn]);
        ++drawn;
    }
    // A new set in the records of every set that has died.
    while (!stop && perSet > 0 && deadSinceRefill_ >= perSet) {
        deadSinceRefill_ -= perSet;
        int32_t filled = 0;
        for (Particle& p : particles_)
            if (p.life < 0 && filled < perSet) {
                InitParticle(p, nextSet_);
                ++filled;
            }
        ++nextSet_;
    }
    SetTransform(x, emitter, drawn, dead, nullptr);
    for (int i = 0; i < 3; ++i) previousEmitter_[i] = emitter[i];
    previousFrame_ = x;
    finished_ = stop && LiveParticles() == 0 ? 1 : 0;
}

// --- the feather effects -------------------------------------------------------------------------

ChargeFeatherSpreadEffect::ChargeFeatherSpreadEffect(INextTaskManager* manager, CNextScene* scene,
                                                     uint32_t taskPriority)
    : FeatherSpreadEffect(manager, scene, taskPriority) {
    // Written after the base constructor, so these values win. No fade-in means full size and
    // opacity at once, and equal words 11 and 12 fix the speed at 0.2.
    uint32_t* w = Words(params);
    w[9] = std::bit_cast<uint32_t>(int32_t(0));
    w[7] = std::bit_cast<uint32_t>(int32_t(10));
    w[8] = std::bit_cast<uint32_t>(int32_t(25));
    w[11] = std::bit_cast<uint32_t>(0.2f);
    w[12] = std::bit_cast<uint32_t>(0.2f);
    w[6] = std::bit_cast<uint32_t>(1.0f);
}

void FeatherSpreadEffect::SetParams(const float* p, int32_t count) {
    uint32_t* w = Words(params);
    // A missing entry reads as -1 and fails the tests below, which leaves the stored value in
    // place. An interval of 0 passes and asks for a single burst.
    auto word = [&](int i) { return i < count ? p[i] : -1.0f; };
    if (count > 0) w[21] = std::bit_cast<uint32_t>(int32_t(p[0] == 0.0f ? 0 : 1));
    if (word(1) >= 0.0f) w[0] = std::bit_cast<uint32_t>(word(1));
    if (word(2) >= 1.0f) w[2] = std::bit_cast<uint32_t>(int32_t(std::min(word(2), 16384.0f)));
    if (word(3) >= 0.0f) w[4] = std::bit_cast<uint32_t>(word(3));
}

void ChargeFeatherSpreadEffect::SetParams(const float* p, int32_t count) {
    uint32_t* w = Words(params);
    auto word = [&](int i) { return i < count ? p[i] : -1.0f; };
    w[21] = std::bit_cast<uint32_t>(int32_t(0));
    if (word(1) >= 0.0f) w[0] = std::bit_cast<uint32_t>(word(1));
    if (word(2) >= 1.0f) w[2] = std::bit_cast<uint32_t>(int32_t(std::min(word(2), 16384.0f)));
    if (word(3) > 0.0f) {
        // Whole frames, at least one for the upper end (it divides).
        for (int i : {7, 8}) {
            // The factor applies to the stored frames: 1.5 turns 10 and 25 into 15 and 37. A
            // second call would scale the result again.
            const float v = float(std::bit_cast<int32_t>(w[i])) * word(3);
            w[i] = std::bit_cast<uint32_t>(int32_t(std::clamp(v, 0.0f, 100000.0f)));
        }
        if (std::bit_cast<int32_t>(w[8]) < 1) w[8] = std::bit_cast<uint32_t>(int32_t(1));
    }
    if (word(0) > 0.0f)
        for (int i : {6, 5}) w[i] = std::bit_cast<uint32_t>(std::bit_cast<float>(w[i]) * word(0));
}

void FeatherSpreadEffect::OnApplied(const EffectEvent&) {
    for (int i = 0; i < 3; ++i) extra[i] = position[i];
    FlowerSpreadEffectScene* s = scene_.get();
    if (!s) return;
    // The scene takes its own copy of the parameters, so SetParams has to come before this. It
    // stays disabled until the first UpdateSprite has filled it.
    s->Start(params, position, instance_ ? instance_->GetTexture(0) : nullptr);
    s->SetEnabled(false);
    if (CNextScene* head = GetScene()) head->InsertByPriority(s, uint32_t(std::max(0, priority_)));
}

void FeatherSpreadEffect::UpdateSprite(int32_t paused) {
    FlowerSpreadEffectScene* s = scene_.get();
    if (paused || !s) return;
    // A push of fixed length 0.2 along the movement, whatever the speed: a move of (3, 0, 4) adds
    // (0.12, 0, 0.16) to the particles' starting velocity.
    const m3d::Vec3 d = m3d::Normalize(m3d::Vec3{position[0] - extra[0], position[1] - extra[1],
                                                 position[2] - extra[2]}) * 0.2f;
    const float* c1 = GetColor1();
    const float* c0 = GetColor0B();
    for (int i = 0; i < 4; ++i) s->add[i] = c1[i], s->mul[i] = c0[i];
    for (int i = 0; i < 3; ++i) {
        s->emitter[i] = position[i];
        s->scale[i] = scale_[i];
    }
    s->baseVelocity[0] = velocity[0] + d.x;
    s->baseVelocity[1] = velocity[1] + d.y;
    s->baseVelocity[2] = velocity[2] + d.z;
    s->Update(float(GetElapsed()));
    for (int i = 0; i < 3; ++i) extra[i] = position[i];
    s->visible = IsVisible() ? 1 : 0;
    s->SetEnabled(s->visible != 0);
    // This is where a requested end completes: the task stops once the scene has no live particle
    // left.
    if (s->IsFinished()) Stop();
}

void FeatherSpreadEffect::RequestEnd() {
    // The effect does not end here. New sets cease, and the particles in flight live out their
    // time first.
    if (FlowerSpreadEffectScene* s = scene_.get()) s->stop = 1;
}

void FeatherSpreadEffect::StepEffect() {
    if (IsFadingOut())
        if (FlowerSpreadEffectScene* s = scene_.get()) s->stop = 1;
}

void FeatherSpreadEffect::OnDying() {
    if (FlowerSpreadEffectScene* s = scene_.get()) {
        s->visible = 0;
        s->SetEnabled(false);
        s->Detach();
    }
}
