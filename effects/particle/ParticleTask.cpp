/*
 * Spawns particle works, steps them each frame and sorts their groups into draw scenes; it also
 * loads and frees the pack, the effect and the shared buffers. A spawn takes a slot from a
 * process-wide table, builds a group tree from the record and links each group to a scene of
 * matching state. The caller gets the slot and its generation, which Resolve checks later.
 * LateUpdate publishes the camera, steps the works, then prunes scenes and works. Resources need
 * an order: PollResources, a wait for the loader, LoadResources, then CreateShader.
 */
#include "effects/particle/ParticleTask.h"

#include <cstring>
#include <memory>
#include <new>

#include "app/Application.h"
#include "effects/particle/ParticleScene.h"
#include "engine/NextDebug.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextRandom.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "engine/NextView.h"

using particle::CParticleGroup;
using particle::CParticleScene;

namespace {

CParticleTask* g_instance = nullptr;
CNextGraphic* g_graphic = nullptr;

// What the particles keep of a device goes with it: the effect and the
// declarations, the shared buffers, the pack texture's handle (the resource
// manager drops the texture itself) and the graphics context they draw with.
void ReleaseWithDevice(gfx::Device* device) {
    if (!device) return;
    particle::ParticleGpu& gpu = particle::Gpu();
    // The effect and the buffers remember their devices separately, so losing one device leaves
    // what was made on another.
    if (gpu.shaderDevice == device) CParticleTask::ReleaseShader();
    if (gpu.device == device) gpu.ReleaseBuffers();
    const particle::CParticleResourceManager& m = particle::CParticleResourceManager::Instance();
    if (!m.Texture() || m.TextureDevice() == device) gpu.texture = nullptr;
    if (g_graphic && g_graphic->Device() == device) g_graphic = nullptr;
}

// The process-wide work table: a slot keeps its work object (and so its
// arrays) between uses; its generation changes whenever the work goes.
struct WorkSlot {
    CParticleWork work;
    uint32_t generation = 1;
    bool used = false;
};
// Slots are held by pointer so that growing the table doesn't move a work; a pointer from Resolve
// survives later spawns.
std::vector<std::unique_ptr<WorkSlot>>& Slots() {
    static std::vector<std::unique_ptr<WorkSlot>> slots;
    return slots;
}
std::vector<uint32_t>& FreeSlots() {
    static std::vector<uint32_t> free;
    return free;
}

bool AcquireSlot(uint32_t* out) {
    auto& free = FreeSlots();
    if (!free.empty()) {
        *out = free.back();
        free.pop_back();
        Slots()[*out]->used = true;
        return true;
    }
    auto slot = std::unique_ptr<WorkSlot>(new (std::nothrow) WorkSlot());
    if (!slot) return false;
    slot->used = true;
    Slots().push_back(std::move(slot));
    *out = static_cast<uint32_t>(Slots().size() - 1);
    return true;
}

void ReleaseSlot(uint32_t i) {
    WorkSlot& s = *Slots()[i];
    s.work.Free();
    s.used = false;
    // Advancing the generation makes old handles fail: one with generation 5 no longer resolves
    // once the slot holds 6. Zero is skipped on wrap-around, so 0xFFFFFFFF is followed by 1.
    if (++s.generation == 0) s.generation = 1;
    FreeSlots().push_back(i);
}

CParticleWork& WorkAt(uint32_t slot) { return Slots()[slot]->work; }

// FNV-1a over the four bytes, lowest first, so the hash doesn't depend on the machine's byte
// order.
void Fold(uint64_t* h, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        *h ^= (v >> (8 * i)) & 0xFF;
        *h *= 0x100000001B3ull;
    }
}
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

// ---------------------------------------------------------------------------
// Works
// ---------------------------------------------------------------------------

bool CParticleWork::Setup(const particle::ParticleGroupData* rec, const m3d::Mat4& m, uint32_t delay, bool cont,
                          bool whileFrozen) {
    // The old tree must go before the reset below, which would overwrite root and lose it.
    Free();
    *this = CParticleWork{};
    record = rec;
    startDelay = delay;
    continuous = cont ? 1 : 0;
    runWhileFrozen = whileFrozen ? 1 : 0;
    matrix = m;
    root = CParticleGroup::Create(rec);
    if (!root) return false;
    // The root gets the delay too, because Update goes on stepping it while the work waits.
    root->SetDelay(delay);
    alive = 1;
    particle::GroupBudget budget;
    root->Setup(rec, nullptr, nullptr, &budget);
    totalFrames = root->GetTotalFrames();
    delayPending = delay != 0 ? 1 : 0;
    return true;
}

