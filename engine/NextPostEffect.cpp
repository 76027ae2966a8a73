/*
 * Draws the full-screen effects: bloom, particle composite, heat haze and edge lines, as
 * screen-aligned quads that run techniques of one shader effect. Init loads what they need and
 * records failures as bits instead of stopping; the draw methods test their own needs and return
 * quietly when something is absent. DrawPass and DrawAddSurface are the building blocks, and the
 * longer effects chain them through shared quarter-size surfaces. When an effect has nothing to
 * add, its technique is still opened and closed so that later drawing finds the same device
 * states. The haze also keeps a surface toggle and a quiet-call counter between calls.
 */
#include "engine/NextPostEffect.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"

// In the order of the technique indices.
const char* const CNextPostEffect::kTechniqueNames[kTechniqueCount] = {
    "ZEdge",      "BrightPass",    "DownScale",     "UpScale",          "Combine",        "BloomHorizon",
    "BloomVertical", "GaussianBlurH", "GaussianBlurV", "GreenChannelCopy", "BloomVertical2", "ToneMap",
    "DofCombine", "Heatup",        "BlendSurface",  "AddSurface",
};

// The order has to match the texture indices, since DrawHeat picks its textures by kFireDistortion
// and kFlame.
const char* const CNextPostEffect::kTextureFiles[kTextureCount] = {"firedistortion.dds", "firebase.dds", "flame.dds"};

