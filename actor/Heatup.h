// The heat-up aura: small animated flames rising from chosen bones of a
// fighter's model while it is heated up. The task moves the particles and
// builds their quads once per frame; its draw node draws them with one shared
// texture and effect, loaded with the resident data.
//
// The aura's random values come from a generator of its own: it is
// presentation only, so it must never draw from the game generator (that
// would move the draw counter and split online peers or headless runs).
#pragma once

#include <cstdint>

#include "actor/AuraEmitters.h"
#include "engine/Math3D.h"
#include "engine/NextPrimitive.h"
#include "engine/NextRandom.h"
#include "engine/NextScene.h"
#include "engine/NextTask.h"

class CharaTask;
class CNextKinetic;
class INextTex;
class INextTexManager;
class NextShader;

// What the fighter calls; the null object does nothing.
class IHeatupTask {
public:
    virtual ~IHeatupTask() = default;
    virtual void DisableAll() {}
    virtual void EnableAll() {}
    virtual void SetTargetScale(float) {}
    virtual void SetVisible(int32_t) {}
    virtual void AddBone(int32_t, float) {}
    // The fighter and its model's bone set; every emitter takes the size.
    virtual void Attach(CharaTask*, CNextKinetic*, float) {}
};

struct HeatupParticle {
    int32_t active = 0;
    m3d::Vec3 boneAtSpawn;
    m3d::Vec3 start;         // the spawn point: bone plus its random offset
    m3d::Vec3 position;
    m3d::Vec3 velocity;
    m3d::Vec3 travelled;     // the velocity accumulated since spawn
    int32_t cell = 0;
    int32_t age = 0;
    float fade = 0.0f;
    float fullSize = 0.0f;
    float width = 0.0f, height = 0.0f;
};

struct HeatupEmitter {
    static constexpr int kParticles = 8;
    int32_t enabled = 0;
    int32_t counter = 0;
    int32_t interval = 0;
    HeatupParticle particles[kParticles];

    int32_t ActiveCount() const { return CountLive(particles, &HeatupParticle::active); }
};

class HeatupTask;

class HeatupScene : public CNextScene {
public:
    explicit HeatupScene(HeatupTask* owner) : CNextScene(0), owner_(owner) {}
    void Draw(CNextGraphic* graphic) override;

private:
    HeatupTask* owner_;
};

class HeatupTask : public CNextTask, public IHeatupTask {
public:
    static constexpr int kEmitters = 30;
    static constexpr int kIntervalBase = 15, kIntervalRandom = 4;
    static constexpr int kFramesPerCell = 4, kCells = 16;
    static constexpr int kFadeStart = 40, kFadeLength = 24;
    static constexpr int kGrowFrames = 20;
    static constexpr float kFullSize = 3.0f;
    static constexpr float kWidthFactor = 2.0f, kHeightFactor = 2.0f;
    static constexpr float kFollow = 1.0f;
    static constexpr float kSpeedFactor = 0.2f;
    static constexpr uint32_t kDrawOrder = 6;
    static constexpr int kVerticesPerParticle = 6;
    static constexpr int kMaxVertices = kEmitters * HeatupEmitter::kParticles * kVerticesPerParticle;
    static constexpr uint32_t kSeed = 0x48454154u;

    HeatupTask(INextTaskManager* manager, uint32_t priority);
    ~HeatupTask() override;

    // IHeatupTask
    void DisableAll() override;
    void EnableAll() override;
    void SetTargetScale(float scale) override { targetScale_ = scale; }
    void SetVisible(int32_t visible) override { visible_ = visible; }
    void AddBone(int32_t bone, float size) override;
    void Attach(CharaTask* fighter, CNextKinetic* bones, float size) override;

    // CNextTask
    void Update() override {}
    void Step() override {}
    void LateUpdate() override;

    // The shared texture ("data/common/heatupaura.dds") and effect. Load
    // answers 0; what is missing is reported and the aura draws nothing.
    static int LoadShared(INextTexManager* textures);
    static void ReleaseShared();
    static INextTex* SharedTexture();
    static NextShader* SharedEffect();

    HeatupScene& Scene() { return scene_; }
    int32_t EmitterCount() const { return emitterCount_; }
    const HeatupEmitter& Emitter(int i) const { return emitters_[i]; }
    int32_t Bone(int i) const { return bones_[i]; }
    float Size(int i) const { return sizes_[i]; }
    int32_t Visible() const { return visible_; }
    float Scale() const { return scale_; }
    int32_t VertexCount() const { return vertexCount_; }
    const NextTexColorVertex* Vertices() const { return vertices_; }
    NextRandom& Random() { return emitters_.random; }

private:
    friend class HeatupScene;
    void UpdateEmitter(HeatupEmitter& e, const m3d::Vec3& dir, const m3d::Vec3& bone, float speed, float size);
    void Spawn(HeatupParticle& p, const m3d::Vec3& dir, const m3d::Vec3& bone, float speed, float size);
    static void Move(HeatupParticle& p, const m3d::Vec3& bone);
    void BuildQuads();

    AuraEmitters<HeatupEmitter, kEmitters> emitters_{kSeed, kIntervalBase, kIntervalRandom};
    int32_t bones_[kEmitters] = {};
    float sizes_[kEmitters] = {};
    int32_t emitterCount_ = 0;
    CNextKinetic* model_ = nullptr;
    CharaTask* owner_ = nullptr;
    int32_t visible_ = 1;
    float scale_ = 1.0f, targetScale_ = 1.0f;
    int32_t mirrored_ = 0;
    NextTexColorVertex vertices_[kMaxVertices];
    int32_t vertexCount_ = 0;
    HeatupScene scene_;
};

// Allocates the task, adds its draw node to the scene list at draw order 6
// and answers the interface; null when allocation fails.
IHeatupTask* CreateHeatupTask(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority);

// The heat-up texture's cell layout.
constexpr int kHeatupCellColumns = 4, kHeatupCellRows = 4;
