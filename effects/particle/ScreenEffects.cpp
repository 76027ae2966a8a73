/*
 * Draws three effects from a copy of the frame so far: an echo that redraws the copy inset, a
 * radial blur centred on a world point, and a ripple that grows and fades at one. Each task owns
 * its scene: OnApplied fills it from the event and puts it on the draw list, UpdateSprite
 * refreshes its size and colour from the frame count, and StepEffect counts frames and stops the
 * task. The radial blur also needs the shared blur texture to be loaded.
 */
#include "effects/particle/ScreenEffects.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "actor/EffectEvent.h"
#include "app/Application.h"
#include "app/TaskPriority.h"
#include "app/StartupList.h"
#include "effects/EffectFactory.h"
#include "effects/EffectShader.h"
#include "engine/Math3D.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextPostEffect.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "platform/gfx.h"

namespace {

// The refraction and the smear draw with the shared effect shader's
// techniques 9 and 10, made on first use on the device.
bool Ready(CNextGraphic* graphic) { return EffectShader::Ensure(graphic); }

// Holds one reference, which ReleaseTexture gives back.
INextTex*& BlurTexture() {
    static INextTex* t = nullptr;
    return t;
}
// Borrowed: nothing here releases it, so whoever sets it must keep it alive or set it back to
// null.
CNextPostEffect*& PostOverride() {
    static CNextPostEffect* p = nullptr;
    return p;
}
gfx::Device*& BlurTextureDevice() {
    static gfx::Device* d = nullptr;
    return d;
}

// Called as a device is released; a texture loaded on another device stays.
void ReleaseBlurWithDevice(gfx::Device* device) {
    if (device && BlurTextureDevice() == device) EffectBlur::ReleaseTexture();
}

// A float ratio with a divisor of 0 (or less) read as done.
float Ratio(int32_t n, int32_t d) { return d > 0 ? std::min(1.0f, float(n) / float(d)) : 1.0f; }

// The array runs red, green, blue, alpha while the word has alpha on top: 0x80FF0000 unpacks to 1,
// 0, 0 and about 0.5, and packs back to the same word.
uint32_t Pack(const float c[4]) {
    return ScreenFxByte(c[3]) << 24 | ScreenFxByte(c[0]) << 16 | ScreenFxByte(c[1]) << 8 | ScreenFxByte(c[2]);
}

void Unpack(uint32_t argb, float out[4]) {
    out[0] = float(argb >> 16 & 0xFF) / 255.0f;
    out[1] = float(argb >> 8 & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24 & 0xFF) / 255.0f;
}

// The frame so far into the graphics context's full-size screen copy.
bool CopyFrame(CNextGraphic* graphic) {
    gfx::Device* d = graphic->Device();
    CNextSurface& copy = graphic->ScreenCopy();
    if (!copy.surface || !copy.texture) return false;
    gfx::Surface* target = d->GetRenderTarget(0);
    if (!target) return false;
    const bool ok = d->StretchRect(target, nullptr, copy.surface, nullptr, gfx::Filter::None);
    target->Release();
    return ok;
}

// Draws a four-vertex strip with the technique; the caller set its matrices.
void DrawStrip(CNextGraphic* graphic, int32_t technique, gfx::Texture* tex, const ScreenFxVertex v[4]) {
    gfx::Device* d = graphic->Device();
    if (!EffectShader::SelectTechnique(technique, graphic)) return;
    NextRender::SetBlendMode(d, kBlendNormal);
    d->SetRenderState(gfx::RS::AlphaBlendEnable, 1);
    d->SetRenderState(gfx::RS::ZEnable, 0);
    d->SetRenderState(gfx::RS::ZWriteEnable, 0);
    NextShader* fx = EffectShader::Shader();
    fx->SetTexture(SEMID_TEX_DIFFUSE, tex);
    // Callers run CopyFrame first, which makes sure this texture exists. The copy is needed
    // because a render target should not be sampled while it is being drawn to.
    fx->SetTexture(SEMID_TEX_STAGE6, graphic->ScreenCopy().texture->GetTexture());
    uint32_t passes = 0;
    fx->Begin(&passes);
    if (passes > 0 && fx->BeginPass(0) == 0) {
        d->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, v, sizeof v[0]);
        fx->EndPass();
    }
    fx->End();
    NextRender::ResetBlendMode(d);
    // Depth test and depth write are left on, whatever they were before the strip.
    d->SetRenderState(gfx::RS::ZEnable, 1);
    d->SetRenderState(gfx::RS::ZWriteEnable, 1);
}

}  // namespace

