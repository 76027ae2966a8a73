/*
 * Turns sprites into screen-space triangles and draws them in batches. CNextSprite::Draw rebuilds
 * its six vertices and passes them to the batch, which copies them into an aligned array. The
 * batch flushes that array in one draw call when it is full, when the texture or blend kind
 * changes, and at End. Begin fixes filtering and addressing for all sprites up to End, which puts
 * the device back to ordinary alpha blending.
 */
#include "engine/NextSprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextTex.h"
#include "engine/ShaderLibrary.h"

namespace {

// The techniques share one pair of shaders and differ in filter, addressing and alpha test.
// Without noAlphaTest the pass does not set AlphaTestEnable, so it sets only the reference value
// 0.
NextEffectTechniqueDesc SpriteTechnique(const char* name, gfx::Filter filter, gfx::Address address, bool noAlphaTest) {
    using gfx::RS;
    std::vector<NextEffectStateDesc> states = {
        {RS::ZEnable, 0},  {RS::ZWriteEnable, 0},   {RS::Lighting, 0},
        {RS::FogEnable, 0}, {RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)},
        {RS::AlphaBlendEnable, 1}, {RS::AlphaRef, 0},
    };
    if (noAlphaTest) states.push_back({RS::AlphaTestEnable, 0});
    NextEffectSamplerDesc sampler;
    sampler.uniform = "DiffuseSampler";
    sampler.texture = "g_DiffuseTex";
    sampler.stage = 0;
    sampler.minFilter = sampler.magFilter = filter;
    sampler.mipFilter = gfx::Filter::None;
    sampler.addressU = sampler.addressV = address;
    return {name, {{"P0", glsl::sprite::kSpriteVS, glsl::sprite::kSpriteFS, states, {sampler}}}};
}

// The offsets 0, 16, 20 and 24 must follow the field order of NextSpriteVertex, whose size is
// fixed at 32 bytes. PositionT marks positions as already transformed, so they are screen pixels.
const gfx::VertexElement kSpriteDecl[] = {
    {0, 0, static_cast<uint8_t>(gfx::DeclType::Float4), 0, static_cast<uint8_t>(gfx::DeclUsage::PositionT), 0},
    {0, 16, static_cast<uint8_t>(gfx::DeclType::Color), 0, static_cast<uint8_t>(gfx::DeclUsage::Color), 0},
    {0, 20, static_cast<uint8_t>(gfx::DeclType::Color), 0, static_cast<uint8_t>(gfx::DeclUsage::Color), 1},
    {0, 24, static_cast<uint8_t>(gfx::DeclType::Float2), 0, static_cast<uint8_t>(gfx::DeclUsage::TexCoord), 0},
    gfx::kDeclEnd,
};

constexpr uint32_t kVerticesPerSprite = 6;

}  // namespace

// Built on the first call and kept for the whole run. Init looks the techniques up by these names,
// so a renamed one must change in both places.
const NextEffectDesc& NextSpriteEffectDesc() {
    using gfx::Address;
    using gfx::Filter;
    static const NextEffectDesc desc = {
        {{"g_DiffuseTex", "SEMID_TEX_DIFFUSE", NextParamType::Texture, 1, false, {}}},
        {
            SpriteTechnique("TechSprite", Filter::Point, Address::Wrap, true),
            SpriteTechnique("TechSpriteAnti", Filter::Linear, Address::Wrap, false),
            SpriteTechnique("TechSpriteClamp", Filter::Point, Address::Clamp, true),
            SpriteTechnique("TechSpriteAntiClamp", Filter::Linear, Address::Clamp, false),
        },
    };
    return desc;
}

// ---------------------------------------------------------------------------
// The batch
// ---------------------------------------------------------------------------

CNextSpriteManager* CNextSpriteManager::Create(CNextGraphic* graphic, uint32_t capacity) {
    if (!graphic || !graphic->Device()) return nullptr;
    auto* batch = new (std::nothrow) CNextSpriteManager;
    if (!batch) return nullptr;
    if (!batch->Init(graphic->Device(), capacity)) {
        delete batch;
        return nullptr;
    }
    return batch;
}

CNextSpriteManager::~CNextSpriteManager() {
    if (decl_) decl_->Release();
}

