// Weapon trails: each fighter's trail manager runs the trail groups its
// action script starts. A group samples its bone (or two) every frame,
// smooths the path with splines and lays elements along it at a fixed
// density: ribbon points, flame quads and lightning bolts that draw through
// the trail scenes, or particle effects handed to the particle task.
//
// Groups and elements come from free lists that keep what they once made,
// so trails that run and are re-made allocate nothing once warm.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "actor/FighterServices.h"
#include "engine/Math3D.h"
#include "engine/NextScene.h"
#include "engine/NextSpline.h"
#include "engine/NextTask.h"

class CNextGraphic;
class CTrackEffectScene;

namespace gfx {
class Device;
}

// The trail vertex: clip-space position, D3DCOLOR, texture coordinate.
struct TrackVertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TrackVertex) == 28);

// One drawn piece of a flame or lightning group, chained behind the group's
// head element.
class CTrackEffect {
public:
    virtual ~CTrackEffect() = default;
    virtual void Start(const m3d::Vec3& point, int32_t delay);
    // 0 when finished.
    virtual int Update();
    virtual int32_t QuadCount() const { return 1; }
    // Back to its class's free list.
    virtual void Recycle() = 0;

    void Unlink();
    void InsertAfter(CTrackEffect* at);

    m3d::Vec3 position, velocity;
    float startColour[4] = {}, endColour[4] = {};
    uint32_t colour = 0;
    float startWidth = 0, startHeight = 0, endWidth = 0, endHeight = 0;
    float width = 0, height = 0;
    int32_t visible = 0;
    int32_t age = 0;
    int32_t life = 0;
    int32_t delay = 0;
    CTrackEffect* prev = nullptr;
    CTrackEffect* next = nullptr;
};

class CTrackEffect_TopDummy final : public CTrackEffect {
public:
    void Start(const m3d::Vec3&, int32_t) override {}
    void Recycle() override {}
};

class CTrackEffect_Fire : public CTrackEffect {
public:
    void Start(const m3d::Vec3& point, int32_t delay) override;
    void Recycle() override;
};

class CTrackEffect_SpreadFire final : public CTrackEffect_Fire {
public:
    void Recycle() override;
};

// The lightning bolt base: a chain of points crawling toward a target.
class CTrackEffectLine : public CTrackEffect {
public:
    static constexpr int32_t kCapacity = 25;
    struct Point {
        m3d::Vec3 p;
        uint32_t colour = 0;
        float width = 0;
    };

    int Update() override;
    int32_t QuadCount() const override { return last - first; }
    virtual void Extend() = 0;
    virtual void Colour() = 0;
    virtual void Size() = 0;
    virtual int32_t FirstLive() const = 0;
    virtual int32_t LastLive() const { return std::min((age + 1) * perFrame, kCapacity - 1); }

    // The shared step toward the target; k is the age of the slow-down.
    void ExtendToward(int32_t k, bool twist);
    void StartLine(const m3d::Vec3& from, int32_t delay, int32_t lifeFrames, int32_t pointsPerFrame);

    Point points[kCapacity];
    int32_t first = 0, last = 0;
    int32_t perFrame = 0;
    int32_t capacity = kCapacity;
    m3d::Vec3 target;
    const m3d::Vec3* follow = nullptr;  // a target that moves with the group
    float turn = 0.1745329f;
    float widthFactor = 1.0f;
};

class CTrackEffect_Thunder final : public CTrackEffectLine {
public:
    void Start(const m3d::Vec3& point, int32_t delay) override;
    void Extend() override;
    void Colour() override;
    void Size() override;
    int32_t FirstLive() const override { return 0; }
    void Recycle() override;
};

class CTrackEffect_Elect final : public CTrackEffectLine {
public:
    void Start(const m3d::Vec3& point, int32_t delay) override;
    void Extend() override;
    void Colour() override;
    void Size() override;
    int32_t FirstLive() const override { return age > 9 ? (age - 9) * 2 : 0; }
    void Recycle() override;
};

// The base of every group.
class CTrackEffectGroup {
public:
    enum Kind : int32_t { kFire = 0, kSpreadFire = 1, kLine = 2, kRibbon = 4, kParticle = 7 };
    // Texture member by kind number.
    static int32_t TextureIndexOf(int32_t kind);

