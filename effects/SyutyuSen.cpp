/*
 * Draws a burst of thin triangles around one point, built on the CPU and sent to the GPU as plain
 * clip-space triangles. SyutyuSen::SetParams cleans four floats, OnApplied projects the effect's
 * position, sizes the vertex array and makes the first set of lines, and StepEffect shows the
 * scene and later has Generate make new sets. Generate picks the angles, Line clips and writes one
 * triangle each, and CTriListScene::Draw uploads whatever count was reached. Parameters have to be
 * set before OnApplied, because the array is sized from the density. The shader objects are one
 * set shared by the scenes and are rebuilt when the device changes.
 */
#include "effects/SyutyuSen.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "actor/CharaTask.h"
#include "actor/EffectEvent.h"
#include "effects/EffectFactory.h"
#include "engine/NextDebug.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "engine/ShaderLibrary.h"
#include "platform/gfx.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Used for the line width in clip units and, when there is no view to ask, for an aspect of 1280 /
// 768 = 1.667.
constexpr float kRenderWidth = 1280.0f, kRenderHeight = 768.0f;

// The device is kept with the objects made on it, so that Draw can tell when they belong to
// another one.
struct TriListGpu {
    NextShader* shader = nullptr;
    NextTechniqueHandle technique = nullptr;
    NextParamHandle texture = nullptr;
    gfx::VertexDecl* decl = nullptr;
    gfx::Device* device = nullptr;
};
TriListGpu& Gpu() {
    static TriListGpu gpu;
    return gpu;
}

// Built on the first call and kept. The names are links: the sampler refers to "Tex", and Create
// looks up both "Tex" and "TriListTech", so a rename has to reach each place. Culling is off, so
// the winding of the corners does not matter.
const NextEffectDesc& TriListDesc() {
    static const NextEffectDesc desc = [] {
        NextEffectDesc d;
        d.params = NextSharedEffectDesc().params;
        d.params.push_back({"Tex", "SEMID_TEX_DIFFUSE", NextParamType::Texture, 1, false, {}});
        NextEffectPassDesc p;
        p.name = "Pass0";
        p.vertexShader = glsl::kPassThroughVS;
        p.fragmentShader = glsl::kTexturedColourFS;
        p.states = {{gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)}, {gfx::RS::Lighting, 0}};
        p.samplers.push_back({"TexSampler", "Tex", 0, gfx::Filter::Linear, gfx::Filter::Linear, gfx::Filter::None,
                              gfx::Address::Clamp, gfx::Address::Clamp});
        d.techniques = {{"TriListTech", {p}}};
        return d;
    }();
    return desc;
}

// Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. Values from 1 up give 255; negatives
// and NaN fail the second test and give 0.
uint32_t ToByte(float v) {
    if (v >= 1.0f) return 255;
    if (!(v > 0.0f)) return 0;
    return uint32_t(std::trunc(v * 255.0f + 0.5f));
}

// Another device's release must leave the shared objects alone, hence the comparison.
void ReleaseWithDevice(gfx::Device* device) {
    if (device && Gpu().device == device) TriListShader::Release();
}

}  // namespace

// Starts from an empty state, so calling it again replaces the old objects, and a null device or a
// failed shader leaves nothing behind.
bool TriListShader::Create(gfx::Device* device) {
    Release();
    if (!device) return false;
    TriListGpu& gpu = Gpu();
    auto* shader = new (std::nothrow) NextShader();
    if (!shader) return false;
    if (shader->CreateFromMemory(TriListDesc()) != 0 || !shader->Effect()) {
        NextDebug::Printf("TriListShader: the effect could not be made\n");
        delete shader;
        return false;
    }
    gpu.shader = shader;
    gpu.technique = shader->Effect()->GetTechniqueByName("TriListTech");
    gpu.texture = shader->Effect()->GetParameterByName("Tex");
    using gfx::DeclType;
    using gfx::DeclUsage;
    const auto el = [](uint16_t offset, DeclType type, DeclUsage usage, uint8_t index) {
        return gfx::VertexElement{0, offset, static_cast<uint8_t>(type), 0, static_cast<uint8_t>(usage), index};
    };
    // Has to mirror TriListVertex byte for byte: position at 0, colour at 16, texture coordinate
    // at 20, 28 bytes in all, which is the stride Draw passes.
    const gfx::VertexElement layout[] = {el(0, DeclType::Float4, DeclUsage::Position, 0),
                                         el(16, DeclType::Color, DeclUsage::Color, 0),
                                         el(20, DeclType::Float2, DeclUsage::TexCoord, 0), gfx::kDeclEnd};
    gpu.decl = device->CreateVertexDecl(layout);
    gpu.device = device;
    gfx::AddDeviceReleaseHook(ReleaseWithDevice);
    return true;
}