// Returns 1 only when the array, the effect and the vertex layout all exist. The device is kept as
// a plain pointer that the destructor does not release, so it has to outlive the batch.
int CNextSpriteManager::Init(gfx::Device* device, uint32_t capacity) {
    if (!device || capacity == 0) return 0;
    device_ = device;
    // One extra vertex of room lets the array start on a 32-byte boundary.
    size_t count = static_cast<size_t>(capacity) * kVerticesPerSprite + 1;
    allocation_.reset(new (std::nothrow) NextSpriteVertex[count]);
    if (!allocation_) return 0;
    auto address = reinterpret_cast<uintptr_t>(allocation_.get());
    // Rounding up skips at most 31 bytes, less than the one spare vertex: an address ending in
    // 0x10 moves on 16 bytes to 0x20.
    vertices_ = reinterpret_cast<NextSpriteVertex*>((address + 31) & ~uintptr_t{31});
    capacity_ = capacity;
    effect_ = std::make_unique<NextShader>();
    if (effect_->CreateFromMemory(NextSpriteEffectDesc()) != 0) {
        NextDebug::Printf("CNextSpriteManager: the sprite effect could not be made\n");
        return 0;
    }
    NextEffect* fx = effect_->Effect();
    techSprite_ = fx->GetTechniqueByName("TechSprite");
    techAnti_ = fx->GetTechniqueByName("TechSpriteAnti");
    techClamp_ = fx->GetTechniqueByName("TechSpriteClamp");
    techAntiClamp_ = fx->GetTechniqueByName("TechSpriteAntiClamp");
    if (decl_) decl_->Release();
    decl_ = device_->CreateVertexDecl(kSpriteDecl);
    blend_ = kSpriteBlendNone;
    return decl_ ? 1 : 0;
}

void CNextSpriteManager::Begin(bool antialiased, bool clamped) {
    if (!vertices_) return;
    count_ = 0;
    texture_ = nullptr;
    antialiased_ = antialiased;
    clamped_ = clamped;
    begun_ = true;
    device_->SetVertexDecl(decl_);
}

// The blend operation is written for every known kind, so the reversed subtraction of
// kSpriteBlendSub cannot carry over into the next kind. That kind takes source times alpha from
// the target: 1.0 under a source of 0.5 with alpha 0.5 becomes 0.75. An unknown kind leaves the
// device as it is.
void CNextSpriteManager::SetBlend(int32_t blend) {
    using gfx::Blend;
    Blend src, dst;
    gfx::BlendOp op = gfx::BlendOp::Add;
    switch (blend) {
    case kSpriteBlendNormal: src = Blend::SrcAlpha, dst = Blend::InvSrcAlpha; break;
    case kSpriteBlendAdd: src = Blend::SrcAlpha, dst = Blend::One; break;
    case kSpriteBlendSub: src = Blend::SrcAlpha, dst = Blend::One, op = gfx::BlendOp::RevSubtract; break;
    case kSpriteBlendMul: src = Blend::Zero, dst = Blend::SrcColor; break;
    case kSpriteBlendOpaque: src = Blend::One, dst = Blend::Zero; break;
    default: return;
    }
    device_->SetRenderState(gfx::RS::BlendOp, static_cast<uint32_t>(op));
    device_->SetRenderState(gfx::RS::SrcBlend, static_cast<uint32_t>(src));
    device_->SetRenderState(gfx::RS::DestBlend, static_cast<uint32_t>(dst));
}

void CNextSpriteManager::Draw(INextTex* texture, const NextSpriteVertex* vertices, int32_t blend) {
    if (!vertices_ || !vertices) return;
    // Outside Begin and End a sprite becomes a batch of its own, point sampled and wrapped. Begin
    // sets begun_, so the inner call does not come back here.
    if (!begun_) {
        Begin(false, false);
        Draw(texture, vertices, blend);
        End();
        return;
    }
    if (count_ >= capacity_) Flush();
    // The queued sprites must be drawn before the texture or blend changes, as they were queued
    // under the old ones. After End the blend kind is kSpriteBlendNone, so the next sprite sets
    // its states even if its kind is the same as before.
    if (texture != texture_) {
        Flush();
        gfx::Texture* t = texture ? texture->GetTexture() : nullptr;
        if (t) effect_->SetTexture(SEMID_TEX_DIFFUSE, t);
        texture_ = texture;
    }
    if (blend != blend_) {
        Flush();
        SetBlend(blend);
        blend_ = blend;
    }
    // The vertices are copied, so the caller may change or rebuild its own before the batch is
    // drawn.
    std::memcpy(vertices_ + static_cast<size_t>(count_) * kVerticesPerSprite, vertices,
                sizeof(NextSpriteVertex) * kVerticesPerSprite);
    ++count_;
}