// Clearing root keeps a later Free or Setup from destroying the same tree twice.
void CParticleWork::Free() {
    CParticleGroup::Destroy(root);
    root = nullptr;
    alive = 0;
}

// Returns the alive state. A work that isn't continuous, or is held by a freeze, keeps that state
// without being stepped.
int CParticleWork::Update(bool frozen) {
    if (!alive) return 0;
    if (frozen && !runWhileFrozen) return alive;
    if (!continuous) return alive;
    particle::UpdateContext ctx;
    ctx.matrix = &matrix;
    ctx.colour = colour;
    ctx.intensity = intensity;
    ctx.mirror = mirror;
    // Waiting updates don't count in frame, and the root's result is ignored. With a delay of 2,
    // the first two updates run the delay down and the third sets frame to 1.
    if (delayPending) {
        if (--startDelay == 0) delayPending = 0;
        root->Update(ctx);
        return 1;
    }
    // A limit of 3 allows three counted updates and the fourth ends the work; 0 means no limit.
    if (frameLimit != 0 && frame >= frameLimit) {
        alive = 0;
        return 0;
    }
    ++frame;
    alive = root->Update(ctx) != 0 ? 1 : 0;
    return alive;
}

// ---------------------------------------------------------------------------
// The task
// ---------------------------------------------------------------------------

CParticleTask::CParticleTask(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority)
    : CharaTask(0, manager, sceneList, priority) {}

CParticleTask* CParticleTask::Create(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority) {
    // There is one task at a time: a second call ignores its arguments and returns the first. It
    // still tries the buffers again, so a device that arrives later is picked up.
    if (!g_instance) g_instance = new (std::nothrow) CParticleTask(manager, sceneList, priority);
    CNextGraphic* graphic = Graphic();
    if (g_instance && graphic && graphic->Device()) {
        gfx::AddDeviceReleaseHook(ReleaseWithDevice);
        particle::Gpu().CreateBuffers(graphic->Device());
    }
    return g_instance;
}

CParticleTask* CParticleTask::Get() { return g_instance; }

// Only marks the works. The next LateUpdate releases those with autoRelease; the others keep their
// slots there.
void CParticleTask::EndAllWorks() {
    for (uint32_t slot : works_) WorkAt(slot).alive = 0;
}

CParticleTask::~CParticleTask() {
    Clear();
    if (g_instance == this) g_instance = nullptr;
    particle::Gpu().ReleaseBuffers();
}

// Releasing the slots also makes handles to these works stale; the slots themselves stay in the
// table for reuse.
void CParticleTask::Clear() {
    for (uint32_t slot : works_) ReleaseSlot(slot);
    works_.clear();
    for (CParticleScene* s : scenes_) delete s;
    scenes_.clear();
}

void CParticleTask::SetGraphic(CNextGraphic* graphic) {
    if (graphic) gfx::AddDeviceReleaseHook(ReleaseWithDevice);
    g_graphic = graphic;
}

CNextGraphic* CParticleTask::Graphic() {
    if (g_graphic) return g_graphic;
    CApplication* app = GetApplication();
    return app ? app->Graphic() : nullptr;
}

CParticleWork* CParticleTask::Resolve(ParticleWorkHandle h) {
    auto& slots = Slots();
    // A handle resolves only while its slot is in use with the same generation, so one kept too
    // long gives null instead of the slot's next work.
    if (!h || h.slot >= slots.size()) return nullptr;
    WorkSlot& s = *slots[h.slot];
    return s.used && s.generation == h.generation ? &s.work : nullptr;
}

