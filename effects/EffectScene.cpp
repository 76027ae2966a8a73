#include "effects/EffectScene.h"

#include <cstring>
#include <new>

#include "engine/NextTex.h"
#include "platform/gfx.h"

EffectScene::EffectScene() : CNextScene(0) { Reset(); }

EffectScene::~EffectScene() { ReleaseResources(); }

void EffectScene::Reset() {
    scale = 1.0f;
    technique = 2;
    blend = 1;
    visible = 1;
}

void EffectScene::ReleaseResources() {
    if (texture) texture->Release();
    texture = nullptr;
}

EffectParticleScene::EffectParticleScene() { Reset(); }

EffectParticleScene::~EffectParticleScene() { Release(); }

void EffectParticleScene::Reset() {
    quads_.clear();
    indices_.clear();
}

void EffectParticleScene::Release() {
    std::vector<EffectQuad>().swap(quads_);
    std::vector<uint16_t>().swap(indices_);
}

bool EffectParticleScene::AllocQuads(int32_t n) {
    // 16-bit indices reach 65536 vertices: 16384 quads.
    if (n < 0 || n > 16384) return false;
    try {
        quads_.assign(size_t(n), EffectQuad{});
        indices_.resize(size_t(n) * 6);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    for (int32_t q = 0; q < n; ++q) {
        const uint16_t b = uint16_t(q * 4);
        const uint16_t pattern[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3), b, uint16_t(b + 2)};
        std::memcpy(&indices_[size_t(q) * 6], pattern, sizeof pattern);
    }
    return true;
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