namespace {

struct PassVertex {  // x, y, z, rhw and two coordinate pairs: 32 bytes
    float x, y, z, rhw;
    float u0, v0, u1, v1;
};
// The draw calls pass the struct's size as the stride while the layout comes from an FVF code, so
// a new field or padding would make the shader read shifted data.
static_assert(sizeof(PassVertex) == 32);

struct AddVertex {  // x, y, z, rhw, colour and one pair: 28 bytes
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
// The colour has to sit between position and coordinates, because that is the order an FVF layout
// prescribes: 16 + 4 + 8 bytes.
static_assert(sizeof(AddVertex) == 28);

struct EdgeVertex {  // x, y, z, rhw and five pairs: 56 bytes
    float x, y, z, rhw;
    float t[5][2];
};
static_assert(sizeof(EdgeVertex) == 56);

// Expands the FVF code into an element list and builds the declaration from it. Null on any
// failure, which Init turns into kMissingDeclaration.
gfx::VertexDecl* MakeDecl(gfx::Device* device, uint32_t fvf) {
    std::vector<gfx::VertexElement> elements;
    if (!device || !gfx::ElementsFromFvf(fvf, elements, nullptr)) return nullptr;
    return device->CreateVertexDecl(elements.data());
}

// Takes the pointer by reference and nulls it, so dropping the same declaration twice does no
// harm.
void Drop(gfx::VertexDecl*& decl) {
    if (decl) decl->Release();
    decl = nullptr;
}

float Size(uint32_t n) { return static_cast<float>(n); }

}  // namespace

CNextPostEffect::CNextPostEffect() = default;

CNextPostEffect::~CNextPostEffect() { Release(); }

// Overwrites the pointers without freeing anything, so it may run only after Release has let go of
// what they held. The bloom default (1, 0, 0, 1) makes BloomAddsNothing true, so bloom stays off
// until other values are set.
void CNextPostEffect::ResetValues() {
    for (INextTex*& t : textures_) t = nullptr;
    effect_ = nullptr;
    for (NextTechniqueHandle& t : techniques_) t = nullptr;
    edgeDistanceX_ = edgeDistanceY_ = 1.0f;
    edgeColorScale_ = edgeColorMax_ = 1.0f;
    const float bloom[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    SetBloomParam(bloom);
}

// Can be called repeatedly, since each pointer ends up null. Settings go too: bloom and edge
// values return to their defaults.
void CNextPostEffect::Release() {
    for (CNextSurface& s : surfaces_) s.Release();
    for (INextTex* t : textures_)
        if (t) t->Release();
    delete effect_;
    for (gfx::VertexDecl** d : {&declTex2_, &declTex1_, &declColorTex1_, &declTex5_}) Drop(*d);
    ResetValues();
    missing_ = 0;
}

// Starts with Release, so a second Init does not leak, but bloom and edge values set before the
// call are lost and have to be set again.
int CNextPostEffect::Init(CNextGraphic* graphic, uint32_t width, uint32_t height) {
    Release();
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    effect_ = new NextShader;
    effect_->Init(device);
    // Nonzero means failure. With the effect gone the technique loop below finds no handles
    // either, so a missing effect also raises kMissingTechnique.
    if (effect_->CreateFromMemory(NextPostEffectDesc()) != 0) {
        delete effect_;
        effect_ = nullptr;
        missing_ |= kMissingEffect;
    }
    heatToggle_ = 0;
    // Starting at the limit lets the first call without a heat source go past it and skip at once,
    // instead of fading a haze that was never there.
    quietHeatCalls_ = kHazeFadeCalls;  // the heat surfaces start cleared

    for (CNextSurface& s : surfaces_) {
        // The shift by two quarters each side: 1280 x 720 gives surfaces of 320 x 180.
        if (s.Create(CNextSurface::kTexture, graphic, width >> 2, height >> 2, gfx::Format::A8R8G8B8, 0) != 0)
            missing_ |= kMissingSurface;
        // The heat mask is blended onto, so no surface may start with
        // whatever the memory held.
        ClearSurface(graphic, &s);
    }

    for (int i = 0; i < kTechniqueCount; ++i) {
        techniques_[i] = effect_ ? effect_->Effect()->GetTechniqueByName(kTechniqueNames[i]) : nullptr;
        if (!techniques_[i]) missing_ |= kMissingTechnique;
    }

    NextBuffer files[kTextureCount];
    // The root is set just around these loads and cleared right after, so that later loads are not
    // looked up under data/common.
    NextFile::SetDataRoot("data/common");
    for (int i = 0; i < kTextureCount; ++i) NextFile::LoadSync(kTextureFiles[i], &files[i].data, &files[i].size);
    NextFile::ClearDataRoot();
    INextTexManager* textures = graphic ? graphic->TexManager() : nullptr;
    for (int i = 0; i < kTextureCount; ++i) {
        // A file that could not be read leaves its texture at the null set by Release, and the
        // next test records it.
        if (textures && files[i].data)
            textures_[i] = textures->LoadFromMemory(files[i].data, static_cast<size_t>(files[i].size), nullptr, true);
        if (!textures_[i] || !textures_[i]->GetTexture()) missing_ |= kMissingTexture;
    }
    // The file data has to stay until the textures have been created from it, so the buffers are
    // freed after the loop.
    NextBuffer::FreeArray(files, kTextureCount);

    // The number of coordinate pairs sits in its own bit field of the FVF code. The shift binds
    // tighter than the |, so no brackets are needed.
    declTex2_ = MakeDecl(device, gfx::kFvfXyzRhw | 2u << gfx::kFvfTexCountShift);
    declTex1_ = MakeDecl(device, gfx::kFvfXyzRhw | 1u << gfx::kFvfTexCountShift);
    declColorTex1_ = MakeDecl(device, gfx::kFvfXyzRhw | gfx::kFvfDiffuse | 1u << gfx::kFvfTexCountShift);
    declTex5_ = MakeDecl(device, gfx::kFvfXyzRhw | 5u << gfx::kFvfTexCountShift);
    if (!declTex2_ || !declTex1_ || !declColorTex1_ || !declTex5_) missing_ |= kMissingDeclaration;

    if (missing_) {
        std::string what;
        // Indexed by bit number, so the order must follow the kMissing flags. Bits 0 and 4
        // together print "the effect, vertex layouts".
        const char* names[] = {"the effect", "surfaces", "techniques", "distortion textures", "vertex layouts"};
        for (int bit = 0; bit < 5; ++bit)
            if (missing_ & (1u << bit)) what += (what.empty() ? "" : ", ") + std::string(names[bit]);
        NextDebug::Printf("CNextPostEffect: missing %s; the passes that need them are skipped\n", what.c_str());
    }
    // Callers never look at the result; MissingParts() tells what failed.
    return 0;
}

// An index out of range gives null, which CanDraw treats like a technique that was not found.
NextTechniqueHandle CNextPostEffect::TechniqueHandle(int index) const {
    return index >= 0 && index < kTechniqueCount ? techniques_[index] : nullptr;
}

INextTex* CNextPostEffect::DistortionTexture(int index) const {
    return index >= 0 && index < kTextureCount ? textures_[index] : nullptr;
}

// The value must hold four floats. The first is what BGBrightnessSetter copies to the models; the
// other three decide in BloomAddsNothing whether the bloom chain runs.
void CNextPostEffect::SetBloomParam(const float value[4]) {
    for (int i = 0; i < 4; ++i) bloomParam_[i] = value[i];
}

// Checks the wrapper and the device texture inside it, because BindSource dereferences both
// without a test.
bool CNextPostEffect::HasTexture(const CNextSurface* s) { return s && s->texture && s->texture->GetTexture(); }

// Covers effect, technique and target. Source textures and the vertex declaration are left to the
// caller to test.
bool CNextPostEffect::CanDraw(CNextSurface* target, int technique) const {
    return effect_ && effect_->Effect() && TechniqueHandle(technique) && target && target->surface;
}

// A null source leaves the stage as it was. Any other source must have passed HasTexture.
void CNextPostEffect::BindSource(int semantic, CNextSurface* source) {
    if (source) effect_->SetTexture(semantic, source->texture->GetTexture());
}

void CNextPostEffect::ClearSurface(CNextGraphic* graphic, CNextSurface* surface) {
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device || !surface || !surface->surface) return;
    // When Begin fails nothing was pushed, so End must not run.
    if (!graphic->TargetStack().Begin(graphic, surface, nullptr, nullptr)) return;
    // Clear reaches no further than the viewport, so it is widened to the whole surface first. It
    // is not put back here; DrawHeatup resets the view's viewport once it is done.
    device->SetViewport({0, 0, static_cast<int32_t>(surface->width), static_cast<int32_t>(surface->height), 0, 1});
    device->Clear(gfx::kClearTarget, 0, 1.0f, 0);
    graphic->TargetStack().End(graphic);
}

// Runs the technique's first pass over the whole target. The tests come before the target is
// pushed, so no early return leaves the target stack unbalanced.
void CNextPostEffect::DrawPass(CNextGraphic* graphic, CNextSurface* target, CNextSurface* source1,
                               CNextSurface* source2, CNextSurface* source3, int technique) {
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device || !declTex2_ || !CanDraw(target, technique)) return;
    for (CNextSurface* s : {source1, source2, source3})
        if (s && !HasTexture(s)) return;
    // For a target 320 wide the quad runs from -0.5 to 319.5 while u runs from 0 to 1.
    const float w = Size(target->width), h = Size(target->height);
    // The half-pixel shift puts each texel on its pixel.
    const PassVertex v[4] = {
        {-0.5f, -0.5f, 0, 1, 0, 0, 0, 0},
        {w - 0.5f, -0.5f, 0, 1, 1, 0, 0, 0},
        {-0.5f, h - 0.5f, 0, 1, 0, 1, 0, 0},
        {w - 0.5f, h - 0.5f, 0, 1, 1, 1, 0, 0},
    };
    if (!graphic->TargetStack().Begin(graphic, target, nullptr, nullptr)) return;
    device->SetViewport({0, 0, static_cast<int32_t>(target->width), static_cast<int32_t>(target->height), 0, 1});
    effect_->SetTechnique(techniques_[technique]);
    BindSource(SEMID_TEX_STAGE1, source1);
    BindSource(SEMID_TEX_STAGE2, source2);
    BindSource(SEMID_TEX_STAGE3, source3);
    uint32_t passes = 0;
    effect_->Begin(&passes);
    device->SetVertexDecl(declTex2_);
    effect_->BeginPass(0);
    device->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, v, sizeof v[0]);
    effect_->EndPass();
    effect_->End();
    graphic->TargetStack().End(graphic);
}

