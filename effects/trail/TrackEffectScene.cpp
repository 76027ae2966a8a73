// Trail drawing: each scene draws its groups in batches of up to 3000 quads
// through the shared vertex and index buffers and the trail effect, and the
// resources behind them (the texture pack, the effect, the buffers).
#include <algorithm>
#include <new>
#include <vector>

#include "app/Application.h"
#include "app/StartupList.h"
#include "effects/trail/TrackEffect.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextRender.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"
#include "engine/ShaderLibrary.h"

namespace {

// Shared by the functions below. Buffers, effect and textures each remember their own device, so
// losing one device drops only what was made on it.
struct TrackGpu {
    NextShader* effect = nullptr;
    NextTechniqueHandle tech = nullptr;
    NextParamHandle texture = nullptr;
    gfx::VertexDecl* decl = nullptr;
    gfx::Device* device = nullptr;  // of the buffers
    gfx::Buffer* vb = nullptr;
    gfx::Buffer* ib = nullptr;
    // Acquired and not yet released uses; MakeBuffers refuses to work while this is 0.
    int32_t users = 0;
    NextBuffer file;
    std::vector<uint8_t> given;  // bytes handed in by a caller
    INextTexArray* textures = nullptr;
    CNextGraphic* graphic = nullptr;
    gfx::Device* shaderDevice = nullptr;    // of the effect and the declaration
    gfx::Device* texturesDevice = nullptr;  // of the textures' manager
};

// Built on first call, so code running during static initialization can use it too.
TrackGpu& Gpu() {
    static TrackGpu gpu;
    return gpu;
}

// One array serves all batches and is overwritten by the next one, so its contents must be
// uploaded before another batch is written.
TrackVertex* Staging() {
    static std::vector<TrackVertex> staging(CTrackResourceManager::kVertices);
    return staging.data();
}

void FreeBuffers(TrackGpu& gpu) {
    for (gfx::Buffer** b : {&gpu.vb, &gpu.ib}) {
        if (*b) (*b)->Release();
        *b = nullptr;
    }
    // Clearing the device along with the buffers makes the next MakeBuffers build a fresh pair.
    gpu.device = nullptr;
}

// What the trails keep of a device goes with it; the pack's bytes and the
// users' count stay.
void ReleaseWithDevice(gfx::Device* device) {
    // Parts that were never made have a null device, and a null argument would match them.
    if (!device) return;
    TrackGpu& gpu = Gpu();
    if (gpu.shaderDevice == device) CTrackResourceManager::ReleaseShader();
    if (gpu.device == device) FreeBuffers(gpu);
    if (gpu.texturesDevice == device) {
        if (gpu.textures) gpu.textures->Release();
        gpu.textures = nullptr;
        gpu.texturesDevice = nullptr;
    }
    if (gpu.graphic && gpu.graphic->Device() == device) gpu.graphic = nullptr;
}

// Made on first need, on the device the trails draw with.
bool MakeBuffers(TrackGpu& gpu, gfx::Device* d) {
    if (!d || gpu.users <= 0) return false;
    // Both buffers must exist. If one could not be created, the next call frees the other and
    // tries again.
    if (gpu.device == d && gpu.vb && gpu.ib) return true;
    FreeBuffers(gpu);
    // Set before the buffers are created, so that the release hook also finds a half-made pair.
    gpu.device = d;
    gfx::AddDeviceReleaseHook(ReleaseWithDevice);
    gpu.vb = d->CreateVertexBuffer(size_t(CTrackResourceManager::kVertices) * sizeof(TrackVertex), nullptr);
    std::vector<uint16_t> indices(CTrackResourceManager::kIndices);
    // Quads are independent, with four vertices and six indices each: quad 1 uses 4, 5, 6 and 6,
    // 5, 7. With 3000 quads the highest index is 11999, which fits 16 bits.
    for (uint32_t q = 0; q < CTrackEffectScene::kBatchQuads; ++q) {
        const uint16_t b = static_cast<uint16_t>(4 * q);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                  uint16_t(b + 3)};
        std::copy(quad, quad + 6, indices.begin() + 6 * q);
    }
    gpu.ib = d->CreateIndexBuffer(indices.size() * sizeof(uint16_t), indices.data());
    return gpu.vb && gpu.ib;
}