ParticleWorkHandle CParticleTask::SpawnWithMatrix(int32_t index, const m3d::Mat4& matrix, uint32_t drawPriority,
                                                  uint32_t delay, bool continuous, bool autoRelease,
                                                  bool runWhileFrozen) {
    const particle::ParticleGroupData* record = particle::CParticleResourceManager::Instance().Table().Record(index);
    if (!record) return {};
    uint32_t slot = 0;
    if (!AcquireSlot(&slot)) return {};
    CParticleWork& work = WorkAt(slot);
    // A failed set-up returns the slot at once and gives an empty handle, as an index without a
    // record does.
    if (!work.Setup(record, matrix, delay, continuous, runWhileFrozen)) {
        ReleaseSlot(slot);
        return {};
    }
    AddWork(slot, drawPriority);
    // Set after Setup, which resets the whole work and would wipe the flag.
    if (autoRelease) work.autoRelease = 1;
    return {slot, Slots()[slot]->generation};
}

ParticleWorkHandle CParticleTask::SpawnAt(int32_t index, const m3d::Vec3& position, const m3d::Vec3& rotation,
                                          const m3d::Vec3& scale, uint32_t drawPriority, uint32_t delay,
                                          bool continuous, bool autoRelease, bool runWhileFrozen) {
    // Scale comes first, then rotation; the position is written into the last row afterwards, so
    // neither affects it.
    m3d::Mat4 m = m3d::Scaling(scale.x, scale.y, scale.z) * m3d::RotationYawPitchRoll(rotation.y, rotation.x, rotation.z);
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    return SpawnWithMatrix(index, m, drawPriority, delay, continuous, autoRelease, runWhileFrozen);
}

ParticleWorkHandle CParticleTask::SpawnAtUnitScale(int32_t index, const m3d::Vec3& position,
                                                   const m3d::Vec3& rotation, uint32_t drawPriority, uint32_t delay,
                                                   bool continuous, bool autoRelease, bool runWhileFrozen) {
    return SpawnAt(index, position, rotation, {1, 1, 1}, drawPriority, delay, continuous, autoRelease,
                   runWhileFrozen);
}

CParticleScene* CParticleTask::NewScene(CParticleGroup* group, uint32_t drawPriority) {
    auto* scene = new (std::nothrow) CParticleScene(group->GetKind() == CParticleGroup::kPoints);
    if (!scene) return nullptr;
    scene->Init(group, drawPriority);
    scenes_.push_back(scene);
    // scenes_ keeps the scene for later deletion; without a parent list it is still kept, but
    // inserted nowhere else.
    if (GetScene()) GetScene()->InsertByPriority(scene, drawPriority);
    scene->SetEnabled(true);
    return scene;
}

void CParticleTask::Register(CParticleGroup* group, uint32_t drawPriority) {
    for (CParticleScene* s : scenes_)
        if (s->Accept(group, drawPriority)) return;
    NewScene(group, drawPriority);
}

void CParticleTask::RegisterChildren(CParticleGroup* group, uint32_t drawPriority) {
    // Children sit in one flat sequence of births, intervals and deaths, and at runs on across the
    // lists: with counts 2, 1 and 3, the deaths are children 3 to 5.
    const size_t lists[3] = {group->BirthCount(), group->IntervalCount(), group->DeathCount()};
    size_t at = 0;
    for (size_t count : lists) {
        CParticleScene* taker = nullptr;
        for (size_t k = 0; k < count; ++k, ++at) {
            CParticleGroup* child = group->Child(at);
            if (taker && taker->Accept(child, drawPriority)) continue;
            taker = nullptr;
            for (CParticleScene* s : scenes_)
                if (s->Accept(child, drawPriority)) {
                    taker = s;
                    break;
                }
            if (!taker) NewScene(child, drawPriority);
        }
    }
    // Deeper levels follow only after all direct children, so in a shared scene parents are
    // linked, and written to the batch, before their descendants.
    for (size_t i = 0; i < group->ChildCount(); ++i) RegisterChildren(group->Child(i), drawPriority);
}

void CParticleTask::AddWork(uint32_t slot, uint32_t drawPriority) {
    works_.push_back(slot);
    CParticleGroup* root = WorkAt(slot).root;
    Register(root, drawPriority);
    RegisterChildren(root, drawPriority);
}