// The wrappers with one source feed stage 2 and leave stage 1 untouched. Passing the source in the
// other position would make the shader sample whatever an earlier pass had bound.
void CNextPostEffect::DrawBrightPass(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kBrightPass);
}
void CNextPostEffect::DrawDownScale(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kDownScale);
}
void CNextPostEffect::DrawUpScale(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kUpScale);
}
void CNextPostEffect::DrawCombine(CNextGraphic* g, CNextSurface* t, CNextSurface* s1, CNextSurface* s2) {
    DrawPass(g, t, s1, s2, nullptr, kCombine);
}
void CNextPostEffect::DrawBloomHorizon(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kBloomHorizon);
}
void CNextPostEffect::DrawBloomVertical(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kBloomVertical);
}
void CNextPostEffect::DrawGaussianBlurH(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kGaussianBlurH);
}
void CNextPostEffect::DrawGaussianBlurV(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kGaussianBlurV);
}
void CNextPostEffect::DrawGreenChannelCopy(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kGreenChannelCopy);
}
void CNextPostEffect::DrawBloomVertical2(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kBloomVertical2);
}
void CNextPostEffect::DrawToneMap(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kToneMap);
}
// Its three sources fill stages 1 to 3 in argument order.
void CNextPostEffect::DrawDofCombine(CNextGraphic* g, CNextSurface* t, CNextSurface* s1, CNextSurface* s2,
                                     CNextSurface* s3) {
    DrawPass(g, t, s1, s2, s3, kDofCombine);
}
void CNextPostEffect::DrawBlendSurface(CNextGraphic* g, CNextSurface* t, CNextSurface* s) {
    DrawPass(g, t, nullptr, s, nullptr, kBlendSurface);
}