// The texture is the only parameter, so no matrix reaches the shader; that is why WriteVertices is
// given the view projection. The technique and texture names must match those CreateShader looks
// up.
const NextEffectDesc& TrackEffectDesc_() {
    static const NextEffectDesc desc = [] {
        NextEffectDesc d;
        d.params.push_back({"g_TrackTex", "SEMID_TEX_DIFFUSE", NextParamType::Texture, 1, false, {}});
        NextEffectPassDesc p;
        p.name = "P0";
        p.vertexShader = glsl::kPassThroughVS;
        p.fragmentShader = glsl::kTexturedColourFS;
        // Culling is off so that a trail stays visible when it twists and its quads turn their
        // backs.
        p.states = {{gfx::RS::CullMode, static_cast<uint32_t>(gfx::Cull::None)}, {gfx::RS::Lighting, 0}};
        p.samplers.push_back({"TexSampler", "g_TrackTex", 0, gfx::Filter::Linear, gfx::Filter::Linear,
                              gfx::Filter::None, gfx::Address::Clamp, gfx::Address::Clamp});
        d.techniques = {{"TrackEffectTech", {p}}};
        return d;
    }();
    return desc;
}

}  // namespace

// Totals that DrawBatch only adds to; a reader who wants figures per frame has to take differences
// or reset them.
TrackDrawStats& TrackStats() {
    static TrackDrawStats stats;
    return stats;
}

// ---------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------

CTrackEffectScene::~CTrackEffectScene() {
    // The scene does not own its groups, it only lets go of them. The next pointer is read before
    // it is cleared, and with scene null a later UnlinkFromScene does nothing.
    for (CTrackEffectGroup* g = head.next; g;) {
        CTrackEffectGroup* following = g->next;
        g->prev = g->next = nullptr;
        g->scene = nullptr;
        g = following;
    }
    head.next = nullptr;
    tail = nullptr;
}

// Appends at the end, so groups are drawn in the order they joined. The head member stands before
// the first group, which gives a linked group a prev that is never null. The group must not be in
// another scene, as its old links are overwritten.
void CTrackEffectScene::Add(CTrackEffectGroup* g) {
    if (textureIndex < 0) textureIndex = g->textureIndex;
    hasGroups = 1;
    CTrackEffectGroup* at = tail ? tail : &head;
    g->prev = at;
    g->next = nullptr;
    at->next = g;
    tail = g;
    g->scene = this;
}

void CTrackEffectScene::Remove(CTrackEffectGroup* g) {
    // A group that belongs elsewhere or nowhere is ignored, so removing twice does no harm.
    if (g->scene != this) return;
    if (g->prev) g->prev->next = g->next;
    if (g->next) g->next->prev = g->prev;
    // Tail must not point at head: with A and B linked, removing B makes A the tail, and removing
    // A then makes it null. The hasGroups flag is left for the update or the next draw to clear.
    if (tail == g) tail = g->prev != &head ? g->prev : nullptr;
    g->prev = g->next = nullptr;
    g->scene = nullptr;
}

// Without a graphic the device is null and nothing is drawn, but an empty scene is still marked
// for pruning.
void CTrackEffectScene::Draw(CNextGraphic* graphic) {
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    DrawBatches(graphic ? graphic->Device() : nullptr, view ? view->viewProjection : m3d::Mat4{},
                view ? view->aspect : 1.0f);
}

