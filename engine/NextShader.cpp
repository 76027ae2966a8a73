/*
 * Keeps a linked list of effect wrappers and one process-wide System record with the device, the
 * effect pool, the shared effect and the last fog settings. InitSystem has to run before effects
 * are made, because CreateFromMemory takes the device and pool from that record. Creation caches
 * parameter and technique handles; the setters turn a semantic number into a handle and pass the
 * value to the effect. ReleasePool walks the list to empty the wrappers before the pool and device
 * are let go.
 */
#include "engine/NextShader.h"

#include "engine/NextDebug.h"

#include <new>

// Indexed by NextSemantic, so the order must match the enum entry for entry: CreateFromMemory
// fills handle i from string i, and a swapped pair would send values to the wrong parameter.
const char* const kNextSemanticNames[SEMID_COUNT] = {
    "SEMID_MAT_WORLDVIEWPROJECTION", "SEMID_MAT_VIEWPROJECTION", "SEMID_MAT_VIEW", "SEMID_MAT_WORLD",
    "SEMID_MAT_LIGHTVIEWPROJECTION", "SEMID_MAT_LIGHTVIEWPROJECTIONBIAS", "SEMID_CAMERA_EYEPOS",
    "SEMID_MATERIAL_DIFFUSE", "SEMID_MATERIAL_AMBIENT", "SEMID_MATERIAL_UVANIME", "SEMID_MATERIAL_UVSCROLL",
    "SEMID_LIGHT_POS", "SEMID_LIGHT_DIR", "SEMID_LIGHT_DIFFUSE", "SEMID_LIGHT_AMBIENT", "SEMID_SPECULAR_POWER",
    "SEMID_SPECULAR_LEVEL", "SEMID_POINTLIGHT_RANGE", "SEMID_ADDCOLOR", "SEMID_MULCOLOR", "SEMID_ALPHA",
    "SEMID_FOGRANGE", "SEMID_FOGCOLOR", "SEMID_ARGV1", "SEMID_ARGV2", "SEMID_ARGV3", "SEMID_ARGV4",
    "SEMID_BONE_NUM", "SEMID_MAT_WORLDMATRIXARRAY", "SEMID_TEX_DIFFUSE", "SEMID_TEX_SPECULAR", "SEMID_TEX_SHADE",
    "SEMID_TEX_VMAP", "SEMID_TEX_STAGE1", "SEMID_TEX_STAGE2", "SEMID_TEX_STAGE3", "SEMID_TEX_STAGE4",
    "SEMID_TEX_STAGE5", "SEMID_TEX_STAGE6", "SEMID_TEX_STAGE7", "SEMID_TEX_STAGE8",
};

const NextEffectDesc& NextSharedEffectDesc() {
    using T = NextParamType;
    // The second string of each row is its semantic. SEMID_MAT_INVVIEWPROJECTION and
    // SEMID_DOFRANGE are not in kNextSemanticNames, so those two parameters have no number and the
    // numbered setters cannot reach them.
    static const NextEffectDesc desc = {
        {
            {"mWorld", "SEMID_MAT_WORLD", T::Float4x4, 1, false, {}},
            {"mView", "SEMID_MAT_VIEW", T::Float4x4, 1, true, {}},
            {"mViewProj", "SEMID_MAT_VIEWPROJECTION", T::Float4x4, 1, true, {}},
            {"mInvViewProj", "SEMID_MAT_INVVIEWPROJECTION", T::Float4x4, 1, true, {}},
            {"mWorldViewProj", "SEMID_MAT_WORLDVIEWPROJECTION", T::Float4x4, 1, true, {}},
            {"mLightViewProj", "SEMID_MAT_LIGHTVIEWPROJECTION", T::Float4x4, 1, true, {}},
            {"mLightViewProjBias", "SEMID_MAT_LIGHTVIEWPROJECTIONBIAS", T::Float4x4, 1, true, {}},
            {"g_EyePos", "SEMID_CAMERA_EYEPOS", T::Float3, 1, true, {}},
            {"g_LightDir", "SEMID_LIGHT_DIR", T::Float3, 3, true, {}},
            {"g_LightPos", "SEMID_LIGHT_POS", T::Float3, 3, true, {}},
            {"g_LightDiffuse", "SEMID_LIGHT_DIFFUSE", T::Float4, 3, true, {}},
            {"g_LightAmbient", "SEMID_LIGHT_AMBIENT", T::Float4, 1, true, {}},
            {"g_FogRange", "SEMID_FOGRANGE", T::Float2, 1, true, {1.25f, 0.0f}},
            {"g_FogColor", "SEMID_FOGCOLOR", T::Float4, 1, true, {1.0f, 1.0f, 1.0f, 1.0f}},
            {"g_DofRange", "SEMID_DOFRANGE", T::Float2, 1, true, {1.0f, -0.002f}},
            {"mWorldMatrixArray", "SEMID_MAT_WORLDMATRIXARRAY", T::Float4x3, 60, false, {}},
            {"UVAnime", "SEMID_MATERIAL_UVANIME", T::Float4, 1, false, {0.0f, 0.0f, 1.0f, 1.0f}},
            {"UVScroll", "SEMID_MATERIAL_UVSCROLL", T::Float2, 1, false, {0.0f, 0.0f}},
        },
        {{"Shared", {{"P0", nullptr, nullptr, {}, {}}}}},
    };
    return desc;
}