// Like DrawPass, but dx and dy move the quad in pixels and iu and iv trim the sampled area on both
// sides. An iu of 0.1 samples u from 0.1 to 0.9 and so enlarges the picture; 0 takes the whole
// source.
void CNextPostEffect::DrawAddSurface(CNextGraphic* graphic, CNextSurface* target, CNextSurface* source,
                                     float dx, float dy, uint32_t color, float iu, float iv) {
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device || !declColorTex1_ || !CanDraw(target, kAddSurface) || !HasTexture(source)) return;
    const float w = Size(target->width), h = Size(target->height);
    const AddVertex v[4] = {
        {-0.5f + dx, -0.5f + dy, 0, 1, color, iu, iv},
        {w - 0.5f + dx, -0.5f + dy, 0, 1, color, 1 - iu, iv},
        {-0.5f + dx, h - 0.5f + dy, 0, 1, color, iu, 1 - iv},
        {w - 0.5f + dx, h - 0.5f + dy, 0, 1, color, 1 - iu, 1 - iv},
    };
    if (!graphic->TargetStack().Begin(graphic, target, nullptr, nullptr)) return;
    device->SetViewport({0, 0, static_cast<int32_t>(target->width), static_cast<int32_t>(target->height), 0, 1});
    effect_->SetTechnique(techniques_[kAddSurface]);
    BindSource(SEMID_TEX_STAGE2, source);
    uint32_t passes = 0;
    effect_->Begin(&passes);
    device->SetVertexDecl(declColorTex1_);
    effect_->BeginPass(0);
    device->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, v, sizeof v[0]);
    effect_->EndPass();
    effect_->End();
    graphic->TargetStack().End(graphic);
}