uint32_t ScreenFxByte(float v) {
    if (v >= 1.0f) return 255;
    // The negated test also catches NaN, whose conversion to an integer is undefined.
    if (!(v > 0.0f)) return 0;
    return uint32_t(v * 255.0f + 0.5f);
}

ScreenFxShader::Stats& ScreenFxShader::DrawStats() {
    static Stats s;
    return s;
}

void ScreenFxShader::Release() { EffectShader::Release(); }

// --- blur -----------------------------------------------------------------------------------

void RegisterScreenEffects() {
    static bool registered = false;
    CommonKeyChain2D().Bind2D(ActionKey{"129"}, &EffectBlur::Create);
    CommonKeyChain2D().Bind2D(ActionKey{"50"}, &EffectDefence::Create);
    EffectPool::Reserve(sizeof(EffectBlur), 4);
    // A repeated call binds and reserves again but must not add a second start-up entry.
    if (registered) return;
    registered = true;
    GetStartupList().Register({StartupPhase::ResidentData, 1220, "blur texture", [] { return EffectBlur::LoadTexture(); },
                               [] {
                                   EffectBlur::ReleaseTexture();
                                   ScreenFxShader::Release();
                               }});
}

EffectTask* EffectBlur::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) EffectBlur(m, s, p);
}

// The scene is a member, so it must leave the draw list before its memory goes.
EffectBlur::~EffectBlur() { scene_.Detach(); }

int EffectBlur::LoadTexture() {
    NextFile::RequestSetDirectory("data/common");
    NextBuffer buffer;
    const NextRequestHandle read = NextFile::RequestRead("blur.dds", &buffer);
    NextFile::RequestResetDirectory();
    // The read fills the buffer, so nothing may look at it before this wait.
    NextFile::WaitIdle();
    const bool got = read && NextFile::GetRequestResult(read) == 0 && buffer.data;
    if (!got || !LoadTexture(GetGraphic(), buffer.data, size_t(buffer.size)))
        NextDebug::Printf("EffectBlur: blur.dds could not be read; the positioned blur draws nothing\n");
    NextBuffer::Free(&buffer);
    // A failed load is only printed; the answer is 0 either way.
    return 0;
}

bool EffectBlur::LoadTexture(CNextGraphic* graphic, const uint8_t* dds, size_t size) {
    // The old texture goes first, so a failed load leaves none.
    ReleaseTexture();
    INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
    if (!textures || !dds || size == 0) return false;
    BlurTexture() = textures->LoadFromMemory(dds, size, nullptr, false);
    BlurTextureDevice() = graphic->Device();
    gfx::AddDeviceReleaseHook(ReleaseBlurWithDevice);
    return BlurTexture() != nullptr;
}

void EffectBlur::ReleaseTexture() {
    if (BlurTexture()) BlurTexture()->Release();
    BlurTexture() = nullptr;
    BlurTextureDevice() = nullptr;
}

INextTex* EffectBlur::Texture() { return BlurTexture(); }
void EffectBlur::SetPostEffect(CNextPostEffect* post) { PostOverride() = post; }

