// Particle groups (the running instance of one group record, with its child
// groups) and their particles. Groups come from a process-wide pool and go
// back to it with their arrays, so that steady spawning allocates nothing
// once the pool has grown.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/particle/ParticleData.h"
#include "effects/particle/ParticleMove.h"
#include "effects/particle/PointAnime.h"

namespace particle {

class CParticleScene;
class CParticleGroup;

// Limits of one work's tree, so that a record whose children multiply (a
// per-particle child with its own per-particle children) stays bounded.
struct GroupBudget {
    static constexpr uint32_t kMaxGroups = 1024;
    static constexpr uint32_t kMaxParticles = 16384;
    static constexpr uint32_t kMaxDepth = 16;
    uint32_t groups = kMaxGroups;
    uint32_t particles = kMaxParticles;
};

struct CParticle {
    const ParticleGroupData* record = nullptr;
    CPointAnime anim;
    CParticleMove move;
    uint64_t flags = 0;
    uint32_t count = 0, index = 0;
    uint32_t life = 0, delay = 0;
    int32_t waiting = 0, started = 0, died = 0;
    uint32_t frame = 0;
    uint32_t slotA = 0, slotB = 0;

    void Init(const ParticleGroupData* rec, uint32_t i, uint32_t n);
    uint32_t RollTiming();
    uint32_t RollTimingSequential(uint32_t* sum);
    int Update(const UpdateContext& ctx);
    void Start(const UpdateContext& ctx);
    void Respawn(const UpdateContext& ctx);
};

class CParticleGroup {
public:
    enum Kind : int32_t { kQuads = 0, kPoints = 2 };

    // From the pool; null only when memory runs out. Not set up.
    static CParticleGroup* Create(const ParticleGroupData* record);
    // Unlinks the group and its tree from their scenes and returns them to
    // the pool.
    static void Destroy(CParticleGroup* group);
    // Groups waiting in the pool (tests).
    static size_t PoolSize();
    static void DrainPool();

    void SetDelay(uint32_t frames);
    void Setup(const ParticleGroupData* record, CParticleGroup* parentGroup, CParticle* parentParticle,
               GroupBudget* budget, uint32_t depth = 0);
    int Update(const UpdateContext& ctx);
    uint32_t GetTotalFrames() const;
    void Unlink();
    // Writes the active particles at out (4 vertices each for quads, 1 for
    // points); returns the vertices written.
    uint32_t WriteVertices(void* out, const m3d::Mat4& viewProjection);

    Kind GetKind() const { return kind_; }
    const ParticleGroupData* Record() const { return record_; }
    uint32_t ActiveCount() const { return activeCount_; }
    uint32_t ParticleCount() const { return static_cast<uint32_t>(particles_.size()); }
    const CParticle& Particle(uint32_t i) const { return particles_[i]; }
    uint32_t ActiveSlot(uint32_t i) const { return active_[i]; }
    uint32_t Duration() const { return duration_; }
    uint32_t Delay() const { return delay_; }
    bool Waiting() const { return waiting_ != 0; }
    bool Active() const { return activeFlag_ != 0; }
    const m3d::Vec3& Offset() const { return offset_; }
    size_t ChildCount() const { return children_.size(); }
    CParticleGroup* Child(size_t i) const { return children_[i]; }
    uint32_t BirthCount() const { return birthCount_; }
    uint32_t IntervalCount() const { return intervalCount_; }
    uint32_t DeathCount() const { return deathCount_; }
    CParticleScene* Scene() const { return scene_; }
    // Scans the tree depth first (the group, then each child's tree).
    template <typename Fn>
    void ForEach(Fn&& fn) {
        fn(*this);
        for (CParticleGroup* c : children_) c->ForEach(fn);
    }

private:
    friend class CParticleScene;

    void CreateParticles(GroupBudget* budget);
    void CreateChildren(GroupBudget* budget, uint32_t depth);
    void AddChild(const ParticleGroupData* rec, uint64_t delay, CParticle* parent, GroupBudget* budget,
                  uint32_t depth);
    void Start(const UpdateContext& ctx);
    void Shuffle(bool slotA);
    void Reset();

    Kind kind_ = kQuads;
    std::vector<CParticle> particles_;
    int32_t waiting_ = 0;
    uint32_t delay_ = 0;
    int32_t activeFlag_ = 0;
    uint32_t frame_ = 0;
    uint32_t activeCount_ = 0;
    uint32_t indexCount_ = 0;
    uint32_t duration_ = 0;
    const ParticleGroupData* record_ = nullptr;
    std::vector<uint32_t> active_;
    m3d::Vec3 offset_;
    CParticleGroup* parentGroup_ = nullptr;
    CParticle* parentParticle_ = nullptr;
    uint32_t birthCount_ = 0, intervalCount_ = 0, deathCount_ = 0;
    std::vector<CParticleGroup*> children_;
    // Scene links.
    CParticleGroup* prev_ = nullptr;
    CParticleGroup* next_ = nullptr;
    CParticleScene* scene_ = nullptr;
    uint32_t firstVertex_ = 0;
    // Clip-space positions for the back-to-front sort (quads).
    std::vector<m3d::Vec4> depth_;
};

}  // namespace particle