// The quarter-size copy of the screen goes through the bright pass into A, is blurred across into
// B and down into A, and A is combined onto the target. The copy has to be filled earlier in the
// frame, as ScreenCopyManager does.
void CNextPostEffect::DrawBloom(CNextGraphic* graphic, CNextSurface* target) {
    if (!graphic || !effect_ || !effect_->Effect()) return;
    CNextSurface* a = &surfaces_[kBloomA];
    CNextSurface* b = &surfaces_[kBloomB];
    CNextSurface* copy = &graphic->QuarterCopy();
    // Half a chain would add whatever the surfaces held before.
    for (int t : {kBrightPass, kBloomHorizon, kBloomVertical, kCombine})
        if (!CanDraw(target, t)) return;
    if (!HasTexture(a) || !HasTexture(b) || !HasTexture(copy)) return;
    // Skips four passes whose sum would be zero, but leaves the states and viewport that the full
    // chain would leave.
    if (BloomAddsNothing()) {
        LeaveStatesOf(kCombine);
        if (CNextView* view = graphic->CurrentView()) view->SetViewport(graphic);
        return;
    }
    effect_->Effect()->SetFloatArray(effect_->Effect()->GetParameterByName("g_BloomParam"), bloomParam_, 4);
    DrawPass(graphic, a, nullptr, copy, nullptr, kBrightPass);
    // A and B take turns because a surface cannot be sampled while it is the render target.
    DrawPass(graphic, b, nullptr, a, nullptr, kBloomHorizon);
    DrawPass(graphic, a, nullptr, b, nullptr, kBloomVertical);
    DrawPass(graphic, target, nullptr, a, nullptr, kCombine);
    // The passes set the viewport to their own targets' size, so the view's viewport is put back
    // for the nodes that follow.
    if (CNextView* view = graphic->CurrentView()) view->SetViewport(graphic);
}

bool CNextPostEffect::BloomAddsNothing() const {
    // The bright pass's alpha is 0 everywhere once 1 - w is no more than its
    // guard; the add is colour x y + alpha x z.
    const float y = bloomParam_[1], z = bloomParam_[2], w = bloomParam_[3];
    // The default (1, 0, 0, 1) adds nothing because y and z are 0. With (1, 0, 0.5, 1) the guard
    // decides, as 1 - w is 0; with (1, 0, 0.5, 0.6) it is 0.4 and the chain has to run.
    return y == 0.0f && (z == 0.0f || !(1.0f - w > 1e-6f));
}

// Opens and closes the first pass without drawing, for the device states this leaves behind. It
// tests nothing, so the caller must already know that the effect and technique exist.
void CNextPostEffect::LeaveStatesOf(int technique) {
    effect_->SetTechnique(techniques_[technique]);
    uint32_t passes = 0;
    effect_->Begin(&passes);
    effect_->BeginPass(0);
    effect_->EndPass();
    effect_->End();
}

// Stands in for DrawParticleSurface when no particles were drawn: same closing technique, and the
// viewport that DrawAddSurface would set, without the two blurs.
void CNextPostEffect::SkipParticleSurface(CNextGraphic* graphic, CNextSurface* target) {
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device || !CanDraw(target, kAddSurface)) return;
    LeaveStatesOf(kAddSurface);
    device->SetViewport({0, 0, static_cast<int32_t>(target->width), static_cast<int32_t>(target->height), 0, 1});
}

// Blurs the source into B, then B into A, and adds A to the target unshifted. Bloom uses the same
// two surfaces, which works because either chain refills them before reading.
void CNextPostEffect::DrawParticleSurface(CNextGraphic* graphic, CNextSurface* target, CNextSurface* source) {
    CNextSurface* a = &surfaces_[kBloomA];
    CNextSurface* b = &surfaces_[kBloomB];
    for (int t : {kGaussianBlurV, kBloomHorizon, kAddSurface})
        if (!CanDraw(target, t)) return;
    // Tested up front, since DrawPass would skip silently and the final add would then put an old
    // picture on the target.
    if (!HasTexture(a) || !HasTexture(b) || !HasTexture(source)) return;
    DrawPass(graphic, b, nullptr, source, nullptr, kGaussianBlurV);
    DrawPass(graphic, a, nullptr, b, nullptr, kBloomHorizon);
    DrawAddSurface(graphic, target, a, 0, 0, 0xFFFFFFFFu, 0, 0);
}

