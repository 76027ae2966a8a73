/*
 * Sets up and tears down what the effect scenes draw from: draw settings, texture references, quad
 * and index arrays, and default parameter blocks. AllocQuads makes the arrays with their index
 * pattern, BillboardQuad::Set fills one quad, and SetTransform records the count and placement.
 * The Reset methods restore settings only, while Release also gives up the arrays and textures. A
 * feather effect owns its flower scene, and each of the two starts with its own default
 * parameters.
 */
#include "effects/EffectScene.h"

#include <cstring>
#include <new>

#include "engine/NextDebug.h"
#include "engine/NextTex.h"
#include "platform/gfx.h"

EffectScene::EffectScene() : CNextScene(0) { Reset(); }

EffectScene::~EffectScene() { ReleaseResources(); }

void EffectScene::Reset() {
    for (float& f : scale) f = 1.0f;
    for (float& f : add) f = 0.0f;
    for (float& f : mul) f = 1.0f;
    technique = 2;
    blend = 1;
    zEnable = zWrite = 0;
    visible = 1;
}

void EffectScene::ReleaseResources() {
    if (texture) texture->Release();
    if (palette) palette->Release();
    // Nulled so that a second call, as when Release is followed by the base destructor, does not
    // release the references twice.
    texture = palette = nullptr;
}

uint32_t BillboardQuad::Set(BillboardQuad* q, float x, float y, float z, float w, float h, float weight,
                            uint32_t colour) {
    static const float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const float kCorner[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
    for (int i = 0; i < 4; ++i) {
        BillboardVertex& v = q->v[i];
        // All four vertices share the centre; only the corner offset spreads them. With w = 4 and
        // h = 2, vertex 0 gets the offset (-2, 1).
        v.position[0] = x, v.position[1] = y, v.position[2] = z;
        v.colour = colour;
        v.uv[0] = kUv[i][0], v.uv[1] = kUv[i][1];
        v.corner[0] = kCorner[i][0] * w, v.corner[1] = kCorner[i][1] * h;
        v.weight = weight;
    }
    return colour;
}

EffectParticleScene::EffectParticleScene() { Reset(); }

EffectParticleScene::~EffectParticleScene() { Release(); }

void EffectParticleScene::Reset() {
    EffectScene::Reset();
    quadCount = word = 0;
    centre[0] = centre[1] = centre[2] = 0.0f;
    size = 0.0f;
    additive = passFlag = 1;
    world = m3d::Mat4::Identity();
    blend = 1;
    // Must follow the base Reset, which turns zEnable off.
    zEnable = 1;
}

void EffectParticleScene::Release() {
    FreeVertices();
    FreeIndices();
    ReleaseResources();
    Reset();
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void EffectParticleScene::FreeVertices() { std::vector<BillboardQuad>().swap(quads_); }
void EffectParticleScene::FreeIndices() { std::vector<uint16_t>().swap(indices_); }
void EffectParticleScene::ReleaseTexture() {
    if (texture) texture->Release();
    texture = nullptr;
}

int32_t EffectParticleScene::AllocQuads(int32_t n) {
    // 16-bit indices reach 65536 vertices: 16384 quads.
    if (n < 0 || n > 16384) {
        NextDebug::Printf("EffectParticleScene: %d quads refused\n", n);
        return -1;
    }
    try {
        // Old quads are dropped and the new ones start zeroed. A refused count returns earlier and
        // keeps the old arrays, but running out of memory empties both.
        quads_.assign(size_t(n), BillboardQuad{});
        indices_.resize(size_t(n) * 6);
    } catch (const std::bad_alloc&) {
        std::vector<BillboardQuad>().swap(quads_);
        std::vector<uint16_t>().swap(indices_);
        return -1;
    }
    int32_t last = -1;
    for (int32_t q = 0; q < n; ++q) {
        const uint16_t b = uint16_t(q * 4);
        // Two triangles sharing the diagonal from b to b + 2: quad 1 has b = 4 and gives 4, 5, 6
        // and 7, 4, 6. At the limit, quad 16383 has b = 65532, so b + 3 is 65535, the largest
        // 16-bit value.
        const uint16_t pattern[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), b, uint16_t(b + 2)};
        std::memcpy(&indices_[size_t(q) * 6], pattern, sizeof pattern);
        last = pattern[5];
    }
    // Still -1 for n = 0, the same answer as a failure; 2 quads answer 6.
    return last;
}

void EffectParticleScene::SetTransform(float s, const float c[3], int32_t count, int32_t w, const m3d::Mat4* m) {
    quadCount = count;
    word = w;
    world = m ? *m : m3d::Mat4::Identity();
    std::memcpy(centre, c, sizeof centre);
    size = s;
}

void SpreadParams::SetDefaults() {
    scaleA = 1.0f;
    scaleB = 1.0f;
    mode = 2;
    for (int32_t& r : reserved) r = 0;
    const int32_t c[4] = {10, 40, 20, 10};
    std::memcpy(counts, c, sizeof counts);
    const float r[10] = {0.1f, 0.1f, 0.005f, 0.01f, 0.5f, 1.0f, 0.06f, 0.08f, 0.25f, 0.5f};
    std::memcpy(rates, r, sizeof rates);
    flag = 1;
}

namespace {
uint32_t Bits(float f) { return gfx::FloatBits(f); }
}  // namespace

void SpiralFireParams::SetDefaults() {
    const float f0[6] = {10.0f, 10.0f, 10.0f, 10.0f, 16.0f, 16.0f};
    int i = 0;
    // Floats are stored as their bit patterns. The running index must end at 29, the size of the
    // block.
    for (float f : f0) words[i++] = Bits(f);
    words[i++] = 0;
    words[i++] = Bits(360.0f);
    words[i++] = 0;
    words[i++] = Bits(1.0f);
    words[i++] = 0;
    for (int k = 0; k < 8; ++k) words[i++] = Bits(1.0f);
    words[i++] = 0;
    words[i++] = Bits(7.5f);
    words[i++] = 0;
    for (float f : {5.0f, 5.0f, 16.0f, 2.0f}) words[i++] = Bits(f);
    // A plain integer, as is the last word: read these through I, not F.
    words[i++] = 1;
    words[i++] = Bits(30.0f);
    words[i++] = 1;
}

float SpiralFireParams::F(int i) const { return i >= 0 && i < 29 ? gfx::BitsFloat(words[i]) : 0.0f; }

FlowerSpreadEffectScene::FlowerSpreadEffectScene() {
    params.SetDefaults();
    particleCount = 0;
}

FlowerSpreadEffectScene::~FlowerSpreadEffectScene() { particleCount = 0; }

FeatherSpreadEffect::FeatherSpreadEffect(INextTaskManager* manager, CNextScene* scene, uint32_t taskPriority)
    : EffectTask(manager, scene, taskPriority), scene_(new (std::nothrow) FlowerSpreadEffectScene()) {
    params.SetDefaults();
    SetFadeOut(5000);
}

FeatherSpreadEffect::~FeatherSpreadEffect() {
    // The scene goes before the sprite instance and the task parts.
    scene_.reset();
}
