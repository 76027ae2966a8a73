/*
 * Draws three simple shapes, a screen rectangle, a line sphere and a textured ribbon, through one
 * effect and a set of vertex layouts that they all share. InitShared has to run first, since
 * without the effect every Draw here returns before touching the device. Each shape prepares its
 * own vertices, then its Draw picks a layout and a technique and runs the passes. The ribbon needs
 * Create, then Reset or Push, then Draw: Push resamples two splines into the strip that Draw
 * sends. The shared objects go away with their device through a release hook.
 */
#include "engine/NextPrimitive.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextRender.h"
#include "engine/NextTex.h"
#include "engine/ShaderLibrary.h"

namespace {

// Builds the single pass of a technique. Culling is off so that flat shapes show from both sides.
// Blending is switched on without factors, so the caller's blend mode decides how the colours mix.
NextEffectPassDesc Pass(const char* vs, const char* fs, bool depth, bool textured) {
    using gfx::RS;
    NextEffectPassDesc p;
    p.name = "P0";
    p.vertexShader = vs;
    p.fragmentShader = fs;
    p.states = {{RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)}, {RS::Lighting, 0}, {RS::AlphaBlendEnable, 1}};
    // Depth testing is only ever switched off here. With depth true the pass leaves ZEnable alone,
    // which is what lets the sphere's own zEnable setting survive into its draw.
    if (!depth) p.states.push_back({RS::ZEnable, 0});
    if (textured) {
        // Textured shapes may still be hidden by nearer geometry but write no depth, so blended
        // surfaces drawn later behind them are not cut out.
        p.states.push_back({RS::ZWriteEnable, 0});
        p.samplers.push_back({"MeshTextureSamplerClamp", "g_DiffuseTex", 0, gfx::Filter::Linear, gfx::Filter::Linear,
                              gfx::Filter::None, gfx::Address::Clamp, gfx::Address::Clamp});
        p.samplers.push_back({"PreScreenTextureSampler", "g_HeatNoise", 1, gfx::Filter::Linear, gfx::Filter::Linear,
                              gfx::Filter::None, gfx::Address::Clamp, gfx::Address::Clamp});
    }
    return p;
}

// The byte offsets in these three tables have to match the vertex structs passed with them. Here
// four floats fill bytes 0 to 15 and the colour follows at 16.
const gfx::VertexElement kScreenDecl[] = {
    {0, 0, static_cast<uint8_t>(gfx::DeclType::Float4), 0, static_cast<uint8_t>(gfx::DeclUsage::PositionT), 0},
    {0, 16, static_cast<uint8_t>(gfx::DeclType::Color), 0, static_cast<uint8_t>(gfx::DeclUsage::Color), 0},
    gfx::kDeclEnd,
};
const gfx::VertexElement k3DDecl[] = {
    {0, 0, static_cast<uint8_t>(gfx::DeclType::Float3), 0, static_cast<uint8_t>(gfx::DeclUsage::Position), 0},
    {0, 12, static_cast<uint8_t>(gfx::DeclType::Color), 0, static_cast<uint8_t>(gfx::DeclUsage::Color), 0},
    gfx::kDeclEnd,
};
const gfx::VertexElement kTextured3DDecl[] = {
    {0, 0, static_cast<uint8_t>(gfx::DeclType::Float3), 0, static_cast<uint8_t>(gfx::DeclUsage::Position), 0},
    {0, 12, static_cast<uint8_t>(gfx::DeclType::Color), 0, static_cast<uint8_t>(gfx::DeclUsage::Color), 0},
    {0, 16, static_cast<uint8_t>(gfx::DeclType::Float2), 0, static_cast<uint8_t>(gfx::DeclUsage::TexCoord), 0},
    gfx::kDeclEnd,
};

// What all primitives share. The device pointer takes no reference; it records whose objects these
// are, so that the release hook can tell its own device from another.
struct Shared {
    std::unique_ptr<NextShader> effect;
    gfx::Device* device = nullptr;  // of the declarations and the effect
    gfx::VertexDecl* decls[CNextPrimitive::kDeclCount] = {};
    NextTechniqueHandle techniques[CNextPrimitive::kTechniqueCount] = {};
};

Shared& S() {
    static Shared s;
    return s;
}

// Borrowed: nothing here releases the list, so it has to outlive the ribbons' draws or be set back
// to null.
INextTexArray* g_textureList = nullptr;