// Draws one frame of fire shaped by the mask. It tests neither the device, the textures nor the
// declaration: DrawHeatup has to have done so.
void CNextPostEffect::DrawHeat(CNextGraphic* graphic, CNextSurface* target, float phase) {
    gfx::Device* device = graphic->Device();
    CNextSurface* mask = &surfaces_[kHeatMaskD];
    const float w = Size(target->width), h = Size(target->height);
    const PassVertex v[4] = {
        {-0.5f, -0.5f, 0, 1, 0, 0, 0, 0},
        {w - 0.5f, -0.5f, 0, 1, 1, 0, 0, 0},
        {-0.5f, h - 0.5f, 0, 1, 0, 1, 0, 0},
        {w - 0.5f, h - 0.5f, 0, 1, 1, 1, 0, 0},
    };
    if (!graphic->TargetStack().Begin(graphic, target, nullptr, nullptr)) return;
    device->SetViewport({0, 0, static_cast<int32_t>(target->width), static_cast<int32_t>(target->height), 0, 1});
    effect_->SetTechnique(techniques_[kHeatup]);
    effect_->SetFloat(SEMID_ARGV1, phase);
    BindSource(SEMID_TEX_STAGE1, mask);
    effect_->SetTexture(SEMID_TEX_STAGE2, textures_[kFireDistortion]->GetTexture());
    effect_->SetTexture(SEMID_TEX_STAGE4, textures_[kFlame]->GetTexture());
    uint32_t passes = 0;
    effect_->Begin(&passes);
    // This layout describes the first 24 bytes of a PassVertex. The stride of 32 steps over the
    // unused second coordinate pair.
    device->SetVertexDecl(declTex1_);
    effect_->BeginPass(0);
    device->DrawPrimitiveUP(gfx::Primitive::TriangleStrip, 2, v, sizeof v[0]);
    effect_->EndPass();
    effect_->End();
    graphic->TargetStack().End(graphic);
}

// Turns the heat source into a mask, draws fire through it, adds the faded haze of the previous
// call and puts the sum on the frame. Once the source has been quiet long enough for the haze to
// fade, calls cost almost nothing.
void CNextPostEffect::DrawHeatup(CNextGraphic* graphic, CNextSurface* source, float phase, bool sourceDrawn) {
    if (!graphic || !declTex1_) return;
    // Fetched before any pass pushes a target of its own, so it is the frame the haze is finally
    // added to.
    CNextSurface* frame = graphic->CurrentColor();
    for (int t : {kGreenChannelCopy, kBloomHorizon, kBloomVertical, kHeatup, kAddSurface})
        if (!CanDraw(frame, t)) return;
    for (int s : {kBloomB, kHeatMaskD, kHeatE, kHeatF})
        if (!HasTexture(&surfaces_[s])) return;
    for (int t : {kFireDistortion, kFlame})
        if (!textures_[t] || !textures_[t]->GetTexture()) return;
    if (!HasTexture(source)) return;
    // Any drawn source restarts the count at 0. Quiet calls then count 1, 2 and so on; those up to
    // kHazeFadeCalls still run and the next ones skip. Stopping one past the limit keeps the
    // counter from overflowing.
    quietHeatCalls_ = sourceDrawn ? 0 : std::min(quietHeatCalls_ + 1, kHazeFadeCalls + 1);
    if (quietHeatCalls_ > kHazeFadeCalls) {
        LeaveStatesOf(kAddSurface);
        if (CNextView* view = graphic->CurrentView()) view->SetViewport(graphic);
        // The toggle flips on skipped calls too, so the two surfaces keep alternating as they
        // would have done.
        heatToggle_ ^= 1;
        return;
    }
    // The last call that runs leaves both heat surfaces black for the
    // calls that skip, whatever the fade's rounding left.
    const bool lastFade = quietHeatCalls_ == kHazeFadeCalls;
    CNextSurface* mask = &surfaces_[kHeatMaskD];
    CNextSurface* b = &surfaces_[kBloomB];
    // The green channel goes into the mask, is blurred across into B and comes back blurred down,
    // so the mask ends up holding the soft version.
    DrawPass(graphic, mask, nullptr, source, nullptr, kGreenChannelCopy);
    DrawPass(graphic, b, nullptr, mask, nullptr, kBloomHorizon);
    DrawPass(graphic, mask, nullptr, b, nullptr, kBloomVertical);
    // The surface written by the last call is read as previous by this one, while the other
    // receives the new picture. With the toggle at 0 that is F written and E read.
    CNextSurface* current = &surfaces_[heatToggle_ ? kHeatE : kHeatF];
    CNextSurface* previous = &surfaces_[heatToggle_ ? kHeatF : kHeatE];
    DrawHeat(graphic, current, phase);
    // The last frame's haze, drifting upward and fading, joins the new one.
    const float pi = std::numbers::pi_v<float>;
    // At phase 0 the shift is (0, -3.2) pixels and at phase 0.25 it is (0.4, -1), so the haze
    // sways sideways but never sinks. 0xE0 is 224 of 255, about 0.88 for each channel.
    DrawAddSurface(graphic, current, previous, 0.4f * std::sin(2.0f * pi * phase),
                   -1.1f * (std::cos(4.0f * pi * phase) + 1.0f) - 1.0f, 0xE0E0E0E0u, 0, 0);
    DrawAddSurface(graphic, frame, current, 0, 0, 0xFFFFFFFFu, 0, 0);
    // The mask has served its purpose for this call and must be empty before the next one blends
    // onto it.
    ClearSurface(graphic, mask);
    // Cleared after the add onto the frame, so the last bit of haze is still shown once.
    if (lastFade) ClearHeatSurfaces(graphic);
    if (CNextView* view = graphic->CurrentView()) view->SetViewport(graphic);
    heatToggle_ ^= 1;
}

