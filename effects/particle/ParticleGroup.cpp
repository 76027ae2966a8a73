/*
 * Builds a tree of particle groups from the decoded records, steps it once per Update and writes
 * the visible particles as vertices. Setup rolls each particle's timing and then creates the
 * children up front, with start delays counted from the tree's first update, so SetDelay must come
 * before Setup. Update counts those delays down, moves a group's particles before visiting its
 * children, and rebuilds active_, the list WriteVertices reads. Idle groups rest in one shared
 * pool and return to it through Destroy, which takes the whole subtree along.
 */
#include "effects/particle/ParticleGroup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "effects/particle/ParticleScene.h"

namespace particle {

namespace {

// Owns idle groups only: Create releases one from its unique_ptr and Destroy wraps it again, so a
// group in use is a raw pointer.
std::vector<std::unique_ptr<CParticleGroup>>& Pool() {
    static std::vector<std::unique_ptr<CParticleGroup>> pool;
    return pool;
}

// Saturates instead of wrapping: 0xFFFFFFF0 + 0x20, summed in 64 bits, becomes 0xFFFFFFFF, where a
// 32-bit sum would leave a delay of 0x10.
uint32_t ClampDelay(uint64_t d) { return d > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(d); }

}  // namespace

// ---------------------------------------------------------------------------
// Particles
// ---------------------------------------------------------------------------

void CParticle::Init(const ParticleGroupData* rec, uint32_t i, uint32_t n) {
    record = rec;
    flags = rec->flags;
    count = n;
    index = slotA = slotB = i;
    frame = 0;
    started = 0;
    died = 0;
}

// Returns the frame on which the particle ends, counted from its group's start: delay 5 and life
// 10 give 15. A life of 0 returns 0, so it never lengthens the group's duration.
uint32_t CParticle::RollTiming() {
    life = RollRange(record->life);
    delay = RollRange(record->delay);
    waiting = 1;
    return life == 0 ? 0 : ClampDelay(uint64_t(delay) + life);
}

// Chains the starts: the particle takes the sum so far as its delay, and its own roll only pushes
// back the next one. Rolls of 5, 3 and 4 give delays 0, 5 and 8.
uint32_t CParticle::RollTimingSequential(uint32_t* sum) {
    life = RollRange(record->life);
    delay = *sum;
    *sum = ClampDelay(uint64_t(*sum) + RollRange(record->delay));
    waiting = 1;
    return life == 0 ? 0 : ClampDelay(uint64_t(delay) + life);
}

void CParticle::Start(const UpdateContext& ctx) {
    const float n = static_cast<float>(count);
    move.Create(record->motion, record->shape, life, static_cast<float>(slotA) / n, static_cast<float>(slotB) / n);
    anim.Setup(record->look, life);
    move.Init(*ctx.matrix);
    anim.Init(ctx);
    if (record->look->flags & kLookFaceMotion) anim.angle = move.GetScreenAngle();
    died = 0;
    waiting = 0;
    frame = 0;
}

void CParticle::Respawn(const UpdateContext& ctx) {
    life = RollRange(record->life);
    // Rolled even though the sequential branch discards it; dropping the draw would shift every
    // later result of the shared generator.
    delay = RollRange(record->delay);
    if (record->Sequential()) {
        delay = 0;
        Start(ctx);
    } else {
        waiting = 1;
    }
}

// Returns 1 while the particle waits or lives. A delay of 2 is counted down on two calls; the
// third starts the particle without stepping it.
int CParticle::Update(const UpdateContext& ctx) {
    if (!started) return 0;
    if (waiting) {
        if (delay > 0) --delay;
        else Start(ctx);
        return 1;
    }
    ++frame;
    const int r = move.Step(*ctx.matrix);
    anim.Step(ctx);
    if (record->look->flags & kLookFaceMotion) anim.angle = move.GetScreenAngle();
    // A negative Step result ends the particle whatever its flags. Under the life limit, a life of
    // 3 survives frames 1 and 2 and ends on frame 3.
    if (r >= 0 && (!(flags & kGroupLifeLimit) || frame < life)) return 1;
    died = 1;
    if (flags & kGroupLoop) {
        Respawn(ctx);
        return 1;
    }
    started = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------

CParticleGroup* CParticleGroup::Create(const ParticleGroupData* record) {
    auto& pool = Pool();
    CParticleGroup* g = nullptr;
    if (!pool.empty()) {
        g = pool.back().release();
        pool.pop_back();
    } else {
        g = new (std::nothrow) CParticleGroup();
        if (!g) return nullptr;
    }
    g->kind_ = record && record->look->Points() ? kPoints : kQuads;
    g->record_ = record;
    return g;
}

// Uses clear() so that the arrays keep their capacity for the next user. Unlink runs first, while
// scene_ still names the scene holding the group.
void CParticleGroup::Reset() {
    Unlink();
    for (CParticleGroup* c : children_) Destroy(c);
    children_.clear();
    particles_.clear();
    active_.clear();
    depth_.clear();
    waiting_ = activeFlag_ = 0;
    delay_ = frame_ = activeCount_ = indexCount_ = duration_ = 0;
    offset_ = {0, 0, 0};
    parentGroup_ = nullptr;
    parentParticle_ = nullptr;
    birthCount_ = intervalCount_ = deathCount_ = 0;
}

void CParticleGroup::Destroy(CParticleGroup* group) {
    if (!group) return;
    group->Reset();
    group->record_ = nullptr;
    Pool().emplace_back(group);
}

size_t CParticleGroup::PoolSize() { return Pool().size(); }
void CParticleGroup::DrainPool() { Pool().clear(); }

void CParticleGroup::SetDelay(uint32_t frames) {
    delay_ = frames;
    waiting_ = 1;
    activeFlag_ = 0;
}

void CParticleGroup::Setup(const ParticleGroupData* record, CParticleGroup* parentGroup, CParticle* parentParticle,
                           GroupBudget* budget, uint32_t depth) {
    record_ = record;
    kind_ = record->look->Points() ? kPoints : kQuads;
    parentGroup_ = parentGroup;
    parentParticle_ = parentParticle;
    activeCount_ = 0;
    CreateParticles(budget);
    const uint32_t n = ParticleCount();
    if (kind_ == kQuads) {
        indexCount_ = 6 * n;
        depth_.resize(n);
        for (uint32_t i = 0; i < n; ++i) active_[i] = i;
    } else {
        indexCount_ = n;
    }
    frame_ = 0;
    // Last, because child delays are computed from delay_, duration_ and the particles' rolled
    // timings.
    CreateChildren(budget, depth);
}

// Deals each particle a distinct slot, using active_ as scratch space. With n = 3, draws of 4, 2
// and 0 turn 0,1,2 into 0,2,1. n must not be 0, because of the modulo.
void CParticleGroup::Shuffle(bool slotA) {
    const uint32_t n = ParticleCount();
    for (uint32_t i = 0; i < n; ++i) active_[i] = i;
    for (uint32_t i = 0; i < n; ++i) std::swap(active_[i], active_[DrawInt() % n]);
    for (uint32_t i = 0; i < n; ++i) (slotA ? particles_[i].slotA : particles_[i].slotB) = active_[i];
}

void CParticleGroup::CreateParticles(GroupBudget* budget) {
    // Old children may point into particles_, which is refilled below, so they have to go first.
    for (CParticleGroup* c : children_) Destroy(c);
    children_.clear();
    uint32_t n = RollRange(record_->count);
    if (n > kMaxParticlesPerGroup) n = kMaxParticlesPerGroup;
    if (budget) {
        // The budget is shared by the whole tree: a roll of 100 with 60 left gives 60 particles,
        // and groups created later get none.
        n = std::min(n, budget->particles);
        budget->particles -= n;
    }
    particles_.assign(n, CParticle{});
    active_.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) particles_[i].Init(record_, i, n);
    duration_ = 0;
    uint32_t sum = 0;
    const bool sequential = record_->Sequential();
    for (CParticle& p : particles_) duration_ = std::max(duration_, sequential ? p.RollTimingSequential(&sum) : p.RollTiming());
    const ParticleShapeData& shape = *record_->shape;
    if ((shape.flags & kShapeOrdered) && (shape.flags & kShapeCircle) && !shape.NoShuffle() && n > 0) Shuffle(true);
    const uint64_t mf = record_->motion->flags;
    if ((mf & kMoveOrderedCircle) && (mf & kMoveCircle) && !(mf & kMoveNoShuffle) && n > 0) Shuffle(false);
}

// Leaves the child out when the budget, the depth limit or memory refuses it. The child's own
// subtree is built before the next sibling, so earlier siblings draw on the budget first.
void CParticleGroup::AddChild(const ParticleGroupData* rec, uint64_t delay, CParticle* parent, GroupBudget* budget,
                              uint32_t depth) {
    if (budget) {
        if (budget->groups == 0 || depth + 1 > GroupBudget::kMaxDepth) return;
        --budget->groups;
    }
    CParticleGroup* child = Create(rec);
    if (!child) return;
    child->SetDelay(ClampDelay(delay));
    children_.push_back(child);
    child->Setup(rec, this, parent, budget, depth + 1);
}

// Creates children once, from the first rolled timings; a looping particle gets no new ones when
// it respawns. Delays include this group's own: group delay 10, particle delay 5 and birthDelay 2
// start the child at 17.
void CParticleGroup::CreateChildren(GroupBudget* budget, uint32_t depth) {
    const ParticleGroupData& r = *record_;
    const uint64_t f = r.flags;
    const uint64_t s = delay_;
    const uint32_t T = duration_;
    const auto end = [](const CParticle& p) -> uint64_t { return p.life == 0 ? 0 : uint64_t(p.delay) + p.life; };
    const bool birth = (f & kGroupBirth) && r.birth;
    const bool interval = (f & kGroupInterval) && r.interval && r.intervalPeriod != 0;
    const bool death = (f & kGroupDeath) && r.death;
    const bool birthEach = birth && (f & kGroupBirthPerParticle);
    const bool intervalEach = interval && (f & kGroupIntervalPerParticle);
    const bool deathEach = death && (f & kGroupDeathPerParticle);
    const uint64_t period = r.intervalPeriod;

    const size_t before = children_.size();
    if (birth) {
        if (birthEach)
            for (CParticle& p : particles_) AddChild(r.birth, s + p.delay + r.birthDelay, &p, budget, depth);
        else
            AddChild(r.birth, s + r.birthDelay, nullptr, budget, depth);
    }
    // Measured by the list's growth, so refused children are not counted.
    birthCount_ = static_cast<uint32_t>(children_.size() - before);
    const size_t afterBirth = children_.size();
    if (interval) {
        if (intervalEach) {
            for (CParticle& p : particles_) {
                // Signed, because a particle with life 0 ends at 0 and its span can be negative.
                const int64_t span = int64_t(end(p)) - int64_t(p.delay);
                if (span <= 0) continue;
                int64_t n = span / int64_t(period);
                // No child falls on the end frame itself: with period 5, a life of 10 gives one
                // child at 5, while a life of 11 gives two, at 5 and 10.
                if (span % int64_t(period) == 0) --n;
                for (int64_t k = 1; k <= n && (!budget || budget->groups > 0); ++k)
                    AddChild(r.interval, s + p.delay + uint64_t(k) * period, &p, budget, depth);
            }
        } else {
            // With no particles m keeps this value and T is 0, so the test below creates nothing.
            uint64_t m = 0xFFFFFFFFull;
            for (const CParticle& p : particles_) m = std::min<uint64_t>(m, p.delay);
            // Nothing to repeat over when the duration does not pass the
            // first start (the unsigned difference would wrap).
            if (T > m) {
                uint64_t n = (T - m) / period;
                if ((T - m) % period == 0 && n != 0) --n;
                for (uint64_t k = 1; k <= n && (!budget || budget->groups > 0); ++k)
                    AddChild(r.interval, s + m + k * period, nullptr, budget, depth);
            }
        }
    }
    intervalCount_ = static_cast<uint32_t>(children_.size() - afterBirth);
    const size_t afterInterval = children_.size();
    if (death) {
        if (deathEach)
            for (CParticle& p : particles_) AddChild(r.death, s + end(p) + r.deathDelay, &p, budget, depth);
        else
            AddChild(r.death, s + T + r.deathDelay, nullptr, budget, depth);
    }
    deathCount_ = static_cast<uint32_t>(children_.size() - afterInterval);
}

void CParticleGroup::Start(const UpdateContext& ctx) {
    waiting_ = 0;
    activeFlag_ = 1;
    if (parentParticle_) {
        if (parentGroup_ && parentGroup_->waiting_) return;
        const m3d::Mat4& m = *ctx.matrix;
        // Kept relative to the matrix translation, which Update adds back each frame. The parent's
        // particles have already moved in this update, so P is current; for a particle that has
        // just ended it is the last position.
        offset_ = parentParticle_->move.P - m3d::Vec3{m.m[3][0], m.m[3][1], m.m[3][2]};
    } else if (parentGroup_) {
        if (parentGroup_->waiting_) return;
        offset_ = parentGroup_->offset_;
    }
    for (CParticle& p : particles_) p.started = 1;
}

// Returns nonzero while anything in the tree waits or lives. A delay of 3 starts the group on the
// fourth call, and its particles are updated in that same call.
int CParticleGroup::Update(const UpdateContext& ctx) {
    int result = 0;
    if (waiting_) {
        const uint32_t before = delay_--;
        if (before == 0) Start(ctx);
        result = 1;
    }
    if (activeFlag_) {
        m3d::Mat4 shifted = *ctx.matrix;
        shifted.m[3][0] += offset_.x;
        shifted.m[3][1] += offset_.y;
        shifted.m[3][2] += offset_.z;
        UpdateContext local = ctx;
        local.matrix = &shifted;
        for (CParticle& p : particles_) result |= p.Update(local);
        ++frame_;
        activeFlag_ = result;
        uint32_t k = 0;
        // Particles still waiting are skipped, while one started in this very update is already
        // drawn.
        for (uint32_t i = 0; i < ParticleCount(); ++i)
            if (particles_[i].started && !particles_[i].waiting) active_[k++] = i;
        activeCount_ = k;
    }
    if (!activeFlag_) activeCount_ = 0;
    // Children get the unshifted context, since each adds its own offset. They are visited even
    // while this group waits or is finished, because their delays count from the tree's start.
    for (CParticleGroup* c : children_) result |= c->Update(ctx);
    return result;
}

// Takes the latest end rather than a sum, as child delays already include the parent's. Delay 10
// with duration 20 and a child with delay 25 and duration 15 give 40. Update counts delay_ down,
// so ask before the first one.
uint32_t CParticleGroup::GetTotalFrames() const {
    uint32_t total = ClampDelay(uint64_t(duration_) + delay_);
    for (const CParticleGroup* c : children_) total = std::max(total, c->GetTotalFrames());
    return total;
}

void CParticleGroup::Unlink() {
    if (scene_) scene_->Remove(this);
    prev_ = next_ = nullptr;
    scene_ = nullptr;
}

// out needs room for one vertex per active particle for points, four for quads.
uint32_t CParticleGroup::WriteVertices(void* out, const m3d::Mat4& viewProjection) {
    const uint32_t n = activeCount_;
    if (kind_ == kPoints) {
        auto* v = static_cast<PointVertex*>(out);
        for (uint32_t i = 0; i < n; ++i) {
            const CParticle& p = particles_[active_[i]];
            p.anim.WritePoint(v + i, p.move.P);
        }
        return n;
    }
    if (record_->look->flags & kLookDepthWrite) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t slot = active_[i];
            m3d::Vec4 c = m3d::Transform(particles_[slot].move.P, viewProjection);
            // A NaN depth sorts last (farthest is drawn first).
            if (!(c.z == c.z)) c.z = -std::numeric_limits<float>::infinity();
            depth_[slot] = c;
        }
        // depth_ is indexed by particle, not by list position, so it stays valid while active_ is
        // reordered. Equal depths fall back to the particle number, which keeps their order the
        // same from frame to frame.
        std::sort(active_.begin(), active_.begin() + n, [&](uint32_t a, uint32_t b) {
            return depth_[a].z != depth_[b].z ? depth_[a].z > depth_[b].z : a < b;
        });
    }
    auto* v = static_cast<QuadVertex*>(out);
    for (uint32_t i = 0; i < n; ++i) {
        const CParticle& p = particles_[active_[i]];
        p.anim.WriteQuad(v + 4 * i, p.move.P);
    }
    return 4 * n;
}

}  // namespace particle