// Runs every pass of the current technique around draw.
template <class F>
void EachPass(NextShader* fx, F&& draw) {
    uint32_t passes = 0;
    fx->Begin(&passes);
    for (uint32_t p = 0; p < passes; ++p) {
        // A pass that fails to begin is skipped without EndPass, which keeps the two calls paired,
        // and End still runs after the loop.
        if (fx->BeginPass(p) != 0) continue;
        draw();
        fx->EndPass();
    }
    fx->End();
}

}  // namespace

// InitShared stores the handle of name i in slot i, and the Draw methods pick slots by the kTech
// constants, so this order has to match those constants.
const char* const CNextPrimitive::kTechniqueNames[kTechniqueCount] = {
    "Tech2DPrim", "Tech3DPrim", "Tech3DSword", "Tech3DSwordDimens", "Tech3DCylinder", "TechFlame",
};

const NextEffectDesc& NextPrimitiveEffectDesc() {
    static const NextEffectDesc desc = [] {
        NextEffectDesc d;
        // The matrices, lights, fog and UV values as the models' effect has them.
        d.params = NextSharedEffectDesc().params;
        d.params.push_back({"g_DiffuseTex", "SEMID_TEX_DIFFUSE", NextParamType::Texture, 1, false, {}});
        // The ribbon's Draw fills this slot with the quarter-size screen copy, using the specular
        // semantic.
        d.params.push_back({"g_HeatNoise", "SEMID_TEX_SPECULAR", NextParamType::Texture, 1, false, {}});
        d.techniques = {
            {"Tech2DPrim", {Pass(glsl::primitive::kScreenVS, glsl::kVertexColourFS, false, false)}},
            {"Tech3DPrim", {Pass(glsl::primitive::k3DVS, glsl::kVertexColourFS, true, false)}},
            {"Tech3DSword", {Pass(glsl::kTextured3DVS, glsl::primitive::kTexturedFS, true, true)}},
            {"Tech3DSwordDimens", {Pass(glsl::kTextured3DVS, glsl::primitive::kDimensFS, true, true)}},
            {"Tech3DCylinder", {Pass(glsl::kTextured3DVS, glsl::primitive::kTexturedFS, true, true)}},
            {"TechFlame", {Pass(glsl::kTextured3DVS, glsl::primitive::kTexturedFS, true, true)}},
        };
        return d;
    }();
    return desc;
}

namespace {

// Ignores devices other than the one InitShared was given, so releasing a second device leaves the
// shared objects in place.
void ReleaseSharedWithDevice(gfx::Device* device) {
    if (device && S().device == device) CNextPrimitive::ReleaseShared();
}

}  // namespace

int CNextPrimitive::InitShared(gfx::Device* device) {
    // Drops any earlier set first, so a repeated call leaks nothing and a null device amounts to a
    // plain release. The result is 0 on every path; callers learn whether drawing is possible from
    // Effect().
    ReleaseShared();
    if (!device) return 0;
    Shared& s = S();
    s.device = device;
    gfx::AddDeviceReleaseHook(ReleaseSharedWithDevice);
    s.effect = std::make_unique<NextShader>();
    if (s.effect->CreateFromMemory(NextPrimitiveEffectDesc()) == 0) {
        for (int i = 0; i < kTechniqueCount; ++i)
            s.techniques[i] = s.effect->Effect()->GetTechniqueByName(kTechniqueNames[i]);
    } else {
        NextDebug::Printf("CNextPrimitive: the primitive effect could not be made\n");
    }
    s.decls[kDeclScreen] = device->CreateVertexDecl(kScreenDecl);
    s.decls[kDecl3D] = device->CreateVertexDecl(k3DDecl);
    s.decls[kDeclTextured3D] = device->CreateVertexDecl(kTextured3DDecl);
    return 0;
}

// Can be called repeatedly, because each pointer is cleared once released. The technique handles
// came from the effect and mean nothing after it is gone, so they are cleared too.
void CNextPrimitive::ReleaseShared() {
    Shared& s = S();
    s.effect.reset();
    for (auto*& d : s.decls) {
        if (d) d->Release();
        d = nullptr;
    }
    for (auto& t : s.techniques) t = nullptr;
    s.device = nullptr;
}

// Null both before InitShared and when the wrapper exists without an effect inside, so one test is
// enough for callers.
NextShader* CNextPrimitive::Effect() { return S().effect && S().effect->Effect() ? S().effect.get() : nullptr; }
gfx::VertexDecl* CNextPrimitive::Declaration(int i) { return i >= 0 && i < kDeclCount ? S().decls[i] : nullptr; }
NextTechniqueHandle CNextPrimitive::TechniqueHandle(int i) {
    return i >= 0 && i < kTechniqueCount ? S().techniques[i] : nullptr;
}