// Finds the pixels the edge pass can change. It gives the whole frame when the drawn area is
// unknown or the clear does not end in 0xFF, and an empty rectangle when nothing was drawn.
gfx::Rect CNextPostEffect::EdgeArea(gfx::Device* device, CNextSurface* edgeMap, int32_t width, int32_t height) {
    const gfx::Rect whole{0, 0, width, height};
    gfx::Rect drawn;
    uint32_t clear = 0;
    // A texel whose third channel is at its far end is dropped at once, so
    // where the edge map still holds a clear to that value nothing changes.
    if (!device->DrawnArea(edgeMap->surface, &drawn, &clear) || (clear & 0xFFu) != 0xFFu) return whole;
    if (drawn.right <= drawn.left || drawn.bottom <= drawn.top) return gfx::Rect{};
    // Texels to pixels, rounded outward with a pixel to spare.
    const double sx = static_cast<double>(width) / edgeMap->width, sy = static_cast<double>(height) / edgeMap->height;
    // With an edge map half the frame's width, drawn texels 100 to 200 become 200 to 400 and then
    // 199 to 401. The clamp keeps the spare pixel inside the frame.
    const auto lo = [](double v, int32_t limit) { return std::clamp(static_cast<int32_t>(std::floor(v)) - 1, 0, limit); };
    const auto hi = [](double v, int32_t limit) { return std::clamp(static_cast<int32_t>(std::ceil(v)) + 1, 0, limit); };
    return gfx::Rect{lo(drawn.left * sx, width), lo(drawn.top * sy, height), hi(drawn.right * sx, width),
                     hi(drawn.bottom * sy, height)};
}