void EffectBlur::OnApplied(const EffectEvent& e) {
    Unpack(e.colour[0], colour0_);
    Unpack(e.colour[1], colour1_);
    // A word that is no number counts as 0, so no draw is fed a NaN.
    const auto word = [&e](int i) { return std::isfinite(e.exParam[i]) ? e.exParam[i] : 0.0f; };
    // Words 0 and 1 are the starting scales, 2 and 3 the factors UpdateSprite multiplies them by.
    scaleX_ = word(0), scaleY_ = word(1), fx_ = word(2), fy_ = word(3);
    span_ = e.length;
    frame_ = 0;
    // A positioned blur holds still for the event's length and then changes over fadeOut; the
    // other form changes from the start and ends at the length.
    if (GetSubId() != 0) {
        positioned_ = 1;
        extra_ = e.fadeOut;
        std::copy(e.position, e.position + 3, scene_.position);
    } else {
        positioned_ = 0;
        extra_ = 0;
    }
    ++(positioned_ ? ScreenFxShader::DrawStats().radialsMade : ScreenFxShader::DrawStats().echoesMade);
    scene_.positioned = positioned_;
    scene_.scaleX = scaleX_, scene_.scaleY = scaleY_;
    scene_.colour = Pack(colour0_);
    scene_.SetEnabled(true);
    // Clamped first, since a negative priority would turn into a huge unsigned one.
    if (CNextScene* list = GetScene()) list->InsertByPriority(&scene_, uint32_t(std::max(0, priority_)));
}

void EffectBlur::UpdateSprite(int32_t) {
    float t;
    if (!positioned_) {
        scaleX_ *= fx_, scaleY_ *= fy_;
        t = Ratio(frame_, span_);
    } else if (frame_ < span_) {
        t = 0.0f;
    } else {
        scaleX_ *= fx_, scaleY_ *= fy_;
        // With a span of 10 and an extra of 5, frame 12 gives t = 2/5. The scales compound with
        // every call: 0.01 with factor 1.5 becomes 0.015, then 0.0225.
        t = Ratio(frame_ - span_, extra_);
    }
    // An endless growth runs out of floats: it ends at 0, never at infinity.
    if (!std::isfinite(scaleX_)) scaleX_ = 0.0f;
    if (!std::isfinite(scaleY_)) scaleY_ = 0.0f;
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = colour0_[i] + (colour1_[i] - colour0_[i]) * t;
    scene_.colour = Pack(c);
    scene_.scaleX = scaleX_, scene_.scaleY = scaleY_;
}

void EffectBlur::StepEffect() {
    ++frame_;
    // A positioned blur of length 10 and fadeOut 5 stops as frame_ reaches 15.
    if (frame_ >= span_ + (positioned_ ? extra_ : 0)) Stop();
}

void EffectBlurScene::Draw(CNextGraphic* graphic) {
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    if (!d || !CopyFrame(graphic)) return;
    if (!positioned) {
        CNextPostEffect* post = PostOverride();
        if (!post) {
            CApplication* app = GetApplication();
            post = app ? app->GetPostEffect() : nullptr;
        }
        if (!post) return;
        // The scales inset the copy's texture coordinates on every side: a
        // small positive inset zooms into the middle, growing or relaxing.
        const auto inset = [](float s) { return std::isfinite(s) ? s : 0.0f; };
        post->DrawScreenCopy(graphic, 0.0f, 0.0f, inset(scaleX), inset(scaleY), colour);
        if (CNextView* view = graphic->CurrentView()) view->SetViewport(graphic);
        ++ScreenFxShader::DrawStats().echo;
        return;
    }
    INextTex* blur = BlurTexture();
    if (!blur || !blur->GetTexture() || !Ready(graphic)) return;
    // The world point on the screen, in clip coordinates after the divide.
    float sx = 0.0f, sy = 0.0f;
    if (const CNextView* view = graphic->CurrentView()) {
        const m3d::Vec4 p = m3d::Transform(m3d::Vec3{position[0], position[1], position[2]}, view->viewProjection);
        // Without a usable w the blur stays centred on the screen.
        if (p.w != 0.0f && std::isfinite(p.w)) sx = p.x / p.w, sy = p.y / p.w;
    }
    // Shifts the texture so that its middle lands on the point: sx = 0.5 makes a = -0.25, and u,
    // running from a to a + 1, is 0.5 at clip x 0.5. The sign of b differs because v runs
    // downwards. The z slot carries scaleX, not a depth.
    const float a = -0.5f * sx, b = 0.5f * sy, z = scaleX;
    const ScreenFxVertex v[4] = {{-1, 1, z, colour, a, b},
                                 {1, 1, z, colour, a + 1, b},
                                 {-1, -1, z, colour, a, b + 1},
                                 {1, -1, z, colour, a + 1, b + 1}};
    DrawStrip(graphic, EffectShader::kBlur, blur->GetTexture(), v);
    ++ScreenFxShader::DrawStats().radial;
}