// Does nothing on an empty queue, so callers need not check first. Each sprite is two triangles:
// 10 sprites send 60 vertices as 20 triangles. The queue is emptied even when the pass cannot
// begin, and those sprites are then not drawn.
void CNextSpriteManager::Flush() {
    if (count_ == 0) return;
    NextTechniqueHandle tech = clamped_ ? (antialiased_ ? techAntiClamp_ : techClamp_)
                                        : (antialiased_ ? techAnti_ : techSprite_);
    effect_->SetTechnique(tech);
    // Other nodes may draw with their own layouts between two sprites.
    device_->SetVertexDecl(decl_);
    uint32_t passes = 0;
    effect_->Begin(&passes);
    if (passes > 0 && effect_->BeginPass(0) == 0) {
        device_->DrawPrimitiveUP(gfx::Primitive::TriangleList, count_ * 2, vertices_, sizeof(NextSpriteVertex));
        effect_->EndPass();
    }
    effect_->End();
    count_ = 0;
}

void CNextSpriteManager::End() {
    if (!vertices_) return;
    Flush();
    begun_ = false;
    texture_ = nullptr;
    blend_ = kSpriteBlendNone;
    device_->SetRenderState(gfx::RS::BlendFactor, 0xFFFFFFFFu);
    device_->SetRenderState(gfx::RS::BlendOp, static_cast<uint32_t>(gfx::BlendOp::Add));
    device_->SetRenderState(gfx::RS::SrcBlend, static_cast<uint32_t>(gfx::Blend::SrcAlpha));
    device_->SetRenderState(gfx::RS::DestBlend, static_cast<uint32_t>(gfx::Blend::InvSrcAlpha));
}

// ---------------------------------------------------------------------------
// The sprite
// ---------------------------------------------------------------------------

void CNextSprite::GetPosition(float* x, float* y) const {
    if (x) *x = x_;
    if (y) *y = y_;
}

void CNextSprite::GetScale(float* x, float* y) const {
    if (x) *x = scaleX_;
    if (y) *y = scaleY_;
}

void CNextSprite::SetSrcRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    SetSrcRectF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
}

void CNextSprite::SetSrcRectF(float x, float y, float width, float height) {
    src_[0] = x, src_[1] = y, src_[2] = width, src_[3] = height;
    flags_ &= ~kWholeTexture;
    normalized_ = false;
}

// kWholeTexture may stay set here because BuildVertices tests normalized_ first. src_ now holds
// two corners instead of a corner and a size, and the getters return these four numbers unchanged
// in meaning, so width and height then carry right and bottom.
void CNextSprite::SetSrcRectNormalized(float left, float top, float right, float bottom) {
    src_[0] = left, src_[1] = top, src_[2] = right, src_[3] = bottom;
    normalized_ = true;
}

namespace {
// Truncation without undefined behaviour for values outside the type.
int32_t Trunc(float v) {
    // Negating the comparison also catches NaN, which gives 0. The upper test uses 2147483648
    // because float cannot hold INT32_MAX exactly.
    if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
}
}  // namespace

// Negative values wrap in the unsigned result: -1.5 truncates to -1 and comes out as 4294967295.
void CNextSprite::GetSrcRect(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) const {
    uint32_t* out[4] = {x, y, width, height};
    for (int i = 0; i < 4; ++i)
        if (out[i]) *out[i] = static_cast<uint32_t>(Trunc(src_[i]));
}

void CNextSprite::GetSrcRectInt(NextSpriteRect* out) const {
    if (out) *out = {Trunc(src_[0]), Trunc(src_[1]), Trunc(src_[2]), Trunc(src_[3])};
}

void CNextSprite::GetSrcRectF(NextSpriteRectF* out) const {
    if (out) *out = {src_[0], src_[1], src_[2], src_[3]};
}

void CNextSprite::SetCorners(uint32_t* corners, uint32_t value, int corner) {
    if (corner < 0) {
        for (int i = 0; i < 4; ++i) corners[i] = value;
    } else if (corner <= 3) {
        corners[corner] = value;
    }
}

namespace {
uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    // The casts come before the shifts because a uint8_t would otherwise be promoted to signed
    // int, which a high alpha shifted by 24 does not fit. Bytes 255, 16, 32, 48 give 0xFF102030.
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}
}  // namespace

void CNextSprite::SetColor(uint32_t argb, int corner) { SetCorners(colors_, argb, corner); }
void CNextSprite::SetColor(uint8_t a, uint8_t r, uint8_t g, uint8_t b, int corner) {
    SetCorners(colors_, Argb(a, r, g, b), corner);
}
void CNextSprite::SetAddColor(uint32_t argb, int corner) { SetCorners(addColors_, argb, corner); }
void CNextSprite::SetAddColor(uint8_t a, uint8_t r, uint8_t g, uint8_t b, int corner) {
    SetCorners(addColors_, Argb(a, r, g, b), corner);
}