void CParticleTask::LateUpdate() {
    CNextGraphic* graphic = Graphic();
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    particle::CameraState& camera = particle::Camera();
    // The camera is published before the works step, since motions read it for their screen angle;
    // without a view, identity and aspect 1 stand in.
    camera.viewProjection = view ? view->viewProjection : m3d::Mat4{};
    camera.aspect = view ? view->aspect : 1.0f;

    const bool frozen = GetFreeze() > 0;
    for (uint32_t slot : works_) WorkAt(slot).Update(frozen);

    size_t keep = 0;
    for (CParticleScene* s : scenes_) {
        // Closes gaps in place: with A, B, C and B out of use, C moves to position 1 and the size
        // becomes 2. keep never passes the element being read.
        if (s->InUse()) scenes_[keep++] = s;
        else delete s;
    }
    scenes_.resize(keep);

    keep = 0;
    // Works go after the scenes, so a scene emptied here lasts until the next update and can still
    // accept a new group before then.
    for (uint32_t slot : works_) {
        const CParticleWork& w = WorkAt(slot);
        if (!w.autoRelease || w.alive) works_[keep++] = slot;
        else ReleaseSlot(slot);
    }
    works_.resize(keep);
    // A scene left with no group goes at the next update, drawn or not, so
    // a run without a device prunes as one with.
    for (CParticleScene* s : scenes_) s->CheckEmpty();
}

uint64_t CParticleTask::Hash() const {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t slot : works_) {
        CParticleWork& w = WorkAt(slot);
        Fold(&h, w.alive ? 1u : 0u);
        if (!w.root) continue;
        w.root->ForEach([&](CParticleGroup& g) {
            for (uint32_t i = 0; i < g.ParticleCount(); ++i) {
                const particle::CParticle& p = g.Particle(i);
                if (!p.started || p.waiting) continue;
                Fold(&h, Bits(p.move.P.x));
                Fold(&h, Bits(p.move.P.y));
                Fold(&h, Bits(p.move.P.z));
            }
        });
    }
    // The draw counter tells apart runs that used a different number of random values even when
    // their positions agree.
    Fold(&h, GetRandomDrawCounter());
    return h;
}

uint32_t CParticleTask::LiveParticles() const {
    uint32_t n = 0;
    for (uint32_t slot : works_) {
        CParticleWork& w = WorkAt(slot);
        if (w.root) w.root->ForEach([&](CParticleGroup& g) { n += g.ActiveCount(); });
    }
    return n;
}

// ---------------------------------------------------------------------------
// Resident resources
// ---------------------------------------------------------------------------

void CParticleTask::PollResources() {
    particle::CParticleResourceManager& m = particle::CParticleResourceManager::Instance();
    // The old bytes go before the new read is queued. These are requests, so the buffer must be
    // left alone until the loader is idle, and the directory is reset only after the read in the
    // queue.
    NextBuffer::Free(&m.Buffer());
    NextFile::RequestSetDirectory("data/particle");
    NextFile::RequestRead("particle_pack.bin", &m.Buffer());
    NextFile::RequestResetDirectory();
}

int CParticleTask::LoadResources() {
    CNextGraphic* graphic = Graphic();
    particle::CParticleResourceManager& m = particle::CParticleResourceManager::Instance();
    // The read must have finished by now. A failed build isn't passed on: the result is 0 either
    // way, and only success prints the line below.
    const particle::TableError verdict = m.Build(graphic ? graphic->TexManager() : nullptr);
    particle::Gpu().texture = m.Texture() ? m.Texture()->GetTexture() : nullptr;
    if (verdict == particle::TableError::kOk)
        NextDebug::Printf("particle pack: %u records, %zu animations\n", m.Table().Count(), m.AnimationCount());
    return 0;
}