// Walks the list once and cuts it where the next group would pass the batch limit. Groups of 1600,
// 1200 and 900 quads make a batch of 2800 from the first two and one of 900 from the third.
void CTrackEffectScene::DrawBatches(gfx::Device* d, const m3d::Mat4& viewProjection, float aspect) {
    if (!head.next) {
        hasGroups = 0;
        return;
    }
    // Also builds missing buffers, so Begin and DrawBatch can use the effect and both buffers
    // without testing them.
    if (!CTrackResourceManager::Ready(d)) return;
    bool begun = false;
    uint32_t n = 0;
    CTrackEffectGroup* first = head.next;
    for (CTrackEffectGroup* g = head.next; g; g = g->next) {
        const uint32_t q = static_cast<uint32_t>(std::max(g->quads, 0));
        // The first group of a batch is exempt, since cutting before it would leave an empty
        // batch.
        if (n + q > kBatchQuads && g != first) {
            if (n > 0) {
                // States are set at the first batch that has something to draw, so a scene whose
                // groups have no quads leaves the device untouched.
                if (!begun) Begin(d), begun = true;
                DrawBatch(d, first, g, n, viewProjection, aspect);
            }
            first = g;
            n = q;
        } else {
            n += q;
        }
    }
    // The loop draws a batch only when a later group overflows it, so the last one is still
    // pending here.
    if (n > 0) {
        if (!begun) Begin(d), begun = true;
        DrawBatch(d, first, nullptr, n, viewProjection, aspect);
    }
    if (begun) End(d);
}

void CTrackEffectScene::Begin(gfx::Device* d) {
    const TrackGpu& gpu = Gpu();
    d->SetRenderState(gfx::RS::ZEnable, 1);
    // Trails are tested against depth but do not write it, so they do not hide one another. The
    // blend below adds their light to the picture, which makes the order among them unimportant.
    d->SetRenderState(gfx::RS::ZWriteEnable, 0);
    d->SetRenderState(gfx::RS::AlphaBlendEnable, 1);
    d->SetRenderState(gfx::RS::SrcBlend, static_cast<uint32_t>(gfx::Blend::SrcAlpha));
    d->SetRenderState(gfx::RS::DestBlend, static_cast<uint32_t>(gfx::Blend::One));
    NextEffect* fx = gpu.effect->Effect();
    fx->SetTexture(gpu.texture, CTrackResourceManager::Texture(textureIndex));
    fx->SetTechnique(gpu.tech);
    fx->Begin();
    fx->BeginPass(0);
    d->SetStreamSource(gpu.vb, sizeof(TrackVertex));
    d->SetIndices(gpu.ib);
    d->SetVertexDecl(gpu.decl);
}

// Writes the groups from first up to, but not including, end one after another into the staging
// array and draws them with a single call.
void CTrackEffectScene::DrawBatch(gfx::Device* d, CTrackEffectGroup* first, CTrackEffectGroup* end, uint32_t quads,
                                  const m3d::Mat4& viewProjection, float aspect) {
    // A group larger than a batch never gets here whole (its samples are
    // bounded); one that did would be left out rather than overrun.
    TrackVertex* out = Staging();
    uint32_t before = 0;
    for (CTrackEffectGroup* g = first; g != end; g = g->next) {
        const uint32_t q = static_cast<uint32_t>(std::max(g->quads, 0));
        if (before + q > kBatchQuads) continue;
        // Counted in vertices, four per quad: a group that follows 10 quads starts at vertex 40.
        g->firstVertex = 4 * before;
        g->WriteVertices(out + 4 * before, viewProjection, aspect);
        before += q;
    }
    // The caller's sum may include groups skipped above, so the count is replaced by what was
    // actually written.
    quads = before;
    if (quads == 0) return;
    d->UpdateBuffer(Gpu().vb, 0, out, size_t(quads) * 4 * sizeof(TrackVertex));
    // Each quad is two triangles: 10 quads give 40 vertices and 20 primitives.
    d->DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, 4 * quads, 0, 2 * quads);
    TrackDrawStats& stats = TrackStats();
    ++stats.batches;
    stats.quads += quads;
}