namespace {

struct System {
    gfx::Device* device = nullptr;
    gfx::DeviceCaps caps;
    std::unique_ptr<NextEffectPool> pool;
    bool debug = false;
    std::unique_ptr<NextShader> shared;
    NextShader* first = nullptr;
    float fogStart = 0.0f, fogEnd = 0.0f;
    float fogColor[4] = {0, 0, 0, 0};
};

// Built on first use, so a wrapper constructed during static initialisation can already link
// itself; it is also destroyed after such a wrapper, whose Unlink still finds the list.
System& Sys() {
    static System s;
    return s;
}

}  // namespace

NextShader::NextShader() { Link(); }

NextShader::~NextShader() {
    effect_.reset();
    Unlink();
}

// Pushes the wrapper at the head. Both the constructor and CreateFromMemory call this; without the
// linked_ test a second call on the head would set next_ to the wrapper itself and a walk would
// never end.
void NextShader::Link() {
    if (linked_) return;
    System& s = Sys();
    next_ = s.first;
    prev_ = nullptr;
    if (s.first) s.first->prev_ = this;
    s.first = this;
    linked_ = true;
}

void NextShader::Unlink() {
    if (!linked_) return;
    System& s = Sys();
    if (prev_)
        prev_->next_ = next_;
    else
        s.first = next_;
    if (next_) next_->prev_ = prev_;
    next_ = prev_ = nullptr;
    linked_ = false;
}

namespace {

void ReleaseWithDevice(gfx::Device* device) {
    if (device && Sys().device == device) NextShader::ReleasePool();
}

}  // namespace

bool NextShader::InitSystem(gfx::Device* device, bool debug) {
    ReleasePool();
    gfx::AddDeviceReleaseHook(ReleaseWithDevice);
    System& s = Sys();
    s.device = device;
    s.caps = device ? device->Caps() : gfx::DeviceCaps{};
    s.debug = debug;
    s.shared.reset();
    s.pool = std::make_unique<NextEffectPool>();
    s.shared = std::make_unique<NextShader>();
    // On failure the pool, the device and an empty shared wrapper stay in place: Shared() is then
    // not null, but its Effect() is.
    if (s.shared->CreateFromMemory(NextSharedEffectDesc()) != 0) {
        NextDebug::Printf("NextShader: the shared effect could not be made\n");
        return false;
    }
    return true;
}

void NextShader::ReleasePool() {
    System& s = Sys();
    // Effects of the pool go first: they hold its slots and the device's
    // programs. A wrapper kept elsewhere stays, empty, until it is made again.
    s.shared.reset();
    // Release unlinks the wrapper and clears its next_, so the successor is read first. A released
    // wrapper rejoins the list only through a successful CreateFromMemory.
    for (NextShader* w = s.first; w;) {
        NextShader* next = w->next_;
        w->Release();
        w = next;
    }
    s.pool.reset();
    s.device = nullptr;
    s.caps = gfx::DeviceCaps{};
}

NextShader* NextShader::Shared() { return Sys().shared.get(); }
gfx::Device* NextShader::Device() { return Sys().device; }
NextEffectPool* NextShader::Pool() { return Sys().pool.get(); }
NextShader* NextShader::First() { return Sys().first; }