// Every pointer is cleared, so a second call does nothing. The technique and parameter handles
// came from the shader's effect and are dropped with it.
void TriListShader::Release() {
    TriListGpu& gpu = Gpu();
    delete gpu.shader;
    gpu.shader = nullptr;
    gpu.technique = nullptr;
    gpu.texture = nullptr;
    if (gpu.decl) gpu.decl->Release();
    gpu.decl = nullptr;
    gpu.device = nullptr;
}

// --- the scene ------------------------------------------------------------------------------

CTriListScene::~CTriListScene() {
    if (buffer_) buffer_->Release();
    Detach();
}

// The count goes back to 0, so nothing is drawn until SetCount. The array's size is also the limit
// that Line checks before it writes.
void CTriListScene::Build(uint32_t n) {
    vertices_.assign(size_t(n) * 3, TriListVertex{});
    count_ = 0;
}

void CTriListScene::Draw(CNextGraphic* graphic) {
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    if (!d || count_ == 0 || vertices_.empty()) return;
    TriListGpu& gpu = Gpu();
    if (!gpu.shader || !gpu.shader->Effect() || gpu.device != d) {
        if (!TriListShader::Create(d)) return;
    }
    // Sized for the whole array and not for count_, since the number of lines that survive
    // clipping differs from one set to the next.
    const size_t bytes = vertices_.size() * sizeof(TriListVertex);
    if (!buffer_ || device_ != d) {
        if (buffer_ && device_ == d) buffer_->Release();
        buffer_ = d->CreateVertexBuffer(bytes, nullptr);
        device_ = d;
        if (!buffer_) return;
    }
    d->UpdateBuffer(buffer_, 0, vertices_.data(), size_t(count_) * 3 * sizeof(TriListVertex));
    // Without the depth test the lines cover what was drawn before them, whatever depth the
    // projected centre has.
    d->SetRenderState(gfx::RS::ZEnable, 0);
    d->SetRenderState(gfx::RS::ZWriteEnable, 0);
    d->SetRenderState(gfx::RS::AlphaBlendEnable, 1);
    d->SetRenderState(gfx::RS::SrcBlend, static_cast<uint32_t>(gfx::Blend::SrcAlpha));
    d->SetRenderState(gfx::RS::DestBlend, static_cast<uint32_t>(gfx::Blend::InvSrcAlpha));
    NextEffect* fx = gpu.shader->Effect();
    fx->SetTechnique(gpu.technique);
    fx->SetTexture(gpu.texture, texture_);
    fx->Begin();
    fx->BeginPass(0);
    d->SetStreamSource(buffer_, sizeof(TriListVertex));
    d->SetVertexDecl(gpu.decl);
    d->DrawPrimitive(gfx::Primitive::TriangleList, 0, count_);
    fx->EndPass();
    fx->End();
    // Depth test and write are set to on here, not to the values they had before the call.
    d->SetRenderState(gfx::RS::ZEnable, 1);
    d->SetRenderState(gfx::RS::ZWriteEnable, 1);
}

// --- the effect -----------------------------------------------------------------------------

void RegisterSpeedLines() {
    CommonKeyChain2D().Bind2D(ActionKey{"4"}, &SyutyuSen::Create);
    EffectPool::Reserve(sizeof(SyutyuSen), 4);
}

EffectTask* SyutyuSen::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) SyutyuSen(m, s, p);
}

// Detach runs before any member is destroyed, and once more in the scene's own destructor.
SyutyuSen::~SyutyuSen() { scene_.Detach(); }

