/*
 * Creates, advances and retires trail groups. CreateTrack takes a group from a pool, fills it from
 * a descriptor and links it into a scene shared by groups of equal kind and priority; particle
 * trails skip the scene and spawn particles instead. UpdateGroups ticks the groups, gives dead
 * ones back to their pools and then drops scenes left empty. A group's run flag lasts for one
 * tick, so MarkAllRunning has to come before an update for groups that neither emit nor tick
 * always.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/particle/ParticleTask.h"
#include "effects/trail/TrackEffect.h"
#include "effects/trail/TrackLocal.h"
#include "engine/NextBone.h"
#include "engine/NextGraphic.h"

namespace {

int32_t g_liveManagers = 0;

// Particle trails hand their samples to the particle task; a teleport must
// not flood it.
constexpr int32_t kMaxParticleSamples = 32;

using trackhash::Fold;
using trackhash::FoldF;

}  // namespace

// ---------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------

int32_t CTrackEffectGroup::TextureIndexOf(int32_t kind) {
    // Indexed by the group's kind, not the descriptor's. Groups in one scene share a kind, so they
    // share this texture index as well.
    static constexpr int32_t kTable[7] = {2, 2, 3, 0, 0, 3, 0};
    return kind >= 0 && kind < 7 ? kTable[kind] : 0;
}

// Resets a pooled group, which still holds the values of its last use. The kind must be set
// beforehand, because the texture index is read from it, and the group must not be linked, because
// the links are simply cleared.
void CTrackEffectGroup::Init(const TrackEffectDesc& d) {
    alive = 1;
    run = 0;
    emitAlways = d.emitAlways;
    tickAlways = d.tickAlways;
    id = d.id;
    frame = 0;
    quads = 0;
    textureIndex = TextureIndexOf(kind);
    start = d.start;
    end = d.end;
    delay = d.delay;
    // A density that is zero, negative or not finite becomes 1, which keeps the division below
    // from dividing by zero. Density 20 gives spacing 2, the samples per unit of length, and
    // inverseSpacing 0.5, the length per sample.
    const float x = d.density > 0.0f && std::isfinite(d.density) ? d.density : 1.0f;
    spacing = x / 10.0f;
    inverseSpacing = 10.0f / x;
    bones = d.bones;
    bone = d.bone;
    secondBone = d.secondBone;
    rotation = d.rotation;
    distance = d.distance;
    offset = {};
    firstVertex = 0;
    scaleStart = d.scaleStart;
    scalePeak = d.scalePeak;
    peakFraction = d.peakFraction;
    mirror = d.mirror;
    textureRow = d.textureRow;
    drawPriority = d.priority;
    prev = next = nullptr;
    scene = nullptr;
    primed = 0;
}

// A group that is neither running nor set to tick always stands still: its frame does not count
// and it cannot die. Before start, frames are only counted.
void CTrackEffectGroup::Tick() {
    run = (run || emitAlways) ? 1 : 0;
    if (run || tickAlways) {
        if (alive && frame >= start) {
            EmitAndUpdate();
            // Tested after EmitAndUpdate because quads is that call's result. Past its end a group
            // lives on until it has no quads left to show.
            if (frame > end) alive = quads != 0 ? 1 : 0;
        }
        // Stops at the top value; wrapping to 0 would start the trail over.
        if (frame != UINT32_MAX) ++frame;
    }
    run = 0;
}

// Does not free the group. It moves the frame just past the end, so a later tick can clear alive
// once the quads are gone. The id is given up at once, so a new track can use it while this one
// fades.
void CTrackEffectGroup::Finish() {
    id = -1;
    if (end >= frame) {
        // The last frame cannot be passed by one: it ends there instead.
        if (end == UINT32_MAX) end = UINT32_MAX - 1;
        frame = end + 1;
    }
}

// Unlinking stops the drawing immediately, while the group itself stays in the manager's list
// until an update prunes it.
void CTrackEffectGroup::FinishAndDetach() {
    UnlinkFromScene();
    Finish();
    quads = 0;
}

void CTrackEffectGroup::UnlinkFromScene() {
    if (scene) scene->Remove(this);
}

void CTrackEffectGroup::HashInto(uint64_t*) const {}

// Without bones, with a negative index or with no matrix for the bone, the result is a default
// Mat4, so callers need no check of their own.
m3d::Mat4 CTrackEffectGroup::BoneMatrix(int32_t b) const {
    const m3d::Mat4* w = bones && b >= 0 ? bones->GetWorldMatrix(static_cast<uint32_t>(b)) : nullptr;
    return w ? *w : m3d::Mat4{};
}

m3d::Vec3 CTrackEffectGroup::BonePoint(int32_t b) const {
    const m3d::Mat4 m = BoneMatrix(b);
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

// Turns a travelled length into a number of samples and leaves the unused length in carry. With
// spacing 2 and length 3.3, want is 6.6: six samples use 3.0 and 0.3 is carried. Length 0.2 gives
// want 0.4, which still returns one sample and carries the whole 0.2.
int32_t CTrackEffectGroup::SampleCount(float length, int32_t load, int32_t quadsPerSample, float* carry) const {
    if (!std::isfinite(length)) {
        *carry = 0.0f;
        return 0;
    }
    const double want = double(spacing) * double(length);
    const int32_t room = std::max<int32_t>(0, int32_t(CTrackEffectScene::kBatchQuads) - load);
    // The cap keeps a group within one batch: with room for 10 quads and 4 per sample it is 2.
    // Callers that make no quads pass 0 and get the particle limit.
    const int32_t cap = quadsPerSample > 0 ? room / quadsPerSample : kMaxParticleSamples;
    // Compared as double before the cast below, so a huge length cannot overflow the integer. A
    // cap of 0 also ends here and returns no samples.
    if (want >= double(cap)) {
        // Capped: what the cap leaves out is not carried either.
        *carry = 0.0f;
        return cap;
    }
    const int32_t n = static_cast<int32_t>(want);
    *carry = length - float(n) * inverseSpacing;
    return std::max(n, 1);
}

// ---------------------------------------------------------------------------
// Particle trails
// ---------------------------------------------------------------------------

float CTrackEffectGroup_ParticleNFrame::ScaleAt() const {
    // Taken as double because the unsigned difference would wrap if end lay before start; here it
    // turns negative and f becomes 0.
    const double span = double(end) - double(start);
    double f = span > 0.0 ? (double(frame) - double(start)) / span : 0.0;
    f = std::clamp(f, 0.0, 1.0);
    const double peak = peakFraction;
    // Rises to the peak, then falls back to scaleStart. With scales 1 and 3, peakFraction 0.25 and
    // frames 0 to 100, frame 10 gives t 0.4 and scale 1.8, and frame 50 gives t 1/3 and scale
    // about 2.33.
    if (f <= peak) {
        const double t = peak > 0.0 ? f / peak : 1.0;
        return float(scaleStart + (scalePeak - scaleStart) * t);
    }
    const double t = peak < 1.0 ? (f - peak) / (1.0 - peak) : 1.0;
    return float(scalePeak + (scaleStart - scalePeak) * t);
}

// Builds the placement from the bone's position and, if rotation is set, its axes. Those are
// normalized, so the bone's own scale does not reach the particles and size comes from ScaleAt
// alone.
m3d::Mat4 CTrackEffectGroup_ParticleNFrame::SourceTransform() const {
    const m3d::Mat4 m = BoneMatrix(bone);
    const float s = ScaleAt();
    const m3d::Vec3 xAxis = m3d::Normalize({m.m[0][0], m.m[0][1], m.m[0][2]});
    m3d::Mat4 out = m3d::Scaling(s, s, s);
    if (rotation) {
        m3d::Mat4 r;
        for (int row = 0; row < 3; ++row) {
            const m3d::Vec3 a = m3d::Normalize({m.m[row][0], m.m[row][1], m.m[row][2]});
            r.m[row][0] = a.x;
            r.m[row][1] = a.y;
            r.m[row][2] = a.z;
        }
        out = out * r;
    } else if (mirror) {
        out.m[0][0] = -out.m[0][0];
    }
    // Distance runs along the bone's x axis, but offset is added in world axes. The translation is
    // written after the product above so that scale and rotation do not act on it.
    m3d::Vec3 p = m3d::Vec3(m.m[3][0], m.m[3][1], m.m[3][2]) + xAxis * distance;
    p = p + m3d::Vec3(mirror ? -offset.x : offset.x, offset.y, offset.z);
    out.m[3][0] = p.x;
    out.m[3][1] = p.y;
    out.m[3][2] = p.z;
    return out;
}

void CTrackEffectGroup_ParticleNFrame::Spawn(const m3d::Mat4& placement, bool takeMirror) {
    CParticleTask* task = CParticleTask::Get();
    if (!task) return;
    // A negative delay is raised to 0 first; cast to unsigned it would become a very long one.
    const ParticleWorkHandle h = task->SpawnWithMatrix(particle, placement, particlePriority,
                                                       static_cast<uint32_t>(std::max(delay, 0)),
                                                       emitAlways || tickAlways, true, false);
    // The work is set up and counted only if the handle resolves, so spawned leaves out failed
    // spawns.
    if (CParticleWork* w = CParticleTask::Resolve(h)) {
        if (takeMirror) w->mirror = mirror;
        w->autoRelease = 1;
        ++spawned;
    }
}

// Emits at a rate per frame, whether or not the bone moves. With spacing 0.4 the totals are 0.4,
// 0.8 and 1.2, so the third frame spawns one particle and carries 0.2.
void CTrackEffectGroup_ParticleNFrame::EmitAndUpdate() {
    quads = 0;
    if (!Emitting()) return;
    const float total = spacing + carry;
    const int32_t k = std::clamp(static_cast<int32_t>(total), 0, kMaxParticleSamples);
    // Only the fraction is kept; whole samples above the limit are dropped, not spread over later
    // frames.
    carry = std::isfinite(total) ? total - float(static_cast<int32_t>(total)) : 0.0f;
    if (k == 0) return;
    const m3d::Mat4 placement = SourceTransform();
    for (int32_t i = 0; i < k; ++i) Spawn(placement, false);
}

// Written per class so that Give is called with the concrete type the group was taken as.
void CTrackEffectGroup_ParticleNFrame::Recycle() { trackpool::Give(this); }

CTrackEffectGroup_Particle::CTrackEffectGroup_Particle() {
    for (NextSpline& s : path) s.Build(4, nullptr);
}

void CTrackEffectGroup_Particle::EmitAndUpdate() {
    quads = 0;
    if (!Emitting()) return;
    m3d::Mat4 placement = SourceTransform();
    const m3d::Vec3 p(placement.m[3][0], placement.m[3][1], placement.m[3][2]);
    // A broken position must not enter the path or previous, where it would spoil later frames
    // too, so this frame is skipped.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        carry = 0.0f;
        return;
    }
    const float v[3] = {p.x, p.y, p.z};
    // Init clears primed, so a reused group starts with its whole path at the current point
    // instead of drawing a line from its former place. It also covers a first emission that comes
    // after the start frame.
    if (frame == start || !primed) {
        primed = 1;
        for (int a = 0; a < 3; ++a) path[a].Fill(v[a]);
        previous = p;
    } else {
        for (int a = 0; a < 3; ++a) path[a].PushFront(v[a]);
    }
    // A bone at rest gives length 0 plus carry, for which SampleCount still returns one, so a
    // particle is spawned on such a frame as well.
    const float length = m3d::Length(p - previous) + carry;
    const int32_t samples = SampleCount(length, 0, 0, &carry);
    for (int32_t i = 0; i < samples; ++i) {
        // t stays below 1/3: four samples fall at 0, 1/12, 1/6 and 1/4. Scale and rotation are the
        // same for the whole frame; only the position follows the path.
        const float t = float(i) * (1.0f / 3.0f) / float(samples);
        placement.m[3][0] = path[0].Evaluate(t);
        placement.m[3][1] = path[1].Evaluate(t);
        placement.m[3][2] = path[2].Evaluate(t);
        Spawn(placement, true);
    }
    previous = p;
}

void CTrackEffectGroup_Particle::Recycle() { trackpool::Give(this); }

// ---------------------------------------------------------------------------
// The manager
// ---------------------------------------------------------------------------

CTrackEffectManager::CTrackEffectManager(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority)
    : CNextTask(manager, sceneList, priority, "TRACK") {
    ++g_liveManagers;
}

CTrackEffectManager* CTrackEffectManager::Create(INextTaskManager* manager, CNextScene* sceneList,
                                                 uint32_t priority) {
    auto* m = new (std::nothrow) CTrackEffectManager(manager, sceneList, priority);
    if (!m) return nullptr;
    try {
        // Running out of memory here is tolerated: the lists can still grow later, where each
        // push_back has its own handler.
        m->groups_.reserve(32);
        m->scenes_.reserve(8);
    } catch (const std::bad_alloc&) {
    }
    // A fight's trails take their groups, elements and scenes from lists
    // filled here, before the fight, so a trail started in it allocates
    // nothing; the lists are kept for the next fight.
    trackpool::Prewarm<CTrackEffect_Fire>(512);
    trackpool::Prewarm<CTrackEffect_SpreadFire>(128);
    trackpool::Prewarm<CTrackEffect_Thunder>(64);
    trackpool::Prewarm<CTrackEffect_Elect>(64);
    trackpool::Prewarm<CTrackEffectGroup_Fire>(16);
    trackpool::Prewarm<CTrackEffectGroup_SpreadFire>(16);
    trackpool::Prewarm<CTrackEffectGroup_Thunder>(16);
    trackpool::Prewarm<CTrackEffectGroup_Elect>(16);
    trackpool::Prewarm<CTrackEffectGroup_Kiseki>(16);
    trackpool::Prewarm<CTrackEffectGroup_Particle>(16);
    trackpool::Prewarm<CTrackEffectScene>(16);
    CNextGraphic* graphic = CTrackResourceManager::Graphic();
    // Called even without a device, since it also counts this manager as a user; the destructor's
    // ReleaseBuffers takes that count back.
    CTrackResourceManager::AcquireBuffers(graphic ? graphic->Device() : nullptr);
    return m;
}

CTrackEffectManager::~CTrackEffectManager() {
    Clear();
    --g_liveManagers;
    CTrackResourceManager::ReleaseBuffers();
}

int32_t CTrackEffectManager::LiveCount() { return g_liveManagers; }

CTrackEffectGroup* CTrackEffectManager::FindById(int32_t id) const {
    for (CTrackEffectGroup* g : groups_)
        if (g->id == id) return g;
    return nullptr;
}

namespace {

template <class T>
CTrackEffectGroup* TakeGroup(int32_t kindNumber) {
    T* g = trackpool::Take<T>();
    if (g) g->kind = kindNumber;
    return g;
}

// Kinds 2, 3 and 5 become kLine, so they can share a scene at equal priority. An unknown kind
// yields null and no track.
CTrackEffectGroup* MakeGroup(int32_t kind) {
    switch (kind) {
        case 0: return TakeGroup<CTrackEffectGroup_Fire>(CTrackEffectGroup::kFire);
        case 1: return TakeGroup<CTrackEffectGroup_SpreadFire>(CTrackEffectGroup::kSpreadFire);
        case 2:
        case 5: return TakeGroup<CTrackEffectGroup_Thunder>(CTrackEffectGroup::kLine);
        case 3: return TakeGroup<CTrackEffectGroup_Elect>(CTrackEffectGroup::kLine);
        case 4: return TakeGroup<CTrackEffectGroup_Kiseki>(CTrackEffectGroup::kRibbon);
        default: return nullptr;
    }
}

}  // namespace

// An older track with the same id is finished first, and stays finished even if no new group can
// be made.
CTrackEffectGroup* CTrackEffectManager::CreateTrack(const TrackEffectDesc& d) {
    if (CTrackEffectGroup* old = FindById(d.id)) old->Finish();
    CTrackEffectGroup* g = MakeGroup(d.kind);
    if (!g) return nullptr;
    try {
        // Listed before Init and AddToScene, so a failure can hand the group back with nothing to
        // unlink.
        groups_.push_back(g);
    } catch (const std::bad_alloc&) {
        g->Recycle();
        return nullptr;
    }
    TrackEffectDesc desc = d;
    if (d.kind == 5) desc.textureRow = 2;
    g->Init(desc);
    // Has to follow Init, which clears the links and sets the texture index that the scene reads.
    AddToScene(g, d.priority);
    return g;
}

// Here d.kind names the particle to spawn, not a trail class. Carry and spawned are reset by hand
// because Init leaves them alone.
CTrackEffectGroup* CTrackEffectManager::CreateParticleTrack(const TrackEffectDesc& d) {
    if (CTrackEffectGroup* old = FindById(d.id)) old->Finish();
    auto* g = trackpool::Take<CTrackEffectGroup_Particle>();
    if (!g) return nullptr;
    try {
        groups_.push_back(g);
    } catch (const std::bad_alloc&) {
        g->Recycle();
        return nullptr;
    }
    g->kind = CTrackEffectGroup::kParticle;
    g->Init(d);
    g->particle = d.kind;
    g->particlePriority = d.priority;
    g->carry = 0.0f;
    g->spawned = 0;
    return g;
}

// If no scene can be had, the group keeps ticking undrawn with a null scene.
void CTrackEffectManager::AddToScene(CTrackEffectGroup* g, uint32_t priority) {
    g->drawPriority = priority;
    for (CTrackEffectScene* s : scenes_)
        if (s->kind == g->kind && s->drawPriority == priority) {
            s->Add(g);
            return;
        }
    CTrackEffectScene* s = trackpool::Take<CTrackEffectScene>();
    if (!s) return;
    try {
        scenes_.push_back(s);
    } catch (const std::bad_alloc&) {
        trackpool::Give(s);
        return;
    }
    // A kept scene comes back empty and unlinked.
    s->head.next = nullptr;
    s->tail = nullptr;
    s->kind = g->kind;
    s->drawPriority = priority;
    // Marks the texture as unset, so Add takes that of the first group.
    s->textureIndex = -1;
    s->Add(g);
    if (GetScene()) GetScene()->InsertByPriority(s, priority);
    s->SetEnabled(true);
}

void CTrackEffectManager::Finish(int32_t id) {
    if (CTrackEffectGroup* g = FindById(id)) g->Finish();
}

void CTrackEffectManager::FinishAndDetach(int32_t id) {
    if (CTrackEffectGroup* g = FindById(id)) g->FinishAndDetach();
}

void CTrackEffectManager::FinishAll() {
    for (CTrackEffectGroup* g : groups_) g->Finish();
}

void CTrackEffectManager::MarkAllRunning() {
    for (CTrackEffectGroup* g : groups_) g->run = 1;
}

void CTrackEffectManager::UpdateGroups() {
    for (CTrackEffectGroup* g : groups_) g->Tick();
    // Survivors are moved forward in place. Their order is kept, which StateHash depends on, and
    // keep cannot pass the entry being read.
    size_t keep = 0;
    for (CTrackEffectGroup* g : groups_) {
        if (g->alive) {
            groups_[keep++] = g;
        } else {
            // Unlinked before it goes to the pool; otherwise the scene would still reach it
            // through its list.
            g->UnlinkFromScene();
            g->Recycle();
        }
    }
    groups_.resize(keep);
    keep = 0;
    for (CTrackEffectScene* s : scenes_) {
        // An emptied scene is marked at the end of one update and given back in the next. If a
        // group joins in between, Add sets the flag again and the scene stays.
        if (s->hasGroups) {
            scenes_[keep++] = s;
        } else {
            s->Detach();
            trackpool::Give(s);
        }
    }
    scenes_.resize(keep);
    // A scene left with no group goes at the next update, drawn or not, so
    // a run without a device prunes as one with.
    for (CTrackEffectScene* s : scenes_)
        if (!s->head.next) s->hasGroups = 0;
}

void CTrackEffectManager::Clear() {
    for (CTrackEffectGroup* g : groups_) {
        g->UnlinkFromScene();
        g->Recycle();
    }
    groups_.clear();
    for (CTrackEffectScene* s : scenes_) {
        s->Detach();
        trackpool::Give(s);
    }
    scenes_.clear();
}

void CTrackEffectManager::SetPriorityById(int32_t id, int32_t level) {
    CTrackEffectGroup* g = FindById(id);
    if (!g || g->kind == CTrackEffectGroup::kParticle) return;
    const uint32_t priority = static_cast<uint32_t>(level);
    // A group without a scene goes on even at equal priority, which gives it another chance to be
    // drawn.
    if (g->scene && g->drawPriority == priority) return;
    g->UnlinkFromScene();
    AddToScene(g, priority);
}

void CTrackEffectManager::SetOffset(int32_t id, float x, float y, float z) {
    if (CTrackEffectGroup* g = FindById(id)) g->offset = {x, y, z};
}

// The order of groups and of the folds is part of the result, so changing either changes the hash.
// Scenes and draw priorities are not included.
uint64_t CTrackEffectManager::StateHash() const {
    uint64_t h = 0xCBF29CE484222325ull;
    Fold(&h, static_cast<uint32_t>(groups_.size()));
    for (const CTrackEffectGroup* g : groups_) {
        for (int32_t v : {g->id, g->kind, g->alive, g->quads}) Fold(&h, static_cast<uint32_t>(v));
        Fold(&h, g->frame);
        Fold(&h, g->end);
        for (float f : {g->offset.x, g->offset.y, g->offset.z}) FoldF(&h, f);
        g->HashInto(&h);
    }
    return h;
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

namespace {

ITrackEffectManager* CreateForFighter(INextTaskManager* manager, CNextScene* scene, uint32_t priority) {
    // The task manager owns the manager task; outside one a fighter has no
    // trails.
    if (!manager) return nullptr;
    return CTrackEffectManager::Create(manager, scene, priority);
}

}  // namespace

void InstallTrackEffects() { SetTrackEffectsCreator(&CreateForFighter); }
