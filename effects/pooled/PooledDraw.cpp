/*
 * Draws a ribbon as a plain triangle list through the shared effect shader and packs the vertex
 * colours and random numbers the pooled effects use. DrawRibbon expands the indexed vertices into
 * one scratch list shared by all ribbons, so its contents last only until the next call. Draws are
 * counted both here and in the shader's own statistics.
 */
#include "effects/pooled/PooledDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/EffectShader.h"
#include "engine/NextGraphic.h"
#include "engine/NextRandom.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "platform/gfx.h"

namespace pooled {

DrawStats& Stats() {
    static DrawStats stats;
    return stats;
}

float Rand() {
    IncrementRandomDrawCounter();
    return float(RandomReal());
}

uint32_t ColourByte(float c) {
    // Written as a negated test so that NaN also gives 0. Otherwise the half rounds to nearest:
    // 0.5 becomes 127.5 + 0.5 = 128.
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    return uint32_t(c * 255.0f + 0.5f);
}

uint32_t PackArgb(float r, float g, float b, float a) {
    return (ColourByte(a) << 24) | (ColourByte(r) << 16) | (ColourByte(g) << 8) | ColourByte(b);
}

namespace {

// The expanded triangle list; it grows to the largest ribbon drawn and
// stays, so drawing allocates nothing after the first frames.
std::vector<RibbonVertex>& RibbonScratch() {
    static std::vector<RibbonVertex> v;
    return v;
}

}  // namespace

void DrawRibbon(CNextGraphic* graphic, EffectScene& scene, const m3d::Mat4& world, const RibbonVertex* vertices,
                int32_t vertexCount, const uint16_t* indices, int32_t triangles) {
    if (triangles <= 0 || !vertices || !indices || !scene.visible) return;
    if (!scene.texture || !scene.texture->GetTexture()) return;
    // Ribbons draw with the world technique whose texture wraps along the
    // strip, whatever technique word the scene keeps.
    const int32_t technique = scene.technique;
    // The scene's technique is swapped just for BeginPass and put back before the early return, so
    // a failed pass leaves the scene unchanged too.
    scene.technique = EffectShader::k3D;
    const bool began = EffectShader::BeginPass(scene, &world, graphic);
    scene.technique = technique;
    if (!began) return;
    std::vector<RibbonVertex>& v = RibbonScratch();
    const size_t count = size_t(triangles) * 3;
    if (v.size() < count) v.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t k = indices[i];
        // An index at or past vertexCount falls back to vertex 0, so the caller must supply at
        // least one vertex.
        v[i] = k < vertexCount ? vertices[k] : vertices[0];
    }
    NextShader* fx = EffectShader::Shader();
    uint32_t passes = 0;
    fx->Begin(&passes);
    if (passes > 0 && fx->BeginPass(0) == 0) {
        graphic->Device()->DrawPrimitiveUP(gfx::Primitive::TriangleList, uint32_t(triangles), v.data(),
                                           sizeof(RibbonVertex));
        fx->EndPass();
        ++Stats().draws;
        Stats().triangles += uint64_t(triangles);
        ++EffectShader::Stats().draws;
        EffectShader::Stats().triangles += uint64_t(triangles);
    }
    fx->End();
    EffectShader::EndPass(graphic);
}

}  // namespace pooled