// NaN fails the comparison and counts as 0. An alpha of 0.5 gives 127.5, stored as 127, so white
// becomes 0x7FFFFFFF.
void CNextSprite::SetAlpha(float alpha, int corner) {
    float a = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
    uint32_t byte = static_cast<uint32_t>(a * 255.0f) << 24;
    for (int i = 0; i < 4; ++i)
        if (corner < 0 || corner == i) colors_[i] = (colors_[i] & 0x00FFFFFFu) | byte;
}

uint32_t CNextSprite::GetColor(int corner) const { return corner > 3 ? 0 : colors_[corner < 0 ? 0 : corner]; }
uint32_t CNextSprite::GetAddColor(int corner) const { return corner > 3 ? 0 : addColors_[corner < 0 ? 0 : corner]; }

// Picks texture coordinates and a pixel size, then places, turns and colours four corners and
// expands them to six vertices. Normalised coordinates win over the whole-texture flag, and the
// texel rectangle is the last choice. Without a texture, normalised coordinates give a 1 x 1 quad
// before scaling.
void CNextSprite::BuildVertices() {
    float texW = 1, texH = 1;
    if (texture_) {
        uint32_t w = 0, h = 0;
        texture_->GetInfo(&w, &h, nullptr);
        texW = static_cast<float>(w);
        texH = static_cast<float>(h);
    }
    float left = 0, top = 0, right = 0, bottom = 0, quadW, quadH;
    if (normalized_) {
        left = src_[0], top = src_[1], right = src_[2], bottom = src_[3];
        quadW = texW, quadH = texH;
    } else if (texture_ && (flags_ & kWholeTexture)) {
        // Stays just short of 1, where wrapped addressing would begin again at the opposite edge.
        right = bottom = 0.9999f;
        quadW = texW, quadH = texH;
    } else {
        // On a 64 x 64 texture the rectangle 16, 0, 32, 32 gives u from 0.25 to 0.7499; the small
        // inset keeps the far edge from reaching the next texel. A texture of zero size skips the
        // divisions and leaves all coordinates 0.
        if (texture_ && texW > 0 && texH > 0) {
            left = src_[0] / texW;
            top = src_[1] / texH;
            right = (src_[0] + src_[2]) / texW - 0.0001f;
            bottom = (src_[1] + src_[3]) / texH - 0.0001f;
        }
        // The quad size drops the fraction while the texture coordinates keep it: a width of 10.7
        // draws 10 pixels wide before scaling.
        quadW = static_cast<float>(Trunc(src_[2]));
        quadH = static_cast<float>(Trunc(src_[3]));
    }
    // A flip swaps texture coordinates only, so positions and corner colours stay where they are.
    if (flags_ & kFlipHorizontal) std::swap(left, right);
    if (flags_ & kFlipVertical) std::swap(top, bottom);

    // The offsets are relative to the sprite's position, and the pivot scales with the image. A
    // 32-pixel width at scale 2 with pivot 16 gives a half width of 32 and a centre of 32, so the
    // quad runs from 0 to 64 and its left edge sits at the position.
    float hw = quadW * scaleX_ * 0.5f, hh = quadH * scaleY_ * 0.5f;
    float cx = pivotX_ * scaleX_, cy = pivotY_ * scaleY_;
    float px[4] = {cx - hw, cx + hw, cx - hw, cx + hw};
    float py[4] = {cy - hh, cy - hh, cy + hh, cy + hh};
    const float us[4] = {left, right, left, right};
    const float vs[4] = {top, top, bottom, bottom};
    // This must come before the position is added, as it turns the corners around the origin. With
    // y growing downwards, a positive angle turns clockwise on the screen.
    if (rotation_ != 0.0f) {
        float c = std::cos(rotation_), s = std::sin(rotation_);
        for (int i = 0; i < 4; ++i) {
            float rx = px[i] * c - py[i] * s;
            float ry = px[i] * s + py[i] * c;
            px[i] = rx, py[i] = ry;
        }
    }
    NextSpriteVertex corners[4];
    for (int i = 0; i < 4; ++i) {
        // Pixel centres lie on integers; the quad's edges go half a pixel out.
        corners[i].SetPosition(px[i] + x_ - 0.5f, py[i] + y_ - 0.5f, z_, 1.0f).SetUV(us[i], vs[i]);
        corners[i].color = colors_[i];
        corners[i].addColor = addColors_[i];
    }
    // The two triangles share the diagonal from top-right to bottom-left and wind the same way.
    static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i) vertices_[i] = corners[kOrder[i]];
}

// The vertices are rebuilt even with no batch or texture, so Vertices() follows the current
// settings after each call.
void CNextSprite::Draw(CNextGraphic*) {
    BuildVertices();
    if (batch_ && texture_) batch_->Draw(texture_, vertices_, blend_);
}
