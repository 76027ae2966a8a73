/*
 * Carries one particle's look through its life and writes it out as vertices. Setup takes the look
 * record and a fallback period, Init draws the starting values and folds in the emitter matrix,
 * and Step moves angle, colour, size and texture frame on by one. Rotation, colour and size each
 * count against a period of their own, so they can wrap at different times.
 */
#include "effects/particle/PointAnime.h"

#include <cmath>

#include "effects/particle/ParticleMove.h"
#include "engine/NextUVAnime.h"

namespace particle {

namespace {

// A size pair between two pairs, height drawn first; with keep-aspect only
// the width is drawn and the height follows the maximum's aspect.
m3d::Vec2 RollSize(const SizeRange& r, bool keepAspect) {
    if (keepAspect) {
        // A maximum of 40 by 20 and a drawn width of 10 give a height of 5.
        const float w = RollFloat(r.min.x, r.max.x);
        return {w, r.max.x != 0.0f ? r.max.y * w / r.max.x : 0.0f};
    }
    const float h = RollFloat(r.min.y, r.max.y);
    const float w = RollFloat(r.min.x, r.max.x);
    return {w, h};
}

m3d::Vec2 Mul(const m3d::Vec2& a, const m3d::Vec2& b) { return {a.x * b.x, a.y * b.y}; }
m3d::Vec2 Lerp(const m3d::Vec2& a, const m3d::Vec2& b, float f) { return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}; }

const float kOnes[4] = {1, 1, 1, 1};

}  // namespace

uint32_t ScaleColour(uint32_t argb, const float factor[4]) {
    // Channel shifts of red, green, blue, alpha in an ARGB word.
    static constexpr int kShift[4] = {16, 8, 0, 24};
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // A factor may exceed 1: channel 200 with factor 2 clamps to 255, while 128 with factor
        // 0.5 rounds to 64.
        const float c = static_cast<float>((argb >> kShift[i]) & 0xFF) / 255.0f * factor[i];
        uint32_t b;
        if (c >= 1.0f) b = 255;
        else if (!(c > 0.0f)) b = 0;  // NaN too
        else b = static_cast<uint32_t>(c * 255.0f + 0.5f);
        out |= b << kShift[i];
    }
    return out;
}

// A drawn 0 falls back to the default life, which Setup keeps above 0, so the steps can divide by
// the result.
uint32_t CPointAnime::Period(const UIntRange& r) const {
    const uint32_t p = RollRange(r);
    return p != 0 ? p : defaultLife_;
}

// Must hold before ComputeUV is called, which follows look_ and its anim directly.
bool CPointAnime::HasFrames() const { return look_ && look_->anim && look_->anim->GetFrameCount() > 0; }

// Keeps a pointer to the record, which must stay in place while the particle uses it.
void CPointAnime::Setup(const ParticleLookData* look, uint32_t life) {
    look_ = look;
    defaultLife_ = life != 0 ? life : 1000;
    uvIndex = uvCounter = 0;
    if (look_)
        for (int i = 0; i < 4; ++i) uvRect[i] = look_->uv[i];
}

void CPointAnime::Init(const UpdateContext& ctx) {
    const m3d::Mat4& m = *ctx.matrix;
    float sx = RowLength(m, 0);
    if (ctx.mirror) sx = -sx;
    const float sy = RowLength(m, 1);
    float r = 0.0f;
    // In a matrix that only scales and turns in the xy plane, the quotients are the sine and
    // cosine of the turn. The mirror's negative sx reverses the angle and, through InitSize, the
    // sign of the widths.
    if (sx != 0.0f && sy != 0.0f) {
        r = std::atan2(m.m[0][1] / sx, m.m[1][1] / sy);
        if (!(r == r)) r = 0.0f;
    }
    InitRotation(r);
    InitColour(ctx);
    InitSize(sx, sy);
    if (HasFrames()) {
        uvIndex = uvCounter = 0;
        ComputeUV();
    }
}

void CPointAnime::InitRotation(float emitterRoll) {
    rotCounter = 0;
    roll = emitterRoll;
    rotPeriod = look_ ? Period(look_->rotationPeriod) : defaultLife_;
    if (look_ && (look_->flags & kLookRotation)) {
        angle = RollFloat(look_->angle.min, look_->angle.max);
        initialSpeed = RollFloat(look_->speed.min, look_->speed.max);
        speed = initialSpeed;
        acceleration = RollFloat(look_->acceleration.min, look_->acceleration.max);
        rotDamping = look_->damping;
    } else {
        angle = speed = initialSpeed = acceleration = 0.0f;
        rotDamping = 1.0f;
    }
    angle += roll;
}

// Runs from Init and again at the end of each colour period, when a new period is drawn and the
// work's current colour factors are taken up.
void CPointAnime::InitColour(const UpdateContext& ctx) {
    colCounter = 0;
    alpha = ctx.intensity;
    colPeriod = look_ ? Period(look_->colourPeriod) : defaultLife_;
    if (!look_) return;
    const float(*f)[4] = ctx.colour;
    startColour = ScaleColour(look_->startColour, f ? f[0] : kOnes);
    midColour = ScaleColour(look_->midColour, f ? f[1] : kOnes);
    endColour = ScaleColour(look_->endColour, f ? f[2] : kOnes);
    midColourPos = look_->midColourPos;
    from = startColour;
    to = midColour;
    t = 0.0f;
}

