// The flame aura of DNight and the final boss: small flames rising from up to
// 30 emitters on bones of the fighter's skeleton, animated through a 4 x 4
// atlas, tinted by a row of a 32-row gradation, trailing behind the fighter
// when it moves, and drawn as one triangle list by an effect of its own that
// also samples the frame's screen copy.
//
// The aura is presentation only: its random values come from a generator of
// its own, seeded when the task is made for a battle, so the game generator
// and its draw counter (which online peers compare) never move for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "actor/AuraEmitters.h"
#include "engine/Math3D.h"
#include "engine/NextRandom.h"
#include "engine/NextScene.h"
#include "engine/NextTask.h"

class CNextGraphic;
class CNextKinetic;
class INextTex;
class INextTexManager;
class NextShader;
class PlayerTask;
namespace gfx {
class VertexDecl;
}

// What the fighter calls, in slot order.
class IDNFireTask {
public:
    virtual ~IDNFireTask() = default;
    // Every emitter stops spawning; live flames finish their life.
    virtual void Stop() = 0;
    // Every emitter spawns again, its first flame at the next update.
    virtual void Start() = 0;
    // The scale the next update takes (flame size and speed).
    virtual void SetScale(float scale) = 0;
    // The bank every emitter takes at the next update (the last one set wins).
    virtual void SetColorBank(int32_t bank) = 0;
    // Appends an emitter of atlas cells; ignored once 30 exist.
    virtual void AddEmitter(int32_t bone, int32_t colour, float size) = 0;
    // The fighter whose position, facing and skeleton the aura follows; null
    // detaches (nothing is simulated).
    virtual void Attach(PlayerTask* fighter) = 0;
};

struct DNFlame {
    m3d::Vec3 origin;    // the fighter's position at spawn
    m3d::Vec3 position;  // where the flame is, before the trailing offset
    m3d::Vec3 drawn;     // where it is drawn
    m3d::Vec3 velocity;
    float accel[2] = {};
    int32_t accelerated = 0;
    float size = 0.0f;
    int32_t age = 0;
    int32_t frame = 0;  // atlas cell 0..15
    float progress = 0.0f;
    int32_t alive = 0;
    int32_t mirror = 0;
};

struct DNFireEmitter {
    static constexpr int kFlames = 4;
    int32_t bone = 0;
    float size = 0.0f;
    int32_t colour = 0;     // 0..3
    int32_t colourBank = 0;
    int32_t textureMode = 0;  // 0: atlas cells
    int32_t enabled = 1;
    int32_t counter = 0;
    int32_t interval = 10;
    DNFlame flames[kFlames];

    int32_t LiveCount() const { return CountLive(flames, &DNFlame::alive); }
};

// Position, then four texture coordinate pairs: the atlas corner, the
// billboard corner offset, the flame's velocity (x, y) and (progress,
// gradation row coordinate).
struct DNFireVertex {
    float x, y, z;
    float u0, v0;
    float cornerX, cornerY;
    float velocityX, velocityY;
    float progress, row;
};
static_assert(sizeof(DNFireVertex) == 44, "the aura's vertex is 44 bytes");

class DNFireTask;

class DNFireScene : public CNextScene {
public:
    explicit DNFireScene(DNFireTask* owner) : CNextScene(0), owner_(owner) {}
    void Draw(CNextGraphic* graphic) override;
    // 0: atlas cells ("TechSkipMask" or "TechSprite"); otherwise the
    // inverted cells ("TechSpriteAnti").
    int32_t textureMode = 0;

private:
    DNFireTask* owner_;
};

class DNFireTask : public CNextTask, public IDNFireTask {
public:
    static constexpr int kEmitters = 30;
    static constexpr int kVerticesPerFlame = 6;
    static constexpr int kMaxVertices = kEmitters * DNFireEmitter::kFlames * kVerticesPerFlame;
    static constexpr int kFramesPerCell = 3;
    static constexpr int kCells = 16;
    static constexpr int kLifeFrames = kFramesPerCell * kCells;  // 48
    static constexpr int kIntervalBase = 10, kIntervalRandom = 4;
    static constexpr uint32_t kDrawLevel = 12;
    static constexpr uint32_t kSeed = 0x444E4649u;
    static constexpr int32_t kGradationRows = 32;