// -- base ---------------------------------------------------------------------

CNextPrimitiveBase::~CNextPrimitiveBase() { ReleaseBuffers(); }

void CNextPrimitiveBase::ReleaseBuffers() {
    if (vertexBuffer_) vertexBuffer_->Release();
    if (indexBuffer_) indexBuffer_->Release();
    vertexBuffer_ = indexBuffer_ = nullptr;
}

// -- square -------------------------------------------------------------------

void CNextSquare::SetRect(float l, float t, float r, float b) {
    // Corners run top left, top right, bottom left, bottom right, the order in which a four-vertex
    // triangle strip fills the rectangle.
    const float xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) {
        vertices_[i].x = xs[i];
        vertices_[i].y = ys[i];
        vertices_[i].z = 0;
        vertices_[i].rhw = 1;
    }
}

// A negative index colours all four corners; an index above 3 matches none and changes nothing.
void CNextSquare::SetColor(uint32_t argb, int index) {
    for (int i = 0; i < 4; ++i)
        if (index < 0 || index == i) vertices_[i].color = argb;
}

void CNextSquare::SetAlphaByte(uint8_t alpha, int index) {
    for (int i = 0; i < 4; ++i)
        if (index < 0 || index == i)
            vertices_[i].color = (vertices_[i].color & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
}

void CNextSquare::SetAlpha(float alpha, int index) {
    // Written so that NaN fails the comparison and becomes 0, keeping the cast below in range. The
    // byte is truncated: 0.5 gives 127.5 and is stored as 127.
    float a = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
    SetAlphaByte(static_cast<uint8_t>(a * 255.0f), index);
}

void CNextSquare::Draw(CNextGraphic* graphic) {
    // One corner with some alpha is enough to draw, since the colour is interpolated across the
    // rectangle; it is skipped only when all four are fully transparent.
    bool visible = false;
    for (const NextScreenVertex& v : vertices_) visible |= (v.color >> 24) != 0;
    NextShader* fx = CNextPrimitive::Effect();
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    if (!visible || !fx || !d) return;
    d->SetVertexDecl(CNextPrimitive::Declaration(CNextPrimitive::kDeclScreen));
    fx->SetTechnique(CNextPrimitive::TechniqueHandle(CNextPrimitive::kTech2DPrim));
    uint32_t passes = 0;
    fx->Begin(&passes);
    if (passes > 0 && fx->BeginPass(0) == 0) {
        d->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, vertices_, sizeof(NextScreenVertex));
        fx->EndPass();
    }
    fx->End();
}

// -- sphere -------------------------------------------------------------------

int CNextSphere::Build(gfx::Device* device, int slices, uint32_t color, float diameter) {
    // The old buffers go first, so a failed build leaves an empty sphere whose Draw returns at
    // once.
    ReleaseBuffers();
    vertexCount_ = lineCount_ = 0;
    if (!device) return -1;
    const uint32_t n = static_cast<uint32_t>(std::clamp(slices, kMinSlices, kMaxSlices));
    const float r = diameter / 2;
    std::vector<NextColorVertex> v;
    v.reserve(static_cast<size_t>(n) * (n + 1));
    // Makes n + 1 rings of n points. The angle a takes a full turn, so the rings run from the top
    // to the bottom and back up: with n = 8, ring 0 is at y = r, ring 4 at y = -r and ring 8 at y
    // = r again, 72 vertices in all.
    for (uint32_t i = 0; i <= n; ++i) {
        float a = static_cast<float>(i) * 2 * m3d::kPi / static_cast<float>(n);
        for (uint32_t j = 0; j < n; ++j) {
            float b = static_cast<float>(j) * 2 * m3d::kPi / static_cast<float>(n);
            v.push_back({std::cos(b) * r * std::sin(a), std::cos(a) * r, std::sin(b) * r * std::sin(a), color});
        }
    }
    std::vector<uint16_t> idx;
    idx.reserve(static_cast<size_t>(4) * n * n);
    for (uint32_t k = 0; k < n; ++k)
        for (uint32_t j = 0; j < n; ++j) {
            // The modulo joins a ring's last point to its first: with n = 8, j = 7 is followed by
            // 0. The extra ring keeps base + next + n within the vertices when k is n - 1.
            uint32_t base = k * n, next = (j + 1) % n;
            // Indices are 16 bits wide and the largest is n * (n + 1) - 1, so kMaxSlices must not
            // exceed 255. All cells form one line strip, so a line also runs from each cell's
            // fourth corner to the first corner of the next cell.
            for (uint32_t e : {base + j, base + next, base + next + n, base + n + j}) idx.push_back(static_cast<uint16_t>(e));
        }
    vertexBuffer_ = device->CreateVertexBuffer(v.size() * sizeof v[0], v.data());
    // The index buffer is tried only once the vertex buffer exists, so the single test below
    // catches either failure.
    indexBuffer_ = vertexBuffer_ ? device->CreateIndexBuffer(idx.size() * 2, idx.data()) : nullptr;
    if (!indexBuffer_) {
        ReleaseBuffers();
        return -1;
    }
    vertexCount_ = static_cast<uint32_t>(v.size());
    // A line strip of m indices has m - 1 lines: n = 8 gives 256 indices and 255 lines.
    lineCount_ = static_cast<uint32_t>(idx.size()) - 1;
    return 0;
}

