// The computer opponent's memory of the opponent's attacks: per attack ID in
// which frames its active stretches begin and end and how long it lasts, how
// often it was used lately, and the hostile entities the opponent's side
// puts on the stage.
//
// Entities are known by the serial number every actor gets at construction
// and found again in each frame's walk of the actor chain; a stored entity is
// never dereferenced, so a freed task and a new one at the same address are
// two entities.
#pragma once

#include <cstdint>

class CharaTask;
class PlayerTask;

namespace cpu {

// The active stretches of one battle's attack records, shared by the
// battle's two controllers and emptied at the battle's set-up.
struct CpuInterval {
    int32_t start = -1;  // -1 free
    int32_t end = -1;    // -1 open
    uint32_t flags = 0;  // 0x1: cancelled into another attack during this stretch
    CpuInterval* next = nullptr;
    int32_t inUse = 0;
};

class CpuIntervalPool {
public:
    static constexpr int kNodes = 512;
    // Every node free.
    void Clear();
    // The first free node, or null when all are taken.
    CpuInterval* Take();
    // Walks the chain from head and frees each node.
    void Release(CpuInterval* head);
    int32_t InUse() const;

private:
    CpuInterval nodes_[kNodes];
};

struct CpuAttackRecord {
    int32_t id = -1;
    CpuInterval* chain = nullptr;
    int32_t learnedStretches = 0;
    int32_t endFrame = 0;
    uint32_t flags = 0;
    int32_t endState = 0;
    int32_t filed = 0;
};

struct CpuTrackedObject {
    int32_t hits = 0;
    float startOffset[3] = {};
    float averageSpeed[3] = {};
    float averageChange[3] = {};
    int32_t frames = 0;
    float summedSpeed[3] = {};
    float previousSpeed[3] = {};
    int32_t seen = 0;
    float position[3] = {};
    float speed[3] = {};
    uint64_t entity = 0;  // the actor's serial number; 0 once gone
    int32_t used = 0;
};

struct CpuObjectSlot {
    static constexpr int kObjects = 32;
    int32_t id = -1;
    int32_t count = 0;
    CpuTrackedObject objects[kObjects];
    const CpuTrackedObject* First() const { return count > 0 ? &objects[0] : nullptr; }
};

class CpuOpponentMemory {
public:
    static constexpr int kRecords = 32;
    static constexpr int kUseCounts = 32;
    static constexpr int kSlots = 16;
    static constexpr int32_t kUseTimer = 200;

    void SetPool(CpuIntervalPool* pool) { pool_ = pool; }
    CpuIntervalPool* Pool() const { return pool_; }
    // Everything free, the battle's tables too (construction).
    void ResetAll();
    // The round start: what belongs to the attack in progress and the live
    // entities; the records, use counts and history stay.
    void Reset();
    // Once a frame with the fighter's target.
    void Update(PlayerTask* self, PlayerTask* opponent);

    int32_t LearnedId() const { return learned_.filed > 0 ? learned_.id : -1; }
    int32_t Elapsed() const { return elapsed_; }
    int32_t Stretches() const { return stretches_; }
    int32_t LearnedStretches() const;
    uint32_t LearnedFlags() const { return learned_.flags; }
    int32_t LearnedFiled() const { return learned_.filed; }
    bool HasLearned() const { return learned_.id != -1; }
    int32_t FramesUntilActive() const { return untilActive_; }
    int32_t UseCount(int32_t id) const;
    bool SlotsHold(int32_t id) const;
    const CpuTrackedObject* FirstObject(int32_t id) const;
    const CpuTrackedObject* LearnedProjectile() const {
        return historyIndex_ >= 0 ? history_[historyIndex_].First() : nullptr;
    }
    int32_t TrackedId() const { return current_.id; }
    const CpuAttackRecord* StoredRecord(int32_t id) const;
    const CpuAttackRecord& Current() const { return current_; }
    int32_t Phase() const { return phase_; }
    // A summary for the battle hash.
    uint64_t StateHash() const;

    // Exposed for tests: adds frame a at stretch k to the record's chain.
    void AddPoint(CpuAttackRecord& r, int32_t a, int32_t k);

private:
    void ScanEntities(PlayerTask* self, PlayerTask* opponent);
    void FoldSlot(CpuObjectSlot& slot);
    void CountFrame();
    void RecordPoint();
    void File(int32_t t, int32_t b, PlayerTask* opponent);
    void Merge(CpuAttackRecord& r, CpuAttackRecord& c);
    void Settle(CpuAttackRecord& r, int32_t e, int kind);
    void Predict();
    void ReleaseChain(CpuAttackRecord& r);
    void MoveStart(CpuInterval* n, int32_t a);
    CpuAttackRecord* RecordFor(int32_t id);
    const CpuAttackRecord* RecordFor(int32_t id) const;

    CpuIntervalPool* pool_ = nullptr;
    CpuAttackRecord records_[kRecords];
    CpuAttackRecord current_;
    int32_t elapsed_ = 0;
    int32_t stretches_ = 0;
    int32_t skip_ = 0;
    int32_t phase_ = 0;
    struct UseEntry {
        int32_t id = -1, count = 0, timer = 0;
    };
    UseEntry uses_[kUseCounts];
    CpuObjectSlot history_[kSlots];
    CpuObjectSlot slots_[kSlots];
    int32_t newEntity_ = 0;
    CpuAttackRecord learned_;  // shares the stored chain; never released
    int32_t untilActive_ = -1;
    int32_t historyIndex_ = -1;  // the history slot of the tracked ID
};

}  // namespace cpu
