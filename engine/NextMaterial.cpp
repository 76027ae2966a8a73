/*
 * Carries materials from decoded file records to effect parameters. The manager makes an array of
 * materials from bindings, and each material holds a counted share of a texture set plus its own
 * scroll and UV animation. StepUV advances both movements, and WriteTextures later sends their
 * current state with the textures. Clones share the texture sets, so a set has to be given back
 * through ReleaseShare and not deleted.
 */
#include "engine/NextMaterial.h"

#include <new>

#include "engine/NextAffTexture.h"
#include "engine/NextBytes.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"

namespace {

// Moves by one step at most: 1.25 becomes 0.25 and -0.25 becomes 0.75, but 2.5 becomes 1.5.
// Exactly 1 stays 1.
float Wrap01(float x) {
    if (x > 1.0f) return x - 1.0f;
    if (x < 0.0f) return x + 1.0f;
    return x;
}

gfx::Texture* DeviceTexture(INextTex* t) { return t ? t->GetTexture() : nullptr; }

}  // namespace

void CNextUVScroll::Step() {
    u = Wrap01(u + uSpeed);
    v = Wrap01(v + vSpeed);
}

NextMaterialRecord NextMaterialRecord::Read(const uint8_t* p) {
    using NextBytes::ReadF32;
    using NextBytes::ReadU32;
    NextMaterialRecord r;
    for (int i = 0; i < 4; ++i) r.texture[i] = static_cast<int32_t>(ReadU32(p + 4 * i));
    r.firstFrame = static_cast<int32_t>(ReadU32(p + 16));
    r.frameCount = static_cast<int32_t>(ReadU32(p + 20));
    r.uSpeed = ReadF32(p + 24);
    r.vSpeed = ReadF32(p + 28);
    r.blendKind = static_cast<int32_t>(ReadU32(p + 32));
    // Any nonzero word counts as 1, so the later narrowing to uint8_t cannot turn a value such as
    // 256 into 0.
    r.face = ReadU32(p + 36) != 0 ? 1 : 0;
    r.value = ReadF32(p + 40);
    return r;
}

int CNextAffMaterial::ReadRecord(const NextMaterialBinding& b, int32_t prefix) {
    filled = 1;
    face = static_cast<uint8_t>(b.record.face);
    blendKind = b.record.blendKind;
    value = b.record.value;
    scroll.uSpeed = b.record.uSpeed;
    scroll.vSpeed = b.record.vSpeed;
    scroll.u = scroll.v = 0.0f;
    // A binding without frames, or with a count of 0 or less, skips this step and leaves anime as
    // it was.
    if (b.frames && b.record.frameCount > 0 && anime.SetFrames(b.frames, b.record.frameCount) != 0) return -1;
    CNextAffTexture* set = CNextAffTexture::Create();
    if (!set) return -1;
    set->SetTextures(b.textures[0], b.textures[1], b.textures[2], b.textures[3], prefix);
    // The old share is dropped once the new set exists, so a failed creation leaves the previous
    // textures in place.
    if (textures) textures->ReleaseShare();
    textures = set;
    return 0;
}

void CNextAffMaterial::Release() {
    if (textures) textures->ReleaseShare();
    textures = nullptr;
    anime.Clear();
    scroll = CNextUVScroll{};
    blendKind = kDefaultBlend;
    value = 1.0f;
    filled = 0;
    face = 0;
}

// The target is emptied first, which drops its own share; copying onto itself returns early
// because that would empty the source.
int CNextAffMaterial::CopyInto(CNextAffMaterial& t) const {
    if (&t == this) return 0;
    t.Release();
    if (textures) {
        textures->AddShare();
        t.textures = textures;
    }
    t.blendKind = blendKind;
    t.value = value;
    t.scroll = scroll;
    t.face = face;
    t.filled = 1;
    anime.CloneInto(t.anime);
    // The frame counts are compared to detect a clone that did not get its frames.
    return anime.GetFrameCount() == t.anime.GetFrameCount() ? 0 : -1;
}

void CNextAffMaterial::WriteUVParams(const CNextAffMaterial& m, NextShader* fx, INextTex* first) {
    if (!fx) return;
    const float offsets[2] = {m.scroll.u, m.scroll.v};
    fx->SetFloatArray(SEMID_MATERIAL_UVSCROLL, offsets, 2);
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t w = 0, h = 0;
    if (first) first->GetInfo(&w, &h, nullptr);
    const NextUVFrame* f = m.anime.GetCurrentFrame();
    if (f && w > 0 && h > 0) {
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        // Frames are stored in texels and the effect gets fractions: u 64 and width 32 in a
        // texture 256 wide give 0.25 and 0.125. The size test above prevents a division by zero.
        rect[0] = f->u / fw;
        rect[1] = f->v / fh;
        rect[2] = f->width / fw;
        rect[3] = f->height / fh;
    }
    fx->SetFloatArray(SEMID_MATERIAL_UVANIME, rect, 4);
}

void CNextAffMaterial::WriteTextures(const CNextAffMaterial& m, NextShader* fx) {
    if (!fx || !m.textures) return;
    INextTex* t0 = m.textures->GetTexture(0);
    fx->SetTexture(SEMID_TEX_DIFFUSE, DeviceTexture(t0));
    WriteUVParams(m, fx, t0);
    fx->SetTexture(SEMID_TEX_SPECULAR, DeviceTexture(m.textures->GetTexture(1)));
    fx->SetTexture(SEMID_TEX_SHADE, DeviceTexture(m.textures->GetTexture(2)));
}

// The old materials are gone even when the arguments are then refused. A failure inside the loop
// keeps the array and its count, so the caller sees a partly filled manager until Release.
int CNextAffMaterialManager::ReadRecords(const NextMaterialBinding* bindings, int32_t count, int32_t prefix) {
    Release();
    if (count < 0 || (count > 0 && !bindings)) return -1;
    if (count > 0) {
        materials_.reset(new (std::nothrow) CNextAffMaterial[static_cast<size_t>(count)]);
        if (!materials_) return -1;
    }
    count_ = count;
    filled = 1;
    for (int32_t i = 0; i < count; ++i)
        if (materials_[i].ReadRecord(bindings[i], prefix) != 0) return -1;
    return 0;
}

int CNextAffMaterialManager::CloneInto(CNextAffMaterialManager& t) const {
    if (&t == this) return 0;
    t.Release();
    if (count_ > 0) {
        t.materials_.reset(new (std::nothrow) CNextAffMaterial[static_cast<size_t>(count_)]);
        if (!t.materials_) return -1;
    }
    t.count_ = count_;
    t.filled = filled;
    for (int32_t i = 0; i < count_; ++i)
        if (materials_[i].CopyInto(t.materials_[i]) != 0) return -1;
    return 0;
}

void CNextAffMaterialManager::Release() {
    // The destructor of each material gives back its texture share.
    materials_.reset();
    count_ = 0;
    filled = 0;
}

void CNextAffMaterialManager::StepUV() {
    for (int32_t i = 0; i < count_; ++i) {
        materials_[i].anime.Update();
        materials_[i].scroll.Step();
    }
}