// A word of 0 asks for the default, so a true zero cannot be requested. With fewer than four words
// nothing is changed.
void SyutyuSen::SetParams(const float* words, int32_t count) {
    if (!words || count < 4) return;
    density_ = words[0], near_ = words[1], far_ = words[2], width_ = words[3];
    if (density_ == 0.0f) density_ = 0.17f;
    if (near_ == 0.0f) near_ = 0.4f;
    if (far_ == 0.0f) far_ = 0.6f;
    if (width_ == 0.0f) width_ = 1.0f;
    // Only NaN differs from itself. It would pass both range checks below and reach the conversion
    // to a line count.
    if (!(density_ == density_)) density_ = 0.17f;
    if (density_ < 0.0f) {
        NextDebug::Printf("SyutyuSen ExParam1 Density < 0 !\n");
        density_ = -density_;
    }
    if (density_ > 10.0f) {
        NextDebug::Printf("SyutyuSen ExParam1 Density > 10.0f Too Large !\n");
        density_ = 10.0f;
    }
    if (near_ < 0.0f) {
        NextDebug::Printf("SyutyuSen ExParam2 FadeRateNear < 0 !\n");
        near_ = 0.001f;
    } else if (near_ > 1.0f) {
        NextDebug::Printf("SyutyuSen ExParam2 FadeRateNear > 1.0 !\n");
        near_ = 0.999f;
    }
    if (far_ < 0.0f) {
        NextDebug::Printf("SyutyuSen ExParam3 FadeRateFar < 0 !\n");
        far_ = 0.001f;
    } else if (far_ > 1.0f) {
        NextDebug::Printf("SyutyuSen ExParam3 FadeRateFar > 1.0 !\n");
        far_ = 0.999f;
    }
    // Line picks its start radius between near_ and far_, so far_ must not be the smaller: 0.8 and
    // 0.6 become 0.8 and 0.801.
    if (near_ > far_) {
        NextDebug::Printf("SyutyuSen ExParam2 < ExParam3 !\n");
        far_ = near_ + 0.001f;
    }
    if (width_ < 0.0f) width_ = -width_;
    spreadFloor_ = 0.5f;
    // The render space's width, whatever the window.
    width_ = width_ * 15.0f / kRenderWidth;
}

// The centre is projected once, here; StepEffect does not follow later moves of the position.
// Without a view the position is not used and the centre is the middle of the screen. An early
// return leaves lines_ at 0, which keeps StepEffect idle.
void SyutyuSen::OnApplied(const EffectEvent& e) {
    EffectTask::OnApplied(e);
    if (!instance_ || !instance_->IsValid()) return;
    m3d::Vec3 c{0, 0, 0};
    float w = 1.0f;
    if (CNextGraphic* g = GetEffectGraphic(); g && g->Views()) {
        const m3d::Vec4 p =
            m3d::Transform(m3d::Vec3{position[0], position[1], position[2]}, g->Views()->Current().viewProjection);
        c = {p.x, p.y, p.z};
        w = p.w;
    }
    if (w == 0.0f) w = 1.0f;
    centre_[0] = c.x / w, centre_[1] = c.y / w, centre_[2] = c.z / w, centre_[3] = 1.0f;
    // A density of 0.17 gives 61.2, so 61 lines; 0.002 gives 0.72, so none.
    lines_ = uint32_t(std::max(0.0f, std::trunc(density_ * 360.0f)));
    if (lines_ == 0) return;
    INextTex* t = instance_->GetTexture(0);
    scene_.SetTexture(t ? t->GetTexture() : nullptr);
    // Must come before Generate, as Line drops what does not fit into the array.
    scene_.Build(lines_);
    Generate();
    if (CNextScene* list = GetScene()) {
        // A negative priority would turn into a huge unsigned number, so it is raised to 0 first.
        list->InsertByPriority(&scene_, uint32_t(std::max(0, priority_)));
        inserted_ = true;
    }
    scene_.SetEnabled(false);
}

// The first step only reveals the set made in OnApplied. After that, steps with an odd elapsed_
// make a new one.
void SyutyuSen::StepEffect() {
    if (lines_ == 0) return;
    if (!shown_) {
        shown_ = true;
        scene_.SetEnabled(true);
        return;
    }
    if (elapsed_ % 2 == 1) Generate();
}

void SyutyuSen::Generate() {
    ++generations_;
    const float* c0 = GetColor0();
    const uint32_t argb = ToByte(c0[3]) << 24 | ToByte(c0[0]) << 16 | ToByte(c0[1]) << 8 | ToByte(c0[2]);
    float aspect = kRenderWidth / kRenderHeight;
    if (CNextGraphic* g = GetEffectGraphic(); g && g->Views()) aspect = g->Views()->Current().aspect;
    // Lines for each 15-degree sector, so that no direction stays bare. Density 0.17 gives 2.55,
    // so 2 in each of 24 sectors, 48 in all; the other 13 of 61 get free angles. Below about 0.067
    // this is 0 and all the angles are free.
    const uint32_t k = uint32_t(std::trunc(density_ * 15.0f));
    uint32_t drawn = 0;
    for (uint32_t s = 0; s < 24; ++s)
        for (uint32_t i = 0; i < k; ++i) {
            const float degrees = float(s * 15 + CountedRandomInt() % 16);
            Line(degrees * kPi / 180.0f, argb, aspect, &drawn);
        }
    for (uint32_t i = 24 * k; i < lines_; ++i) Line(CountedRandomReal() * 2.0f * kPi, argb, aspect, &drawn);
    // Lines rejected by clipping are not counted, so this can be less than lines_.
    scene_.SetCount(drawn);
}