// --- defence --------------------------------------------------------------------------------

EffectTask* EffectDefence::Create(INextTaskManager* m, CNextScene* s, uint32_t p) {
    return new (std::nothrow) EffectDefence(m, s, p);
}

EffectDefence::~EffectDefence() { scene_.Detach(); }

void EffectDefence::OnApplied(const EffectEvent& e) {
    frame_ = 0;
    // Without an instance the texture is null and Draw shows nothing.
    INextTex* t = instance_ ? instance_->GetTexture(0) : nullptr;
    scene_.SetTexture(t);
    std::copy(e.position, e.position + 3, scene_.position);
    std::fill(scene_.size, scene_.size + 3, 0.0f);
    scene_.alpha = 1.0f;
    scene_.growth = std::isfinite(e.exParam[0]) ? e.exParam[0] : 0.0f;
    scene_.colour = e.colour[0];
    scene_.SetEnabled(true);
    // Uses a fixed priority instead of the task's own, unlike the blur.
    if (CNextScene* list = GetScene()) list->InsertByPriority(&scene_, TaskPriority(19) + kPriorityOffset);
    span_ = e.length;
    ++ScreenFxShader::DrawStats().ripplesMade;
}

void EffectDefence::UpdateSprite(int32_t) {
    // Growth is fast at first and then slows. At t = 0.5, u is 0.75, so a growth of 4 gives size
    // 3.2 and alpha 0.4375; at t = 1 alpha reaches 0.
    const float t = Ratio(frame_, span_), u = 1.0f - (1.0f - t) * (1.0f - t);
    std::fill(scene_.size, scene_.size + 3, scene_.growth * u + 0.2f);
    scene_.alpha = 1.0f - u * u;
}

void EffectDefence::StepEffect() {
    ++frame_;
    if (frame_ >= span_) Stop();
}

void EffectDefenceScene::SetTexture(INextTex* t) {
    // Added before the old one is released, so setting the same texture again cannot destroy it in
    // between.
    if (t) t->AddRef();
    if (texture) texture->Release();
    texture = t;
}

void EffectDefenceScene::Detach() {
    CNextScene::Detach();
    ReleaseResources();
}

void EffectDefenceScene::Draw(CNextGraphic* graphic) {
    gfx::Device* d = graphic ? graphic->Device() : nullptr;
    const CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    // CopyFrame stands last so that the copy is made only when everything else is in place.
    if (!d || !view || !texture || !texture->GetTexture() || !Ready(graphic) || !CopyFrame(graphic)) return;
    // Applied from left to right: turn to the view, scale, move, project. The task sets all three
    // sizes equal, so scaling after the turn does not skew the quad.
    const m3d::Mat4 wvp = view->billboard * m3d::Scaling(size[0], size[1], size[2]) *
                          m3d::Translation(position[0], position[1], position[2]) * view->viewProjection;
    EffectShader::Shader()->SetMatrix(SEMID_MAT_WORLDVIEWPROJECTION, wvp);
    // Cuts off instead of rounding, so 0.5 gives 127. The result replaces the alpha of the event's
    // colour.
    const uint32_t a = alpha >= 1.0f ? 255u : alpha > 0.0f ? uint32_t(alpha * 255.0f) : 0u;
    const uint32_t c = a << 24 | (colour & 0x00FFFFFFu);
    const ScreenFxVertex v[4] = {
        {-1, -1, 0, c, 0, 0}, {1, -1, 0, c, 1, 0}, {-1, 1, 0, c, 0, 1}, {1, 1, 0, c, 1, 1}};
    DrawStrip(graphic, EffectShader::kScreen, texture->GetTexture(), v);
    ++ScreenFxShader::DrawStats().ripple;
}