    virtual ~CTrackEffectGroup() = default;
    virtual void Reserved() {}
    virtual void UnlinkFromScene();
    // Writes QuadCount() quads; matrix is the view-projection.
    virtual void WriteVertices(TrackVertex* out, const m3d::Mat4& matrix, float aspect) = 0;
    virtual void EmitAndUpdate() = 0;
    virtual void SpawnAt(const m3d::Vec3& point, const m3d::Vec3& displacement) = 0;
    // Back to its class's free list (elements given back first).
    virtual void Recycle() = 0;
    // What the hash folds of the elements.
    virtual void HashInto(uint64_t* h) const;

    void Init(const TrackEffectDesc& d);
    void Tick();
    void Finish();
    void FinishAndDetach();

    m3d::Mat4 BoneMatrix(int32_t bone) const;
    m3d::Vec3 BonePoint(int32_t bone) const;

    int32_t id = 0;
    int32_t kind = 0;
    int32_t textureIndex = 0;
    CTrackEffectGroup* prev = nullptr;
    CTrackEffectGroup* next = nullptr;
    CTrackEffectScene* scene = nullptr;
    int32_t alive = 0;
    int32_t run = 0;
    int32_t emitAlways = 0, tickAlways = 0;
    uint32_t frame = 0;
    uint32_t start = 0, end = 0;
    int32_t delay = 0;
    float spacing = 0.1f, inverseSpacing = 10.0f;
    const CNextKinetic* bones = nullptr;
    int32_t bone = 0, secondBone = 0;
    int32_t rotation = 0;
    float distance = 0.0f;
    m3d::Vec3 offset;
    uint32_t firstVertex = 0;
    int32_t quads = 0;
    float scaleStart = 1, scalePeak = 1, peakFraction = 1;
    int32_t mirror = 0;
    int32_t textureRow = 0;
    uint32_t drawPriority = 0;
    // Set once the splines hold the path (the first emitting frame).
    int32_t primed = 0;

protected:
    // True on frames that emit (the frame window and the run flag).
    bool Emitting() const { return frame <= end && run; }
    // How many samples a path of length L gives (at least 1), with the new
    // carry; none for a path that is not finite, and no more than keep the
    // group within a batch (none carried past that bound).
    // load: the most quads the group's elements may draw now.
    int32_t SampleCount(float length, int32_t load, int32_t quadsPerSample, float* carry) const;
};

// Chain head of a scene.
class CTrackEffectGroup_Dummy final : public CTrackEffectGroup {
public:
    void WriteVertices(TrackVertex*, const m3d::Mat4&, float) override {}
    void EmitAndUpdate() override {}
    void SpawnAt(const m3d::Vec3&, const m3d::Vec3&) override {}
    void Recycle() override {}
};

// Flames and bolts: an element chain over a smoothed path.
class CTrackEffectGroupPori : public CTrackEffectGroup {
public:
    CTrackEffectGroupPori();
    void EmitAndUpdate() override;
    void HashInto(uint64_t* h) const override;
    void WriteVertices(TrackVertex* out, const m3d::Mat4& matrix, float aspect) override;
    void ReleaseElements();
    int32_t ElementCount() const;
    CTrackEffect* FirstElement() const { return head.next; }

    CTrackEffect_TopDummy head;
    NextSpline path[3];
    m3d::Vec3 previous;
    m3d::Vec3 source;  // this frame's source point (bolts follow it)
    float carry = 0.0f;

protected:
    virtual int32_t QuadsPerSample() const = 0;
    virtual int32_t QuadsPerElement() const = 0;
    void Append(CTrackEffect* e);
};

class CTrackEffectGroup_Fire : public CTrackEffectGroupPori {
public:
    void SpawnAt(const m3d::Vec3& point, const m3d::Vec3& displacement) override;
    void Recycle() override;

protected:
    int32_t QuadsPerSample() const override { return 4; }
    int32_t QuadsPerElement() const override { return 1; }
};