// Writes one triangle with its tip at the inner point and its base on the box of half size kBox.
// Rejected lines leave *drawn as it was. The radius is drawn before the rejections and the spread
// after them, so a rejected line takes one random number fewer.
void SyutyuSen::Line(float angle, uint32_t argb, float aspect, uint32_t* drawn) {
    float a = std::fmod(angle, 2.0f * kPi);
    if (a < 0.0f) a += 2.0f * kPi;
    // The aspect stretches y because a clip unit is shorter in height than in width; the start
    // points then form a round ring on the screen.
    const float dx = std::cos(a), dy = std::sin(a) * aspect;
    const float r = near_ + CountedRandomReal() * (far_ - near_);
    float ix = centre_[0] + r * dx, iy = centre_[1] + r * dy;
    // The quadrant tells which two walls the ray heads for. The clamp catches an angle that rounds
    // to a full turn, which would index row 4.
    const int q = std::clamp(int(std::trunc(a / (kPi / 2.0f))), 0, 3);
    static constexpr float kSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const float sx = kSigns[q][0], sy = kSigns[q][1];
    // The start is already past a wall the ray heads for, so no part of the line can be inside.
    if (sx * ix > kBox || sy * iy > kBox) return;
    // Where the ray from the centre leaves the box.
    float t = 1e30f;
    // The nearer wall wins. From a centre at 0, 0 with 45 degrees and aspect 1.667, x would need t
    // = 1.556 and y 0.933, so the line ends at 0.66, 1.1.
    if (dx != 0.0f) t = std::min(t, (sx * kBox - centre_[0]) / dx);
    if (dy != 0.0f) t = std::min(t, (sy * kBox - centre_[1]) / dy);
    if (!(t < 1e29f)) return;
    const float ox = centre_[0] + t * dx, oy = centre_[1] + t * dy;
    // The inner point into the box along the line, x first, then y.
    if (std::fabs(ix) > kBox && ox != ix) {
        const float bx = ix > 0.0f ? kBox : -kBox;
        // Moves y by the same share of the line as x, which keeps the direction. From -1.5 to an
        // end at 1.1, the wall at -1.1 is 0.4 / 2.6 of the way.
        iy += (bx - ix) * (oy - iy) / (ox - ix);
        ix = bx;
    }
    if (std::fabs(iy) > kBox && oy != iy) {
        const float by = iy > 0.0f ? kBox : -kBox;
        ix += (by - iy) * (ox - ix) / (oy - iy);
        iy = by;
    }
    // A line that passes outside a corner is still out after both moves. The small margin allows
    // for rounding.
    if (std::fabs(ix) > kBox + 1e-5f || std::fabs(iy) > kBox + 1e-5f) return;
    const float len = std::sqrt(dx * dx + dy * dy);
    // The direction turned by 90 degrees and scaled to length 1, so the base is as wide for steep
    // lines as for flat ones in clip units.
    const float nx = len > 0.0f ? -dy / len : 0.0f, ny = len > 0.0f ? dx / len : 0.0f;
    const float spread = (spreadFloor_ + CountedRandomReal() * (1.0f - spreadFloor_)) * width_;
    CTriListScene::VertexList& v = scene_.Vertices();
    const size_t at = size_t(*drawn) * 3;
    if (at + 3 > v.size()) return;
    const float z = centre_[2];
    // w is 1 because the centre has already been divided by its w.
    v[at + 0] = {ix, iy, z, 1.0f, argb, 0.5f, 0.01f};
    v[at + 1] = {ox + nx * spread, oy + ny * spread, z, 1.0f, argb, 0.0f, 0.99f};
    v[at + 2] = {ox - nx * spread, oy - ny * spread, z, 1.0f, argb, 1.0f, 0.99f};
    ++*drawn;
}