NextShader* NextShader::MakeFromMemory(const NextEffectDesc& desc, const char* what) {
    auto* shader = new (std::nothrow) NextShader();
    if (!shader) return nullptr;
    if (shader->CreateFromMemory(desc) != 0 || !shader->Effect()) {
        NextDebug::Printf("%s effect could not be made\n", what);
        delete shader;
        return nullptr;
    }
    return shader;
}

// Old handles are cleared before the new effect is attempted, so after a failure the setters
// return -1 instead of using handles of a destroyed effect. desc_ keeps its former contents in
// that case.
int NextShader::CreateFromMemory(const NextEffectDesc& desc) {
    effect_.reset();
    for (auto& h : handles_) h = nullptr;
    for (auto& t : techniques_) t = nullptr;
    technique_ = nullptr;
    System& s = Sys();
    std::string errors;
    effect_ = NextEffect::Create(s.device, desc, s.pool.get(), &errors);
    if (!effect_) {
        if (s.debug) NextDebug::Printf("NextShader: %s", errors.c_str());
        return -1;
    }
    desc_ = effect_->GetDesc();
    for (int i = 0; i < SEMID_COUNT; ++i) handles_[i] = effect_->GetParameterBySemantic(kNextSemanticNames[i]);
    for (int i = 0; i < kTechniqueSlots; ++i) techniques_[i] = effect_->GetTechnique(static_cast<uint32_t>(i));
    // Does nothing for a wrapper still in the list; one emptied by Release needs it so that the
    // next ReleasePool finds its new effect.
    Link();
    return 0;
}

void NextShader::Release() {
    effect_.reset();
    for (auto& h : handles_) h = nullptr;
    for (auto& t : techniques_) t = nullptr;
    technique_ = nullptr;
    Unlink();
}

// Null for a number out of range as well as for a missing parameter. Handles are cleared whenever
// the effect is replaced or released, so the setters below test the handle alone before they use
// effect_.
NextParamHandle NextShader::Handle(int n) const { return n >= 0 && n < SEMID_COUNT ? handles_[n] : nullptr; }

NextTechniqueHandle NextShader::TechniqueHandle(int i) const {
    return i >= 0 && i < kTechniqueSlots ? techniques_[i] : nullptr;
}

void NextShader::SetTechnique(NextTechniqueHandle t) {
    // technique_ changes only when the effect accepts the handle, so CurrentTechnique keeps the
    // previous value after a refused call.
    if (effect_ && effect_->SetTechnique(t)) technique_ = t;
}

int NextShader::Begin(uint32_t* passes) {
    // Without an effect this still returns 0 but reports zero passes, so a loop over the passes
    // does not run; BeginPass, EndPass and End return -1 in that state.
    if (!effect_) {
        if (passes) *passes = 0;
        return 0;
    }
    uint32_t n = effect_->Begin();
    if (passes) *passes = n;
    return 0;
}

int NextShader::BeginPass(uint32_t pass) { return effect_ && effect_->BeginPass(pass) ? 0 : -1; }

int NextShader::EndPass() {
    if (!effect_) return -1;
    effect_->EndPass();
    return 0;
}

int NextShader::End() {
    if (!effect_) return -1;
    effect_->End();
    return 0;
}

int NextShader::CommitChanges() {
    if (!effect_) return -1;
    effect_->CommitChanges();
    return 0;
}

int NextShader::SetParam(int n, const void* data, uint32_t bytes) {
    NextParamHandle h = Handle(n);
    if (!h) return -1;
    bool ok;
    // The enum order decides the type: values lie before SEMID_MAT_WORLDMATRIXARRAY and textures
    // after it, so a new semantic has to go on the right side. A matrix is 16 floats of 4 bytes,
    // 64 in all: 3840 bytes give 60 matrices. For a texture, data is the pointer itself and bytes
    // is not used.
    if (n < SEMID_MAT_WORLDMATRIXARRAY)
        ok = effect_->SetValue(h, data, bytes);
    else if (n == SEMID_MAT_WORLDMATRIXARRAY)
        ok = effect_->SetMatrixArray(h, static_cast<const float*>(data), bytes / 64);
    else
        ok = effect_->SetTexture(h, static_cast<gfx::Texture*>(const_cast<void*>(data)));
    return ok ? 0 : -1;
}