class CTrackEffectGroup_SpreadFire final : public CTrackEffectGroup_Fire {
public:
    void SpawnAt(const m3d::Vec3& point, const m3d::Vec3& displacement) override;
    void Recycle() override;
};

class CTrackEffectGroupLine : public CTrackEffectGroupPori {
public:
    void WriteVertices(TrackVertex* out, const m3d::Mat4& matrix, float aspect) override;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;

protected:
    int32_t QuadsPerSample() const override { return CTrackEffectLine::kCapacity - 1; }
    int32_t QuadsPerElement() const override { return CTrackEffectLine::kCapacity - 1; }
};

class CTrackEffectGroup_Thunder final : public CTrackEffectGroupLine {
public:
    void SpawnAt(const m3d::Vec3& point, const m3d::Vec3& displacement) override;
    void Recycle() override;
};

class CTrackEffectGroup_Elect final : public CTrackEffectGroupLine {
public:
    void SpawnAt(const m3d::Vec3& point, const m3d::Vec3& displacement) override;
    void Recycle() override;
};

// The ribbon between two bones.
class CTrackEffectGroupNormal : public CTrackEffectGroup {
public:
    static constexpr int32_t kMaxPoints = 512;
    struct Point {
        m3d::Vec3 base, direction;
        uint32_t colour = 0;
        float width = 0;
        float age = 0;
    };

    CTrackEffectGroupNormal();
    void EmitAndUpdate() override;
    void WriteVertices(TrackVertex* out, const m3d::Mat4& matrix, float aspect) override;
    void SpawnAt(const m3d::Vec3&, const m3d::Vec3&) override {}
    void HashInto(uint64_t* h) const override;

    // Newest point first: point i of the live range.
    Point& LivePoint(int32_t i) { return points[(firstLive + i) % kMaxPoints]; }
    const Point& LivePoint(int32_t i) const { return points[(firstLive + i) % kMaxPoints]; }

    NextSpline basePath[3], tipPath[3];
    Point points[kMaxPoints];
    int32_t firstLive = 0;  // ring index of the newest point
    int32_t liveCount = 0;
    int32_t drawnCount = 0;  // live points from the newest that draw
    float carry = 0.0f;
    m3d::Vec3 previousBase;
    float startWidth = 0, endWidth = 0;
    float startColour[4] = {1, 1, 1, 1}, endColour[4] = {1, 1, 1, 1};
    int32_t life = 1;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;

protected:
    void AddNewest(const Point& p);
    void Age();
};

class CTrackEffectGroup_Kiseki final : public CTrackEffectGroupNormal {
public:
    CTrackEffectGroup_Kiseki();
    void Recycle() override;
};

// Particle effects spawned each emitting frame at the source transform.
class CTrackEffectGroup_ParticleNFrame : public CTrackEffectGroup {
public:
    void WriteVertices(TrackVertex*, const m3d::Mat4&, float) override {}
    void EmitAndUpdate() override;
    void SpawnAt(const m3d::Vec3&, const m3d::Vec3&) override {}
    void Recycle() override;

    // The transform at this frame's scale; its fourth row is the position.
    m3d::Mat4 SourceTransform() const;
    float ScaleAt() const;
    // One particle effect; the path's samples also pass on the mirror.
    void Spawn(const m3d::Mat4& placement, bool takeMirror);

    int32_t particle = 0;
    uint32_t particlePriority = 0;
    float carry = 0.0f;
    uint32_t spawned = 0;  // works handed out so far
};

// The particle trail: particles along the smoothed path of the transform.
class CTrackEffectGroup_Particle final : public CTrackEffectGroup_ParticleNFrame {
public:
    CTrackEffectGroup_Particle();
    void EmitAndUpdate() override;
    void Recycle() override;

    NextSpline path[3];
    m3d::Vec3 previous;
};

// The draw node of one kind and draw priority.
class CTrackEffectScene final : public CNextScene {
public:
    static constexpr uint32_t kBatchQuads = 3000;

    CTrackEffectScene() : CNextScene(0) {}
    ~CTrackEffectScene() override;

    void Add(CTrackEffectGroup* group);
    void Remove(CTrackEffectGroup* group);
    void Draw(CNextGraphic* graphic) override;
    void DrawBatches(gfx::Device* d, const m3d::Mat4& viewProjection, float aspect);