    DNFireTask(INextTaskManager* manager, uint32_t priority);
    ~DNFireTask() override;

    // Allocates the task and puts its draw node into the scene list at level
    // 12; null when allocation fails.
    static IDNFireTask* Create(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority);
    // The resident textures ("data/common/dnfire.dds", "dnfiregrd.dds",
    // "heatnoise.dds"), the effect and the vertex declaration; answers 1.
    // What is missing is reported and the aura then draws nothing.
    static int LoadResources(CNextGraphic* graphic);
    // The same from file images in memory (a null or empty image: that
    // texture is missing).
    struct Images {
        const uint8_t* atlas = nullptr;
        size_t atlasSize = 0;
        const uint8_t* gradation = nullptr;
        size_t gradationSize = 0;
        const uint8_t* noise = nullptr;
        size_t noiseSize = 0;
    };
    static int LoadResourcesFrom(CNextGraphic* graphic, const Images& images);
    static void ReleaseResources();
    static INextTex* AtlasTexture();
    static INextTex* GradationTexture();
    static INextTex* NoiseTexture();
    // Null when the effect could not be made.
    static NextShader* Effect();
    static gfx::VertexDecl* Declaration();

    // IDNFireTask
    void Stop() override;
    void Start() override;
    void SetScale(float scale) override { targetScale_ = scale; }
    void SetColorBank(int32_t bank) override {
        pendingBank_ = bank;
        bankPending_ = 1;
    }
    void AddEmitter(int32_t bone, int32_t colour, float size) override;
    void Attach(PlayerTask* fighter) override;

    // CNextTask
    void Update() override {}
    void Step() override {}
    void LateUpdate() override;

    // The late update on a skeleton given directly (tests and benchmarks),
    // with the fighter's position and facing.
    void Simulate(const CNextKinetic& skeleton, const m3d::Vec3& position, bool mirror);

    DNFireScene& Scene() { return scene_; }
    int32_t EmitterCount() const { return emitterCount_; }
    const DNFireEmitter& Emitter(int i) const { return emitters_[i]; }
    float Scale() const { return scale_; }
    int32_t VertexCount() const { return primitives_ * 3; }
    int32_t PrimitiveCount() const { return primitives_; }
    const DNFireVertex* Vertices() const { return vertices_; }
    PlayerTask* Fighter() const { return fighter_; }
    // The fighter model's mask-pass flag (its heat-up mask word); 0 without
    // a fighter.
    int32_t MaskPass() const;
    // The technique the next draw uses.
    const char* TechniqueName() const;

private:
    friend class DNFireScene;
    void UpdateEmitter(DNFireEmitter& e, const m3d::Vec3& p, const m3d::Vec3& bone, const m3d::Vec3& axis,
                       float speed, float size, int32_t mirror);
    void SpawnFlame(DNFlame& f, const m3d::Vec3& p, const m3d::Vec3& bone, const m3d::Vec3& axis, float speed,
                    float size, int32_t mirror);
    static void MoveFlame(DNFlame& f, const m3d::Vec3& p);
    void BuildVertices();

    AuraEmitters<DNFireEmitter, kEmitters> emitters_{kSeed, kIntervalBase, kIntervalRandom};
    int32_t emitterCount_ = 0;
    PlayerTask* fighter_ = nullptr;
    float scale_ = 1.0f, targetScale_ = 1.0f;
    int32_t pendingBank_ = 0, bankPending_ = 0;
    uint32_t skippedBones_ = 0;  // one bit per emitter already reported
    DNFireVertex vertices_[kMaxVertices];
    int32_t primitives_ = 0;
    DNFireScene scene_;
};
