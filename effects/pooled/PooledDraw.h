// The draw of the pooled ribbons through the shared effect shader: one call
// a ribbon, the texture times the vertex colour times the scene's multiply
// colour plus its add colour (alpha: texture x vertex x multiply alpha).
// The pooled particle scenes draw with the particle scenes' own draw.
#pragma once

#include <cstdint>

#include "effects/EffectScene.h"
#include "engine/Math3D.h"

namespace pooled {

// The largest quad count a pool takes and the largest ribbon: both stay
// within what 16-bit indices reach.
constexpr int32_t kMaxQuads = 16384;
constexpr int32_t kMaxRibbonVertices = 65536;

// One vertex of a ribbon (24 bytes): position, colour, u, v.
struct RibbonVertex {
    float position[3];
    uint32_t colour;
    float uv[2];
};
static_assert(sizeof(RibbonVertex) == 24);

// Ribbon draw calls and triangles sent (tests and benchmarks).
struct DrawStats {
    uint64_t draws = 0;
    uint64_t triangles = 0;
};
DrawStats& Stats();

// An indexed triangle list of ribbon vertices under world.
void DrawRibbon(CNextGraphic* graphic, EffectScene& scene, const m3d::Mat4& world, const RibbonVertex* vertices,
                int32_t vertexCount, const uint16_t* indices, int32_t triangles);

// A colour component as a byte (clamped to 0..1, rounded) and four of them
// packed as ARGB.
uint32_t ColourByte(float c);
uint32_t PackArgb(float r, float g, float b, float a);

// A counted draw of the game generator in [0, 1).
float Rand();

}  // namespace pooled