    int32_t kind = 0;
    uint32_t drawPriority = 0;
    int32_t hasGroups = 0;
    int32_t textureIndex = -1;  // member of the pack; -1 before the first group
    CTrackEffectGroup_Dummy head;
    CTrackEffectGroup* tail = nullptr;

private:
    void Begin(gfx::Device* d);
    void DrawBatch(gfx::Device* d, CTrackEffectGroup* first, CTrackEffectGroup* end, uint32_t quads,
                   const m3d::Mat4& viewProjection, float aspect);
    void End(gfx::Device* d);
};

// The fighter's Update reaches the groups' update under its own name, as the
// task pass's Update of the manager stays the base task's (it does nothing).
class TrackEffectPort : public ITrackEffectManager {
public:
    void Update() final { UpdateGroups(); }
    virtual void UpdateGroups() = 0;
};

class CTrackEffectManager final : public CNextTask, public TrackEffectPort {
public:
    // The new manager; the shared buffers are made on the graphic's device
    // when it has one. Null when memory runs out.
    static CTrackEffectManager* Create(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority);
    ~CTrackEffectManager() override;

    void Step() override {}
    void LateUpdate() override {}

    CTrackEffectGroup* CreateTrack(const TrackEffectDesc& d) override;
    CTrackEffectGroup* CreateParticleTrack(const TrackEffectDesc& d) override;
    CTrackEffectGroup* FindById(int32_t id) const;
    void Finish(int32_t id) override;
    void FinishAndDetach(int32_t id) override;
    void FinishAll() override;
    void MarkAllRunning() override;
    // Every group ticks; dead groups, then empty scenes, are deleted.
    void UpdateGroups() override;
    void Clear() override;
    // The group leaves its scene for the one of its kind at the new level.
    void SetPriorityById(int32_t id, int32_t level) override;
    void SetOffset(int32_t id, float x, float y, float z) override;
    uint64_t StateHash() const override;

    size_t GroupCount() const { return groups_.size(); }
    CTrackEffectGroup* Group(size_t i) const { return i < groups_.size() ? groups_[i] : nullptr; }
    size_t SceneCount() const { return scenes_.size(); }
    CTrackEffectScene* Scene(size_t i) const { return i < scenes_.size() ? scenes_[i] : nullptr; }

    // Live managers (the shared buffers go with the last).
    static int32_t LiveCount();

private:
    CTrackEffectManager(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority);
    void AddToScene(CTrackEffectGroup* g, uint32_t priority);
    void Finish(CTrackEffectGroup* g);

    std::vector<CTrackEffectGroup*> groups_;
    std::vector<CTrackEffectScene*> scenes_;
};

// The trail resources: the texture pack, the effect and its declaration, and
// the shared buffers, which every manager holds a count of.
class CTrackResourceManager {
public:
    static constexpr uint32_t kVertices = 12000;
    static constexpr uint32_t kIndices = 18000;
    static constexpr uint32_t kTextures = 4;

    static void RequestLoad();
    // The texture list from the loaded pack; members it lacks stay null.
    static int CreateTexture();
    // The same from bytes given by the caller (copied into the trail buffer).
    static int CreateTextureFrom(const uint8_t* data, size_t size);
    static int CreateShader(gfx::Device* device);
    static void ReleaseShader();
    static void Release();

    // Texture member i, or null.
    static gfx::Texture* Texture(int32_t i);
    static bool Ready(gfx::Device* d);

    // Counted by the managers.
    static void AcquireBuffers(gfx::Device* d);
    static void ReleaseBuffers();
    static int32_t BufferUsers();

    // The graphic whose current view and device the trails use (the
    // application's when not set).
    static void SetGraphic(CNextGraphic* graphic);
    static CNextGraphic* Graphic();
};

// What the scenes sent this process (tests and benchmarks).
struct TrackDrawStats {
    uint64_t batches = 0;
    uint64_t quads = 0;
};
TrackDrawStats& TrackStats();

// Installs the trail manager's creator and registers the trail resources'
// start-up entries.
void RegisterTrackEffectModules();