void CPointAnime::InitSize(float sx, float sy) {
    sizeCounter = 0;
    scale = {sx, sy};
    sizePeriod = look_ ? Period(look_->sizePeriod) : defaultLife_;
    if (!look_) return;
    const uint64_t f = look_->flags;
    // The start size contains the scale, so sizes relative to it inherit that and the mirror sign.
    // With scale 2 and a start of 10, a mid of 1.5 becomes 30 relative to the start, or 3
    // otherwise.
    startSize = Mul(RollSize(look_->startSize, (f & kLookStartAspect) != 0), scale);
    if (f & kLookMidSize) {
        const m3d::Vec2 mid = RollSize(look_->midSize, (f & kLookMidAspect) != 0);
        midSize = (f & kLookMidRelStart) ? Mul(mid, startSize) : Mul(mid, scale);
        midSizePos = look_->midSizePos;
    } else {
        midSize = startSize;
        midSizePos = 0.0f;
    }
    if (f & kLookEndSize) {
        const m3d::Vec2 end = RollSize(look_->endSize, (f & kLookEndAspect) != 0);
        // Relative to the start wins when both flags are set.
        if (f & kLookEndRelStart) endSize = Mul(end, startSize);
        else if ((f & kLookMidSize) && (f & kLookEndRelMid)) endSize = Mul(end, midSize);
        else endSize = Mul(end, scale);
    } else {
        endSize = startSize;
    }
    size = startSize;
}

void CPointAnime::StepRotation() {
    ++rotCounter;
    if (rotCounter < rotPeriod) {
        speed = (speed + acceleration) * rotDamping;
        angle += speed;
    } else {
        // The wrap restores the speed but keeps the angle reached, so the particle does not jump.
        rotCounter = 0;
        if (look_ && (look_->flags & kLookRotation)) speed = initialSpeed;
    }
}

void CPointAnime::StepColour(const UpdateContext& ctx) {
    ++colCounter;
    if (colCounter >= colPeriod) {
        InitColour(ctx);
        return;
    }
    const float f = static_cast<float>(colCounter) / static_cast<float>(colPeriod);
    // With a period of 100 and a middle at 0.25, step 10 gives t = 0.4 towards the middle and step
    // 50 gives t = 1/3 towards the end. A middle at 0 skips the first branch and its division.
    if (midColourPos > f) {
        from = startColour, to = midColour, t = f / midColourPos;
    } else {
        from = midColour, to = endColour, t = (f - midColourPos) / (1.0f - midColourPos);
    }
    alpha = ctx.intensity;
}

void CPointAnime::StepSize() {
    ++sizeCounter;
    if (sizeCounter >= sizePeriod) {
        // Unlike the colour, the sizes and their period are not drawn again, and this step leaves
        // the size as it was.
        sizeCounter = 0;
        return;
    }
    const float f = static_cast<float>(sizeCounter) / static_cast<float>(sizePeriod);
    if (midSizePos > f) size = Lerp(startSize, midSize, f / midSizePos);
    else size = Lerp(midSize, endSize, (f - midSizePos) / (1.0f - midSizePos));
}

void CPointAnime::ComputeUV() {
    const NextUVFrame* frame = look_->anim->GetFrame(uvIndex);
    if (!frame) return;
    const float k = 1.0f / static_cast<float>(kUVTexels);
    const float ou = look_->uv[0], ov = look_->uv[1];
    uvRect[0] = frame->u * k + ou;
    uvRect[1] = frame->v * k + ov;
    // One texel less, so the far edge names the frame's last texel: u 32 with width 16 ends at 47.
    uvRect[2] = (frame->u + frame->width - 1.0f) * k + ou;
    uvRect[3] = (frame->v + frame->height - 1.0f) * k + ov;
}

void CPointAnime::Step(const UpdateContext& ctx) {
    StepRotation();
    StepColour(ctx);
    StepSize();
    if (HasFrames()) {
        // The frame rule of CNextUVAnime::Update, over the record's frames.
        const NextUVFrame* frame = look_->anim->GetFrame(uvIndex);
        // A frame of duration 3 gives way on the fourth step; a null frame gives way at once.
        if (frame && uvCounter < frame->duration) {
            ++uvCounter;
        } else {
            uvCounter = 0;
            uvIndex = uvIndex + 1 < look_->anim->GetFrameCount() ? uvIndex + 1 : 0;
        }
        ComputeUV();
    }
}

void CPointAnime::WriteQuad(QuadVertex* out, const m3d::Vec3& p) const {
    const float w = size.x, h = size.y;
    const float us[4] = {uvRect[0], uvRect[2], uvRect[0], uvRect[2]};
    const float vs[4] = {uvRect[1], uvRect[1], uvRect[3], uvRect[3]};
    // All four vertices share p, and width and height reach out from it to both sides. A mirrored,
    // negative width swaps left and right.
    const float ox[4] = {-w, w, -w, w};
    const float oy[4] = {h, h, -h, -h};
    for (int i = 0; i < 4; ++i) {
        QuadVertex& v = out[i];
        v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z, v.position[3] = 1.0f;
        v.from = from, v.to = to;
        v.t = t, v.alpha = alpha;
        v.u = us[i], v.v = vs[i];
        v.ox = ox[i], v.oy = oy[i];
        v.angle = angle;
    }
}

void CPointAnime::WritePoint(PointVertex* out, const m3d::Vec3& p) const {
    out->position[0] = p.x, out->position[1] = p.y, out->position[2] = p.z, out->position[3] = 1.0f;
    out->from = from, out->to = to;
    out->t = t, out->alpha = alpha;
}

}  // namespace particle
