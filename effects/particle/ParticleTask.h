// The particle system: one global task that runs every spawned particle
// effect (a work) and owns the draw scenes of their groups.
//
// Works are handed out as handles (slot and generation) rather than
// pointers: a holder that outlives the task, as at a task-manager release,
// finds its handle stale and touches nothing. Works live in a process-wide
// table and are reused, so that steady spawning allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/CharaTask.h"
#include "effects/particle/ParticleData.h"
#include "effects/particle/ParticleGroup.h"
#include "engine/Math3D.h"

class CNextGraphic;
class CNextScene;
class INextTaskManager;

namespace gfx {
class Device;
}

namespace particle {
class CParticleScene;
}

struct ParticleWorkHandle {
    uint32_t slot = 0;
    uint32_t generation = 0;  // 0: no work
    explicit operator bool() const { return generation != 0; }
    bool operator==(const ParticleWorkHandle&) const = default;
};

class CParticleWork {
public:
    // Takes the record and flags, copies the matrix and builds the group
    // tree. False when the root group cannot be made.
    bool Setup(const particle::ParticleGroupData* record, const m3d::Mat4& matrix, uint32_t delay, bool continuous,
               bool runWhileFrozen);
    int Update(bool frozen);
    void Free();

    particle::CParticleGroup* root = nullptr;
    const particle::ParticleGroupData* record = nullptr;
    int32_t delayPending = 0;
    uint32_t startDelay = 0;
    int32_t alive = 0;
    uint32_t frame = 0;
    uint32_t frameLimit = 0xFFFFFFFFu;
    int32_t autoRelease = 0;
    m3d::Mat4 matrix;
    float colour[3][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    float intensity = 1.0f;
    int32_t mirror = 0;
    uint32_t totalFrames = 0;
    int32_t continuous = 1;
    int32_t runWhileFrozen = 0;
};

class CParticleTask : public CharaTask {
public:
    static constexpr uint32_t kBattlePriorityLevel = 10;

    // The instance, made when none exists; the shared buffers are made on
    // the graphic's device when missing.
    static CParticleTask* Create(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority);
    static CParticleTask* Get();
    ~CParticleTask() override;

    void Step() override {}
    void LateUpdate() override;

    // A record outside the table, or any record of an empty table, makes
    // nothing and answers no handle.
    ParticleWorkHandle SpawnWithMatrix(int32_t index, const m3d::Mat4& matrix, uint32_t drawPriority,
                                       uint32_t delay = 0, bool continuous = true, bool autoRelease = true,
                                       bool runWhileFrozen = false);
    // rotation holds (pitch, yaw, roll).
    ParticleWorkHandle SpawnAt(int32_t index, const m3d::Vec3& position, const m3d::Vec3& rotation,
                               const m3d::Vec3& scale, uint32_t drawPriority, uint32_t delay = 0,
                               bool continuous = true, bool autoRelease = true, bool runWhileFrozen = false);
    ParticleWorkHandle SpawnAtUnitScale(int32_t index, const m3d::Vec3& position, const m3d::Vec3& rotation,
                                        uint32_t drawPriority, uint32_t delay = 0, bool continuous = true,
                                        bool autoRelease = true, bool runWhileFrozen = false);
    // Deletes every work, then every scene.
    void Clear();
    // Ends every work where it stands: no further updates; the auto-released
    // ones go at the next late update, held ones stay with their holders.
    void EndAllWorks();

    // The live work of a handle; null when it is stale or empty.
    static CParticleWork* Resolve(ParticleWorkHandle handle);

    size_t WorkCount() const { return works_.size(); }
    size_t SceneCount() const { return scenes_.size(); }
    particle::CParticleScene* Scene(size_t i) const { return i < scenes_.size() ? scenes_[i] : nullptr; }
    // Positions of every live particle and the draw counter, folded in work
    // and slot order.
    uint64_t Hash() const;
    uint32_t LiveParticles() const;

    // The graphic whose current view the task reads (the application's when
    // not set).
    static void SetGraphic(CNextGraphic* graphic);
    static CNextGraphic* Graphic();

    // Resident resources, driven by the start-up list.
    static void PollResources();
    static int LoadResources();
    static int CreateShader(gfx::Device* device);
    static void ReleaseShader();
    static void ReleaseResources();

private:
    CParticleTask(INextTaskManager* manager, CNextScene* sceneList, uint32_t priority);
    void AddWork(uint32_t slot, uint32_t drawPriority);
    void Register(particle::CParticleGroup* group, uint32_t drawPriority);
    void RegisterChildren(particle::CParticleGroup* group, uint32_t drawPriority);
    particle::CParticleScene* NewScene(particle::CParticleGroup* group, uint32_t drawPriority);

    std::vector<uint32_t> works_;  // slots, in spawn order
    std::vector<particle::CParticleScene*> scenes_;
};

namespace NextCamera {
// Spawns at the world point under a screen position of the current view
// (render space), at the depth of the world origin.
ParticleWorkHandle ScreenToWorld(int32_t index, float x, float y, uint32_t drawPriority, uint32_t delay = 0,
                                 bool continuous = true, bool autoRelease = true, bool runWhileFrozen = false);
}  // namespace NextCamera

// Registers the particle resources' start-up entries.
void RegisterParticleModules();