void CTrackEffectScene::End(gfx::Device* d) {
    NextEffect* fx = Gpu().effect->Effect();
    fx->EndPass();
    fx->End();
    // Later draws would otherwise inherit the trails' depth and blend states.
    d->SetRenderState(gfx::RS::ZWriteEnable, 1);
    NextRender::ResetBlendMode(d);
}

// ---------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------

void CTrackResourceManager::SetGraphic(CNextGraphic* graphic) {
    // A graphic set here takes precedence over the application's; null goes back to that one. The
    // hook forgets the pointer when its device is released.
    if (graphic) gfx::AddDeviceReleaseHook(ReleaseWithDevice);
    Gpu().graphic = graphic;
}

CNextGraphic* CTrackResourceManager::Graphic() {
    if (Gpu().graphic) return Gpu().graphic;
    CApplication* app = GetApplication();
    return app ? app->Graphic() : nullptr;
}

// Only queues the work. The buffer is filled later, so it must stay in place until the file system
// is idle.
void CTrackResourceManager::RequestLoad() {
    TrackGpu& gpu = Gpu();
    NextBuffer::Free(&gpu.file);
    NextFile::RequestSetDirectory("data/track_effect");
    NextFile::RequestRead("track_effect.bin", &gpu.file);
    NextFile::RequestResetDirectory();
}

namespace {

// Returns 0 on all paths, so missing textures do not count as a start-up failure; Texture then
// returns null.
int BuildTextures(TrackGpu& gpu, uint8_t* data, size_t size) {
    if (gpu.textures) gpu.textures->Release();
    gpu.textures = nullptr;
    CNextGraphic* graphic = CTrackResourceManager::Graphic();
    INextTexManager* manager = graphic ? graphic->TexManager() : nullptr;
    if (!manager || !data || size == 0) return 0;
    gpu.textures = manager->LoadArray(data, size, "track_effect", false);
    gpu.texturesDevice = graphic->Device();
    gfx::AddDeviceReleaseHook(ReleaseWithDevice);
    if (!gpu.textures) NextDebug::Printf("trail pack: no textures\n");
    return 0;
}

}  // namespace

// A read that brought nothing leaves a size of 0 or less, which is passed on as 0 and makes no
// textures.
int CTrackResourceManager::CreateTexture() {
    TrackGpu& gpu = Gpu();
    const size_t size = gpu.file.size > 0 ? static_cast<size_t>(gpu.file.size) : 0;
    return BuildTextures(gpu, gpu.file.data, size);
}

int CTrackResourceManager::CreateTextureFrom(const uint8_t* data, size_t size) {
    TrackGpu& gpu = Gpu();
    try {
        // Copied, so the caller may free its bytes after the call. If the copy fails, the size is
        // 0 and no textures are made.
        gpu.given.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        gpu.given.clear();
    }
    return BuildTextures(gpu, gpu.given.data(), gpu.given.size());
}

// Null for an index outside the pack, including the -1 of a scene that has not yet taken a
// texture.
gfx::Texture* CTrackResourceManager::Texture(int32_t i) {
    INextTexArray* a = Gpu().textures;
    if (!a || i < 0 || static_cast<uint32_t>(i) >= a->GetCount()) return nullptr;
    INextTex* t = a->Get(static_cast<uint32_t>(i));
    return t ? t->GetTexture() : nullptr;
}

