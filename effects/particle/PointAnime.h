// A particle's look over its life: angle, colour, size and texture
// rectangle, stepped from its look record, and the vertex layouts the
// particle effect draws them with.
#pragma once

#include <cstdint>

#include "effects/particle/ParticleData.h"
#include "engine/Math3D.h"

namespace particle {

// 52 bytes: position, from- and to-colour, (t, alpha factor), UV corner,
// corner offset, angle.
struct QuadVertex {
    float position[4];
    uint32_t from, to;
    float t, alpha;
    float u, v;
    float ox, oy;
    float angle;
};
static_assert(sizeof(QuadVertex) == 52);

// 32 bytes: position, from- and to-colour, (t, alpha factor).
struct PointVertex {
    float position[4];
    uint32_t from, to;
    float t, alpha;
};
static_assert(sizeof(PointVertex) == 32);

// What a running work passes down to its groups and particles.
struct UpdateContext {
    const m3d::Mat4* matrix = nullptr;
    const float (*colour)[4] = nullptr;  // factors A, B, C
    float intensity = 1.0f;
    int32_t mirror = 0;
};

// Scales each channel of an ARGB word by (r, g, b, a) factors, clamped.
uint32_t ScaleColour(uint32_t argb, const float factor[4]);

class CPointAnime {
public:
    void Setup(const ParticleLookData* look, uint32_t life);
    void Init(const UpdateContext& ctx);
    void Step(const UpdateContext& ctx);
    // The four corners of the quad at position p (top left, top right,
    // bottom left, bottom right).
    void WriteQuad(QuadVertex* out, const m3d::Vec3& p) const;
    void WritePoint(PointVertex* out, const m3d::Vec3& p) const;

    float angle = 0.0f;
    uint32_t from = 0, to = 0;
    float t = 0.0f, alpha = 1.0f;
    m3d::Vec2 size;
    float uvRect[4] = {0, 0, 1, 1};

    // Rotation.
    uint32_t rotCounter = 0, rotPeriod = 0;
    float initialSpeed = 0, speed = 0, acceleration = 0, rotDamping = 1.0f, roll = 0;
    // Colour.
    uint32_t colCounter = 0, colPeriod = 0;
    uint32_t startColour = 0, endColour = 0, midColour = 0;
    float midColourPos = 0;
    // Size.
    uint32_t sizeCounter = 0, sizePeriod = 0;
    m3d::Vec2 startSize, endSize, midSize, scale;
    float midSizePos = 0;
    // UV animation cursor over the record's shared frames.
    int32_t uvIndex = 0, uvCounter = 0;

private:
    void InitRotation(float emitterRoll);
    void InitColour(const UpdateContext& ctx);
    void InitSize(float sx, float sy);
    void StepRotation();
    void StepColour(const UpdateContext& ctx);
    void StepSize();
    void ComputeUV();
    bool HasFrames() const;
    uint32_t Period(const UIntRange& r) const;

    const ParticleLookData* look_ = nullptr;
    uint32_t defaultLife_ = 1000;
};

}  // namespace particle