// Draws the outline straight onto render target 0, reading the picture from a copy. It pushes no
// target and sets no viewport, so both must already be those of the frame.
void CNextPostEffect::DrawEdge(CNextGraphic* graphic) {
    gfx::Device* device = graphic ? graphic->Device() : nullptr;
    if (!device || !declTex5_ || !effect_ || !effect_->Effect() || !techniques_[kZEdge]) return;
    CNextSurface* copy = &graphic->ScreenCopy();
    CNextSurface* edgeMap = &graphic->FullTarget().color;
    // The zero sizes are refused because EdgeArea and the sample offsets divide by them.
    if (!HasTexture(copy) || !HasTexture(edgeMap) || edgeMap->width == 0 || edgeMap->height == 0) return;
    gfx::Surface* current = device->GetRenderTarget(0);
    if (!current) return;
    NextEffect* fx = effect_->Effect();
    fx->SetFloat(fx->GetParameterByName("PSEdgeColorScale"), edgeColorScale_);
    fx->SetFloat(fx->GetParameterByName("PSEdgeColorMax"), edgeColorMax_);
    const int32_t w = static_cast<int32_t>(graphic->RenderWidth()), h = static_cast<int32_t>(graphic->RenderHeight());
    const gfx::Rect area = EdgeArea(device, edgeMap, w, h);
    const float rw = Size(graphic->RenderWidth()), rh = Size(graphic->RenderHeight());
    // One step is edgeDistance texels of the edge map: at distance 1 and width 1280, du is 1/1280.
    const float du = edgeDistanceX_ / Size(edgeMap->width), dv = edgeDistanceY_ / Size(edgeMap->height);
    // The quad covers the area only; its coordinates are those the whole
    // frame's quad has there.
    const float x0 = Size(area.left), y0 = Size(area.top), x1 = Size(area.right), y1 = Size(area.bottom);
    // Divided by the full frame, not by the area, so a quad starting at pixel 320 of 1280 begins
    // at u 0.25 and samples stay in place.
    const float corner[4][2] = {{x0 / rw, y0 / rh}, {x1 / rw, y0 / rh}, {x1 / rw, y1 / rh}, {x0 / rw, y1 / rh}};
    const float pos[4][2] = {{x0 - 0.5f, y0 - 0.5f}, {x1 - 0.5f, y0 - 0.5f}, {x1 - 0.5f, y1 - 0.5f}, {x0 - 0.5f, y1 - 0.5f}};
    EdgeVertex v[4];
    for (int i = 0; i < 4; ++i) {
        const float s = corner[i][0], t = corner[i][1];
        // The pairs are two opposite corners, then the other two, then the centre, so the shader
        // can compare across both diagonals.
        v[i] = {pos[i][0], pos[i][1], 0, 1,
                {{s - du, t - dv}, {s + du, t + dv}, {s - du, t + dv}, {s + du, t - dv}, {s, t}}};
    }
    const bool empty = area.right <= area.left || area.bottom <= area.top;
    // The pass reads the copy at each pixel's own place: only the area is
    // copied when the copy has the target's size.
    if (!empty) {
        const bool sameSize = current->Width() == copy->width && current->Height() == copy->height;
        device->StretchRect(current, sameSize ? &area : nullptr, copy->surface, sameSize ? &area : nullptr,
                            gfx::Filter::Linear);
    }
    // Gives back the reference from GetRenderTarget. The copy above was its last use.
    current->Release();
    // Set even when the area is empty, so that the effect's textures end up the same on both
    // paths.
    effect_->SetTexture(SEMID_TEX_STAGE1, copy->texture->GetTexture());
    effect_->SetTexture(SEMID_TEX_STAGE2, edgeMap->texture->GetTexture());
    if (empty) {
        LeaveStatesOf(kZEdge);
    } else {
        effect_->SetTechnique(techniques_[kZEdge]);
        uint32_t passes = 0;
        effect_->Begin(&passes);
        device->SetVertexDecl(declTex5_);
        effect_->BeginPass(0);
        // The corners run around the quad, which a fan needs. The strip used by the other passes
        // would want them in zigzag order.
        device->DrawPrimitiveUP(gfx::Primitive::TriangleFan, 2, v, sizeof v[0]);
        effect_->EndPass();
        effect_->End();
    }
    // Set on both paths, so the drawing that follows starts from the same depth, culling and
    // blending states whether or not edges were drawn.
    device->SetRenderState(gfx::RS::ZEnable, 1);
    device->SetRenderState(gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None));
    device->SetRenderState(gfx::RS::AlphaBlendEnable, 1);
    device->SetRenderState(gfx::RS::MultisampleAntialias, 0);
    device->SetRenderState(gfx::RS::StencilEnable, 0);
}

// Adds the full-size screen copy to the current target, so the copy has to be filled beforehand. A
// missing device or texture is caught in DrawAddSurface.
void CNextPostEffect::DrawScreenCopy(CNextGraphic* graphic, float dx, float dy, float iu, float iv, uint32_t color) {
    if (!graphic) return;
    DrawAddSurface(graphic, graphic->CurrentColor(), &graphic->ScreenCopy(), dx, dy, color, iu, iv);
}

// Both are cleared because the toggle decides which one the next running call reads as the
// previous haze.
void CNextPostEffect::ClearHeatSurfaces(CNextGraphic* graphic) {
    ClearSurface(graphic, &surfaces_[kHeatE]);
    ClearSurface(graphic, &surfaces_[kHeatF]);
}