void CNextSphere::Draw(CNextGraphic* graphic) {
    NextShader* fx = CNextPrimitive::Effect();
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    if (!vertexBuffer_ || !fx || !d || !view) return;
    world_ = m3d::Scaling(scaleX, scaleY, scaleZ);
    // The translation sits in the fourth row, as the world * viewProjection order below requires,
    // so the position is not affected by the scale.
    world_.m[3][0] = posX, world_.m[3][1] = posY, world_.m[3][2] = posZ;
    fx->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, world_ * view->viewProjection);
    d->SetRenderState(gfx::RS::ZEnable, zEnable);
    d->SetVertexDecl(CNextPrimitive::Declaration(CNextPrimitive::kDecl3D));
    fx->SetTechnique(CNextPrimitive::TechniqueHandle(CNextPrimitive::kTech3DPrim));
    EachPass(fx, [&] {
        d->SetStreamSource(vertexBuffer_, sizeof(NextColorVertex));
        d->SetIndices(indexBuffer_);
        d->DrawIndexedPrimitive(gfx::Primitive::LineStrip, 0, 0, vertexCount_, 0, lineCount_);
    });
    // Sets depth testing on for the draws that follow, whatever it was before this one.
    d->SetRenderState(gfx::RS::ZEnable, 1);
}

// -- tracks -------------------------------------------------------------------

int NextSplineVec3::Build(int32_t n) {
    // If one axis fails, all three are released, so the tracks never differ in length.
    if (x_.Build(n, nullptr) != 0 || y_.Build(n, nullptr) != 0 || z_.Build(n, nullptr) != 0) {
        Release();
        return -1;
    }
    return 0;
}

void NextSplineVec3::PushBack(const m3d::Vec3& p) {
    x_.PushBack(p.x);
    y_.PushBack(p.y);
    z_.PushBack(p.z);
}

void NextSplineVec3::Fill(const m3d::Vec3& p) {
    x_.Fill(p.x);
    y_.Fill(p.y);
    z_.Fill(p.z);
}

m3d::Vec3 NextSplineVec3::Evaluate(float t) const { return {x_.Evaluate(t), y_.Evaluate(t), z_.Evaluate(t)}; }

void NextSplineVec3::Release() {
    x_.Release();
    y_.Release();
    z_.Release();
}

// -- ribbon -------------------------------------------------------------------

void CNextSpectrum::SetTextureList(INextTexArray* list) { g_textureList = list; }
INextTexArray* CNextSpectrum::TextureList() { return g_textureList; }

int CNextSpectrum::Create(int, int32_t capacity) {
    // Everything is cleared before the capacity check, so a failed Create leaves vertices_ null,
    // the sign by which Reset, Push and Draw do nothing.
    vertices_.reset();
    scratch_.reset();
    top_.Release();
    bottom_.Release();
    capacity_ = filled_ = 0;
    offset = m3d::Vec3();
    textureNumber = 0;
    blend = 0;
    // Fewer than three keys make no spline, and the strip needs two segments.
    if (capacity < kMinCapacity) return -1;
    // Each sample yields a top and a bottom vertex, hence the factor of 2. The allocations return
    // null instead of throwing, so running out of memory ends in the same cleanup as a failed
    // spline.
    size_t count = static_cast<size_t>(capacity) * kStepsPerSegment * 2;
    vertices_.reset(new (std::nothrow) NextTexColorVertex[count]);
    scratch_.reset(new (std::nothrow) NextTexColorVertex[count]);
    if (!vertices_ || !scratch_ || top_.Build(capacity) != 0 || bottom_.Build(capacity) != 0) {
        vertices_.reset();
        scratch_.reset();
        top_.Release();
        bottom_.Release();
        return -1;
    }
    capacity_ = capacity;
    return 0;
}