int CParticleTask::CreateShader(gfx::Device* device) {
    // The old effect goes first, even if there is no device or the new one fails; the scenes then
    // skip drawing because the effect is null.
    ReleaseShader();
    if (!device) return 0;
    gfx::AddDeviceReleaseHook(ReleaseWithDevice);
    particle::ParticleGpu& gpu = particle::Gpu();
    auto* shader = new (std::nothrow) NextShader();
    if (!shader) return 0;
    if (shader->CreateFromMemory(particle::ParticleEffectDesc()) != 0 || !shader->Effect()) {
        NextDebug::Printf("particle effect could not be made\n");
        delete shader;
        return 0;
    }
    NextEffect* fx = shader->Effect();
    gpu.effect = shader;
    gpu.shaderDevice = device;
    INextTex* texture = particle::CParticleResourceManager::Instance().Texture();
    gpu.texture = texture ? texture->GetTexture() : nullptr;
    gpu.pointListTech = fx->GetTechniqueByName("PointListTech");
    gpu.screenTech = fx->GetTechniqueByName("ScreenTech");
    gpu.texColorAddTech = fx->GetTechniqueByName("TexColorAddTech");
    gpu.viewProj = fx->GetParameterByName("mViewProj");
    gpu.aspect = fx->GetParameterByName("mAspect");
    gpu.diffuse = fx->GetParameterByName("g_ParticleTex");
    using gfx::DeclType;
    using gfx::DeclUsage;
    const auto el = [](uint16_t offset, DeclType type, DeclUsage usage, uint8_t index) {
        return gfx::VertexElement{0, offset, static_cast<uint8_t>(type), 0, static_cast<uint8_t>(usage), index};
    };
    // The offsets must match the vertex structs. The last quad element is one float at 48, which
    // gives the 52-byte stride the buffer size assumes; the point layout ends at 24 + 8 = 32.
    const gfx::VertexElement quad[] = {el(0, DeclType::Float4, DeclUsage::Position, 0),
                                       el(16, DeclType::Color, DeclUsage::Color, 0),
                                       el(20, DeclType::Color, DeclUsage::Color, 1),
                                       el(24, DeclType::Float2, DeclUsage::TexCoord, 0),
                                       el(32, DeclType::Float2, DeclUsage::TexCoord, 1),
                                       el(40, DeclType::Float2, DeclUsage::TexCoord, 2),
                                       el(48, DeclType::Float1, DeclUsage::BlendWeight, 0),
                                       gfx::kDeclEnd};
    const gfx::VertexElement point[] = {el(0, DeclType::Float4, DeclUsage::Position, 0),
                                        el(16, DeclType::Color, DeclUsage::Color, 0),
                                        el(20, DeclType::Color, DeclUsage::Color, 1),
                                        el(24, DeclType::Float2, DeclUsage::TexCoord, 0), gfx::kDeclEnd};
    // A null declaration doesn't change the result of 1; DrawBatches tests for it before drawing.
    gpu.quadDecl = device->CreateVertexDecl(quad);
    gpu.pointDecl = device->CreateVertexDecl(point);
    if (gpu.texture) fx->SetTexture(gpu.diffuse, gpu.texture);
    return 1;
}

// The handles come from the effect and are cleared with it, so the call can be repeated. The
// texture handle and the buffers are left alone.
void CParticleTask::ReleaseShader() {
    particle::ParticleGpu& gpu = particle::Gpu();
    delete gpu.effect;
    gpu.effect = nullptr;
    gpu.screenTech = gpu.texColorAddTech = gpu.pointListTech = nullptr;
    gpu.viewProj = gpu.aspect = gpu.diffuse = nullptr;
    if (gpu.quadDecl) gpu.quadDecl->Release();
    if (gpu.pointDecl) gpu.pointDecl->Release();
    gpu.quadDecl = gpu.pointDecl = nullptr;
    gpu.shaderDevice = nullptr;
}

void CParticleTask::ReleaseResources() {
    particle::CParticleResourceManager::Instance().Release();
    // This handle is borrowed from the manager's texture, so it must not outlive the release
    // above.
    particle::Gpu().texture = nullptr;
}

// ---------------------------------------------------------------------------
// Screen spawns
// ---------------------------------------------------------------------------

namespace NextCamera {

ParticleWorkHandle ScreenToWorld(int32_t index, float x, float y, uint32_t drawPriority, uint32_t delay,
                                 bool continuous, bool autoRelease, bool runWhileFrozen) {
    CParticleTask* task = CParticleTask::Get();
    CNextGraphic* graphic = CParticleTask::Graphic();
    CNextView* view = graphic ? graphic->CurrentView() : nullptr;
    if (!task || !view) return {};
    // A screen point needs a depth to become a world point, so the world origin's is used: the
    // particle appears at (x, y) on screen, as deep as the origin.
    const float z = m3d::TransformCoord({0, 0, 0}, view->viewProjection).z;
    const m3d::Vec3 world =
        m3d::Unproject({x, y, z}, view->CurrentViewport(), view->projection, view->view, m3d::Mat4{});
    return task->SpawnAt(index, world, {0, 0, 0}, {1, 1, 1}, drawPriority, delay, continuous, autoRelease,
                         runWhileFrozen);
}

}  // namespace NextCamera