int NextShader::SetMatrix(int n, const m3d::Mat4& m) {
    NextParamHandle h = Handle(n);
    return h && effect_->SetMatrix(h, m.Data()) ? 0 : -1;
}

int NextShader::SetMatrixArray(int n, const m3d::Mat4* m, uint32_t count) {
    NextParamHandle h = Handle(n);
    return h && m && effect_->SetMatrixArray(h, m->Data(), count) ? 0 : -1;
}

int NextShader::SetTexture(int n, gfx::Texture* t) {
    NextParamHandle h = Handle(n);
    return h && effect_->SetTexture(h, t) ? 0 : -1;
}

int NextShader::SetFloat(int n, float v) {
    NextParamHandle h = Handle(n);
    return h && effect_->SetFloat(h, v) ? 0 : -1;
}

int NextShader::SetFloatArray(int n, const float* v, uint32_t count) {
    NextParamHandle h = Handle(n);
    return h && effect_->SetFloatArray(h, v, count) ? 0 : -1;
}

int NextShader::SetInt(int n, int32_t v) {
    NextParamHandle h = Handle(n);
    return h && effect_->SetInt(h, v) ? 0 : -1;
}

int NextShader::SetIntArray(int n, const int32_t* v, uint32_t count) {
    NextParamHandle h = Handle(n);
    return h && effect_->SetIntArray(h, v, count) ? 0 : -1;
}

int NextShader::SetBool(int n, bool v) {
    NextParamHandle h = Handle(n);
    return h && effect_->SetBool(h, v) ? 0 : -1;
}

int NextShader::SetBoolArray(int n, const int32_t* v, uint32_t count) {
    NextParamHandle h = Handle(n);
    return h && effect_->SetBoolArray(h, v, count) ? 0 : -1;
}

int NextShader::GetFloatArray(int n, float* out, uint32_t count) const {
    NextParamHandle h = Handle(n);
    return h && effect_->GetFloatArray(h, out, count) ? 0 : -1;
}

uint32_t NextShader::ColorWord(const float c[4]) {
    // Adding 0.5 before the cut rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. So {1, 0.5, 0,
    // 1} packs to 0xFFFF8000.
    auto channel = [](float v) -> uint32_t {
        if (v <= 0.0f) return 0;
        if (v >= 1.0f) return 255;
        return static_cast<uint32_t>(v * 255.0f + 0.5f);
    };
    return channel(c[3]) << 24 | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
}

void NextShader::SetFogRange(float start, float end) {
    System& s = Sys();
    // The two terms of a line, first + second * d, that is 1 at start and 0 at end. For 100 and
    // 500 they are 1.25 and -0.0025: 1.25 - 0.25 = 1 at 100, 1.25 - 1.25 = 0 at 500. Start and end
    // must differ, as both terms divide by their difference.
    float range[4] = {end / (end - start), -1.0f / (end - start), 0.0f, 0.0f};
    if (s.shared) s.shared->SetFloatArray(SEMID_FOGRANGE, range, 4);
    if (s.device) {
        s.device->SetRenderState(gfx::RS::FogStart, gfx::FloatBits(start));
        s.device->SetRenderState(gfx::RS::FogEnd, gfx::FloatBits(end));
    }
    // Stored even with no device or shared effect, so GetFog returns the last request. InitSystem
    // does not send the stored values to a new device; the fog has to be set again after it.
    s.fogStart = start;
    s.fogEnd = end;
}

void NextShader::SetFogColor(const float color[4]) {
    System& s = Sys();
    if (s.shared) s.shared->SetFloatArray(SEMID_FOGCOLOR, color, 4);
    if (s.device) s.device->SetRenderState(gfx::RS::FogColor, ColorWord(color));
    for (int i = 0; i < 4; ++i) s.fogColor[i] = color[i];
}

void NextShader::SetFog(float start, float end, const float color[4]) {
    SetFogRange(start, end);
    SetFogColor(color);
    // SetFogRange and SetFogColor leave the table mode alone, so linear fog is selected only here.
    if (System& s = Sys(); s.device) s.device->SetRenderState(gfx::RS::FogTableMode, gfx::kFogLinear);
}

void NextShader::GetFog(float* start, float* end, float color[4]) {
    System& s = Sys();
    if (start) *start = s.fogStart;
    if (end) *end = s.fogEnd;
    if (color)
        for (int i = 0; i < 4; ++i) color[i] = s.fogColor[i];
}