// Puts every key at one position, so the ribbon starts collapsed and no old trail shows. The Push
// at the end rewrites the strip and leaves filled_ at 1.
void CNextSpectrum::Reset(const m3d::Vec3& top, const m3d::Vec3& bottom) {
    if (!vertices_) return;
    top_.Fill(top);
    bottom_.Fill(bottom);
    filled_ = 0;
    Push(top, bottom);
}

void CNextSpectrum::Push(const m3d::Vec3& top, const m3d::Vec3& bottom) {
    if (!vertices_) return;
    top_.PushBack(top);
    bottom_.PushBack(bottom);
    // The texture is stretched over the filled part only, using the count from before this push.
    // With capacity 10 and 4 filled, segments 0 to 5 keep u at 0, and each sample of segments 6 to
    // 9 adds 1 / (4 * kStepsPerSegment), so u reaches 1 at the last sample. On the first push
    // nothing is filled and u stays 0, which also avoids a division by zero.
    const int32_t before = filled_;
    const float c = before > 0 ? 1.0f / static_cast<float>(kStepsPerSegment * before) : 0.0f;
    const int32_t steps = kStepsPerSegment * capacity_;
    const int32_t unfilled = capacity_ - before;
    float u = 0;
    for (int32_t i = 0; i < steps; ++i) {
        // Dividing by steps - 1 makes the last sample land exactly on 1, the end of the spline.
        float s = static_cast<float>(i) / static_cast<float>(steps - 1);
        if (i / kStepsPerSegment >= unfilled) u += c;
        NextTexColorVertex& t = vertices_[2 * static_cast<size_t>(i)];
        NextTexColorVertex& b = vertices_[2 * static_cast<size_t>(i) + 1];
        m3d::Vec3 pt = top_.Evaluate(s), pb = bottom_.Evaluate(s);
        // Colours are baked in here, so a change of topColor or bottomColor shows only after the
        // next Push.
        t = {pt.x, pt.y, pt.z, topColor, u, 0.0f};
        b = {pb.x, pb.y, pb.z, bottomColor, u, 1.0f};
    }
    filled_ = std::min(filled_ + 1, capacity_);
}

void CNextSpectrum::Draw(CNextGraphic* graphic) {
    NextShader* fx = CNextPrimitive::Effect();
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    if (!vertices_ || !fx || !d || !view) return;
    // A negative number or a missing list gives no texture, and the ribbon is then not drawn at
    // all.
    INextTex* tex = g_textureList && textureNumber >= 0 ? g_textureList->Get(static_cast<uint32_t>(textureNumber)) : nullptr;
    if (!tex || !tex->GetTexture()) return;
    const size_t count = static_cast<size_t>(capacity_) * kStepsPerSegment * 2;
    // The offset is applied to a copy, so drawing repeatedly between pushes does not make it add
    // up in vertices_.
    for (size_t i = 0; i < count; ++i) {
        scratch_[i] = vertices_[i];
        scratch_[i].x += offset.x;
        scratch_[i].y += offset.y;
        scratch_[i].z += offset.z;
    }
    fx->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, view->viewProjection);
    d->SetVertexDecl(CNextPrimitive::Declaration(CNextPrimitive::kDeclTextured3D));
    // Comes before the passes begin, because the technique turns blending on but names no factors.
    NextRender::SetBlendMode(graphic, blend);
    fx->SetTexture(SEMID_TEX_DIFFUSE, tex->GetTexture());
    CNextSurface& copy = graphic->QuarterCopy();
    fx->SetTexture(SEMID_TEX_SPECULAR, copy.texture ? copy.texture->GetTexture() : nullptr);
    fx->SetTechnique(CNextPrimitive::TechniqueHandle(CNextPrimitive::kTech3DSwordDimens));
    // A strip of count vertices makes count - 2 triangles; Create's minimum capacity keeps this
    // from wrapping below zero.
    const uint32_t triangles = static_cast<uint32_t>(count) - 2;
    EachPass(fx, [&] { d->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, triangles, scratch_.get(), sizeof(NextTexColorVertex)); });
}
