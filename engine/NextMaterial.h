// Materials of model meshes: a shared texture set, a UV scroll and a UV
// animation, the blend kind and the face flag, read from the 44-byte
// material records of a model file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/NextUVAnime.h"

class INextAffTexture;
class INextTex;
class NextShader;

// Texture-coordinate offsets that the effect adds; the speeds move them once
// per pose update, wrapped back into 0..1 by one step of 1.
class CNextUVScroll {
public:
    virtual ~CNextUVScroll() = default;
    void Step();

    float u = 0.0f, v = 0.0f;
    float uSpeed = 0.0f, vSpeed = 0.0f;
};

// One material record of a model file as it is stored.
struct NextMaterialRecord {
    static constexpr size_t kSize = 44;

    int32_t texture[4] = {-1, -1, -1, -1};
    int32_t firstFrame = -1;
    int32_t frameCount = 0;
    float uSpeed = 0.0f, vSpeed = 0.0f;
    int32_t blendKind = 6;
    int32_t face = 0;
    float value = 1.0f;

    // p holds kSize bytes.
    static NextMaterialRecord Read(const uint8_t* p);
};

// A record with what its indices name: the textures made from the file
// (null for none) and its first UV frame (null for none).
struct NextMaterialBinding {
    NextMaterialRecord record;
    INextTex* textures[4] = {};
    const NextUVFrame* frames = nullptr;
};

class CNextAffMaterial {
public:
    static constexpr int32_t kDefaultBlend = 6;

    CNextAffMaterial() = default;
    virtual ~CNextAffMaterial() { Release(); }
    CNextAffMaterial(const CNextAffMaterial&) = delete;
    CNextAffMaterial& operator=(const CNextAffMaterial&) = delete;

    // 0, or -1 when the UV frames or the texture set cannot be made.
    int ReadRecord(const NextMaterialBinding& binding, int32_t prefix);
    // Drops the texture set's share and the UV frames; back to the defaults.
    void Release();
    // Shares the texture set and copies everything else (the UV animation
    // restarts its counter, keeping its frame).
    int CopyInto(CNextAffMaterial& target) const;

    // UV scroll offsets and the animation rectangle of the current frame
    // over the size of the first texture ((0, 0, 1, 1) without either).
    static void WriteUVParams(const CNextAffMaterial& material, NextShader* effect, INextTex* firstTexture);
    // Textures 0, 1 and 2 as diffuse, specular and shade (an empty slot
    // binds none) with the UV parameters. Without a texture set nothing.
    static void WriteTextures(const CNextAffMaterial& material, NextShader* effect);

    INextAffTexture* textures = nullptr;
    CNextUVScroll scroll;
    CNextUVAnime anime;
    int32_t blendKind = kDefaultBlend;
    float value = 1.0f;
    uint8_t filled = 0;
    uint8_t face = 0;
};

class CNextAffMaterialManager {
public:
    CNextAffMaterialManager() = default;
    virtual ~CNextAffMaterialManager() = default;
    CNextAffMaterialManager(const CNextAffMaterialManager&) = delete;
    CNextAffMaterialManager& operator=(const CNextAffMaterialManager&) = delete;

    // count bindings from bindings; -1 on the first failure.
    int ReadRecords(const NextMaterialBinding* bindings, int32_t count, int32_t prefix);
    // The target gets new materials sharing the texture sets; -1 when memory
    // runs out.
    int CloneInto(CNextAffMaterialManager& target) const;
    void Release();

    int32_t Count() const { return count_; }
    CNextAffMaterial* Get(int32_t i) const { return i >= 0 && i < count_ ? &materials_[i] : nullptr; }
    // Every material's UV animation and scroll step.
    void StepUV();

    uint8_t filled = 0;

private:
    std::unique_ptr<CNextAffMaterial[]> materials_;
    int32_t count_ = 0;
};