// Returns 1 only when the effect was built. The old effect goes first, so after a failure there is
// none and Ready keeps trails from being drawn.
int CTrackResourceManager::CreateShader(gfx::Device* device) {
    ReleaseShader();
    if (!device) return 0;
    TrackGpu& gpu = Gpu();
    NextShader* shader = NextShader::MakeFromMemory(TrackEffectDesc_(), "trail");
    if (!shader) return 0;
    gpu.effect = shader;
    NextEffect* fx = shader->Effect();
    gpu.tech = fx->GetTechniqueByName("TrackEffectTech");
    gpu.texture = fx->GetParameterByName("g_TrackTex");
    using gfx::DeclType;
    using gfx::DeclUsage;
    using gfx::StreamElement;
    // Four floats fill bytes 0 to 15, the colour 16 to 19 and the texture coordinates 20 to 27.
    // TrackVertex must keep this layout, as its size is the stride.
    const gfx::VertexElement decl[] = {StreamElement(0, DeclType::Float4, DeclUsage::Position),
                                       StreamElement(16, DeclType::Color, DeclUsage::Color),
                                       StreamElement(20, DeclType::Float2, DeclUsage::TexCoord), gfx::kDeclEnd};
    gpu.decl = device->CreateVertexDecl(decl);
    gpu.shaderDevice = device;
    gfx::AddDeviceReleaseHook(ReleaseWithDevice);
    return 1;
}

void CTrackResourceManager::ReleaseShader() {
    TrackGpu& gpu = Gpu();
    // The technique and parameter handles come from this effect, so they are cleared together with
    // it.
    delete gpu.effect;
    gpu.effect = nullptr;
    gpu.tech = nullptr;
    gpu.texture = nullptr;
    if (gpu.decl) gpu.decl->Release();
    gpu.decl = nullptr;
    gpu.shaderDevice = nullptr;
}

// Frees the textures and the pack's bytes only; the effect and the buffers have their own release
// calls.
void CTrackResourceManager::Release() {
    TrackGpu& gpu = Gpu();
    if (gpu.textures) gpu.textures->Release();
    gpu.textures = nullptr;
    gpu.texturesDevice = nullptr;
    NextBuffer::Free(&gpu.file);
    gpu.given.clear();
}

// Buffers are tested last, so none are made while the effect is missing. As this runs on each
// draw, it also rebuilds them after a change of device.
bool CTrackResourceManager::Ready(gfx::Device* d) {
    TrackGpu& gpu = Gpu();
    return d && gpu.effect && gpu.effect->Effect() && gpu.tech && gpu.decl && MakeBuffers(gpu, d);
}

void CTrackResourceManager::AcquireBuffers(gfx::Device* d) {
    TrackGpu& gpu = Gpu();
    // Counted before MakeBuffers, which does nothing without a user. With no device yet, the
    // buffers are left to the first draw.
    ++gpu.users;
    if (d) MakeBuffers(gpu, d);
}

void CTrackResourceManager::ReleaseBuffers() {
    TrackGpu& gpu = Gpu();
    // The last user frees the buffers: with two managers the first release leaves 1 and keeps
    // them. The test for more than 0 stops an extra release from making the count negative.
    if (gpu.users > 0 && --gpu.users == 0) FreeBuffers(gpu);
}

int32_t CTrackResourceManager::BufferUsers() { return Gpu().users; }

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

void InstallTrackEffects();  // TrackEffectManager.cpp

namespace {

int LoadTrackPack() {
    CTrackResourceManager::RequestLoad();
    // The pack has to be in memory before the textures are built from it.
    NextFile::WaitIdle();
    return CTrackResourceManager::CreateTexture();
}

// Reports 0 even if no effect could be made, so start-up goes on without trails.
int CreateTrackShader() {
    CNextGraphic* graphic = CTrackResourceManager::Graphic();
    CTrackResourceManager::CreateShader(graphic ? graphic->Device() : nullptr);
    return 0;
}

bool g_registered = false;

}  // namespace

// The creator is installed on each call, but the flag keeps a second call from registering the
// start-up modules twice.
void RegisterTrackEffectModules() {
    InstallTrackEffects();
    if (g_registered) return;
    g_registered = true;
    StartupList& list = GetStartupList();
    list.Register({StartupPhase::MenuResidents, 300, "trail pack", LoadTrackPack, CTrackResourceManager::Release});
    list.Register({StartupPhase::MenuResidents, 310, "trail effect", CreateTrackShader,
                   CTrackResourceManager::ReleaseShader});
}
