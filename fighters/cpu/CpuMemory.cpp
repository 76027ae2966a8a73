/*
 * Learns for each attack ID when the opponent's active stretches begin and end, and predicts from
 * that how many frames remain until the next one. Update drives it once a frame: it walks the
 * stage for entities, files the finished use into records_ when the attack ID changes, predicts,
 * and then advances a small phase machine that writes stretches into current_. Interval chains
 * come from a shared pool, so a record gives its nodes back before it is overwritten, while
 * learned_ merely points at a stored chain. Frames in which the opponent is stopped do not advance
 * elapsed_.
 */
#include "fighters/cpu/CpuMemory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "actor/CharaTask.h"
#include "actor/PlayerTask.h"

namespace cpu {

// --- pool --------------------------------------------------------------------------

void CpuIntervalPool::Clear() {
    for (CpuInterval& n : nodes_) n = CpuInterval{};
}

// The node is wiped before it is handed out, so the caller gets start and end at -1 and no
// successor. Callers have to cope with null once all 512 are taken.
CpuInterval* CpuIntervalPool::Take() {
    for (CpuInterval& n : nodes_)
        if (!n.inUse) {
            n = CpuInterval{};
            n.inUse = 1;
            return &n;
        }
    return nullptr;
}

void CpuIntervalPool::Release(CpuInterval* head) {
    // The guard ends the walk after 512 nodes even if a chain loops back on itself; next is read
    // first because wiping the node clears it.
    for (int guard = 0; head && guard < kNodes; ++guard) {
        CpuInterval* next = head->next;
        *head = CpuInterval{};
        head = next;
    }
}

int32_t CpuIntervalPool::InUse() const {
    int32_t n = 0;
    for (const CpuInterval& i : nodes_) n += i.inUse ? 1 : 0;
    return n;
}

// --- memory ---------------------------------------------------------------------------

namespace {

// Stun counts as a pause here, which the controller's own stop test does not include.
bool StoppedOrPaused(CharaTask* c) { return c->hitStop > 0 || c->freeze > 0 || c->stunCount > 0; }

int32_t ChainLength(const CpuInterval* n) {
    int32_t c = 0;
    for (; n && c < CpuIntervalPool::kNodes; n = n->next) ++c;
    return c;
}

bool AllZero(const float v[3]) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

float Length2(const float v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

}  // namespace

void CpuOpponentMemory::ReleaseChain(CpuAttackRecord& r) {
    if (pool_ && r.chain) pool_->Release(r.chain);
    r.chain = nullptr;
}

void CpuOpponentMemory::ResetAll() {
    for (CpuAttackRecord& r : records_) {
        // Nodes go back to the pool before the record is wiped; otherwise the only pointer to them
        // would be lost and they would stay taken.
        ReleaseChain(r);
        r = CpuAttackRecord{};
    }
    for (UseEntry& u : uses_) u = UseEntry{};
    for (CpuObjectSlot& s : history_) s = CpuObjectSlot{};
    Reset();
}

void CpuOpponentMemory::Reset() {
    ReleaseChain(current_);
    current_ = CpuAttackRecord{};
    // learned_ is overwritten without a release because its chain belongs to a stored record.
    learned_ = CpuAttackRecord{};
    elapsed_ = stretches_ = skip_ = phase_ = 0;
    newEntity_ = 0;
    historyIndex_ = -1;
    untilActive_ = -1;
    for (CpuObjectSlot& s : slots_) {
        s.id = -1;
        s.count = 0;
    }
}

// Returns the matching record or, failing that, the first free one, so a caller has to compare
// r->id before treating it as known. Records fill from the front and are freed only together,
// which is why the first -1 ends the search. Null means 32 other IDs hold the table.
CpuAttackRecord* CpuOpponentMemory::RecordFor(int32_t id) {
    for (CpuAttackRecord& r : records_)
        if (r.id == id || r.id == -1) return &r;
    return nullptr;
}

const CpuAttackRecord* CpuOpponentMemory::RecordFor(int32_t id) const {
    return const_cast<CpuOpponentMemory*>(this)->RecordFor(id);
}

const CpuAttackRecord* CpuOpponentMemory::StoredRecord(int32_t id) const {
    // Unlike RecordFor this never hands out a free record; the test against -1 is needed because
    // free records carry that ID.
    for (const CpuAttackRecord& r : records_)
        if (r.id == id && id != -1) return &r;
    return nullptr;
}

int32_t CpuOpponentMemory::LearnedStretches() const {
    if (learned_.id == -1) return 0;
    // With a varying end no stretch can be called the last, so the count is reported as unlimited.
    if (learned_.flags & 0x2) return std::numeric_limits<int32_t>::max();
    return learned_.learnedStretches;
}

int32_t CpuOpponentMemory::UseCount(int32_t id) const {
    if (id == -1) return 0;
    for (const auto& u : uses_) {
        if (u.id == -1) break;
        if (u.id == id) return u.count;
    }
    return 0;
}

bool CpuOpponentMemory::SlotsHold(int32_t id) const {
    for (const CpuObjectSlot& s : slots_)
        if (s.id == id && id != -1) return true;
    return false;
}

const CpuTrackedObject* CpuOpponentMemory::FirstObject(int32_t id) const {
    for (const CpuObjectSlot& s : slots_)
        if (s.id == id && id != -1) return s.First();
    return nullptr;
}

// The first running frame after a stop only clears skip_, so elapsed_ keeps its value for that
// frame too.
void CpuOpponentMemory::CountFrame() {
    if (skip_) skip_ = 0;
    else ++elapsed_;
}

// Moves a stretch's start to the earlier frame a. An open stretch takes its old start as its end:
// 10..open moved to 7 becomes 7..10, while 10..14 becomes 7..14. The end stays at least one frame
// past the start.
void CpuOpponentMemory::MoveStart(CpuInterval* n, int32_t a) {
    const int32_t s = n->start;
    n->start = a;
    if (n->end < 0 || n->end < s) n->end = s;
    n->end = std::max(n->end, a + 1);
}

// Fits frame a, seen at the k-th stretch counted from 1, into the chain. A missing node is
// appended, an earlier frame widens or splits stretches towards the front, and a later one extends
// an end. The chain keeps ascending starts, which Predict and Settle rely on.
void CpuOpponentMemory::AddPoint(CpuAttackRecord& r, int32_t a, int32_t k) {
    if (!pool_ || k < 1) return;
    r.learnedStretches = std::max(r.learnedStretches, k);
    const int32_t length = ChainLength(r.chain);
    // A stretch lost to an exhausted pool leaves a gap that no later point fills.
    if (length < k - 1) return;
    CpuInterval* node = nullptr;
    if (length == k - 1) {
        CpuInterval* fresh = pool_->Take();
        if (!fresh) return;
        if (!r.chain) {
            r.chain = fresh;
        } else {
            CpuInterval* prev = r.chain;
            while (prev->next) prev = prev->next;
            prev->next = fresh;
            // The older stretch reached past the new start, so its end passes to the new node:
            // 5..20 with a new start at 12 becomes 5..open and 12..20.
            if (prev->end > 0 && prev->end >= a) {
                fresh->end = std::max(prev->end, a + 1);
                prev->end = -1;
                prev->flags = 0;
            }
        }
        node = fresh;
    } else {
        node = r.chain;
        for (int32_t i = 1; i < k; ++i) node = node->next;
    }
    if (node->start == -1) {
        node->start = a;
        return;
    }
    // An end that falls on the start's own frame adds nothing, and the stretch stays open.
    if (node->start == a) return;
    if (node->start > a) {
        CpuInterval* s = r.chain;
        if (node == r.chain || a < r.chain->start) {
            MoveStart(r.chain, a);
            return;
        }
        // Finds the last stretch before the k-th that has begun by frame a; the head qualifies,
        // since a smaller a was handled above.
        for (CpuInterval* p = r.chain; p && p != node; p = p->next)
            if (p->start <= a) s = p;
        // Frame a lies inside an earlier stretch, which is cut there: 5..12 with a = 9 becomes
        // 5..open and 9..12, ahead of the node at 15.
        if (s->end >= 0 && s->end >= a) {
            CpuInterval* split = pool_->Take();
            if (!split) return;
            split->start = a;
            split->end = s->end;
            split->next = s->next;
            s->next = split;
            s->end = -1;
            s->flags = 0;
        } else if (s->next) {
            // Frame a lies in the gap between two stretches, so the later one is pulled forward:
            // after 5..7, a start at 15 moves to 9 and reads 9..15 if it was open.
            MoveStart(s->next, a);
        }
        return;
    }
    CpuInterval* last = node;
    // A late frame may already belong to a later stretch, so the last one begun by frame a is
    // extended.
    for (CpuInterval* p = node; p; p = p->next)
        if (p->start <= a) last = p;
    // Ends only grow here. If the stretch starts on frame a itself, the next line makes its end a
    // + 1.
    if (last->end < 0 || last->end < a) last->end = a;
    last->end = std::max(last->end, last->start + 1);
}

// Opens a new stretch at the current frame. Only the first stretch of a use raises the use count,
// so an attack that hits three times counts once. With 32 other IDs in the table the use goes
// uncounted.
void CpuOpponentMemory::RecordPoint() {
    if (stretches_++ == 0) {
        for (UseEntry& u : uses_) {
            if (u.id == current_.id || u.id == -1) {
                u.id = current_.id;
                ++u.count;
                u.timer = kUseTimer;
                break;
            }
        }
    }
    AddPoint(current_, elapsed_, stretches_);
}

void CpuOpponentMemory::Merge(CpuAttackRecord& r, CpuAttackRecord& c) {
    if (r.id == -1) {
        // The record takes over the chain itself; clearing c.chain keeps Update's ReleaseChain
        // from freeing nodes that are now stored.
        r = c;
        c.chain = nullptr;
        return;
    }
    // A record that already varied in its first stretch is replaced by a use
    // that starts earlier; it stays marked as varying and keeps its count.
    const bool varied = (r.flags & 0x1) != 0;
    if (!c.chain) {
        // Notes a use that ended without any stretch, which lets Predict fall back on the end
        // frame.
        if (!(r.flags & 0x4)) r.flags |= 0x40;
    } else if (!r.chain || c.chain->start != r.chain->start) {
        r.flags |= 0x1;
        r.flags &= ~0x2u;
    }
    int32_t folded = 0;
    // For example, a varying record that first starts at 12 is replaced by a use that starts at 9.
    // varied was read before the flags changed, so the first deviation alone does not replace it.
    if (varied && c.chain && (!r.chain || c.chain->start < r.chain->start)) {
        const int32_t filed = r.filed;
        ReleaseChain(r);
        r = c;
        r.flags |= 0x1;
        r.filed = filed;
        c.chain = nullptr;
    } else {
        int32_t i = 1;
        for (CpuInterval* n = c.chain; n && i <= CpuIntervalPool::kNodes; n = n->next, ++i) {
            const int32_t start = n->start, end = n->end;
            AddPoint(r, start, i);
            if (end > 0) AddPoint(r, end, i);
            folded = i;
        }
    }
    r.learnedStretches = std::max(r.learnedStretches, folded);
}

// Enters how a use ended at frame e: kind 0 ran out, kind 1 went into another attack, kind 2 was
// cut off by one of the tested action flags. endState 2 marks an end seen in full, 1 a lower bound
// from cut uses.
void CpuOpponentMemory::Settle(CpuAttackRecord& r, int32_t e, int kind) {
    ++r.filed;
    CpuInterval* cover = nullptr;
    for (CpuInterval* n = r.chain; n; n = n->next) {
        if (n->start > e) continue;
        // Picks the stretch that contains e, or the last one begun before it when e falls in a
        // gap. It stays null if e precedes the first start.
        if ((n->end >= 0 && n->end >= e) || !n->next || n->next->start >= e) {
            cover = n;
            break;
        }
    }
    if (kind == 0) {
        if (r.endState != 2) {
            r.endState = 2;
            r.endFrame = e;
        } else if (r.endFrame != e && !(r.flags & (0x1 | 0x10))) {
            // Full ends that disagree mark the end as varying and keep the earliest: 40 and then
            // 36 leaves 36 with flag 0x2.
            r.flags |= 0x2;
            r.endFrame = std::min(r.endFrame, e);
        }
        return;
    }
    if (kind == 1) {
        if (cover) cover->flags |= 0x1;
        r.flags |= 0x8;
    }
    if (r.endState != 2) {
        r.endState = 1;
        // Until a full end is known, the latest cut stands: 18 and then 25 gives 25. A later full
        // end at 40 replaces it, and cuts no longer change it.
        r.endFrame = std::max(r.endFrame, e);
    }
}

void CpuOpponentMemory::File(int32_t t, int32_t b, PlayerTask* o) {
    if (t == -1) return;
    CpuAttackRecord* r = RecordFor(t);
    if (!r) return;
    int kind = 0;
    if (b != -1) kind = 1;
    else if (o && o->actionFlag.Test(0x8 | 0x400)) kind = 2;
    // A use cut off before its first stretch teaches nothing about timing, so it is not merged.
    if (!(kind == 2 && phase_ == 0)) Merge(*r, current_);
    // After a skipped merge r may still be a free record; it must not be settled, or a nameless
    // record would gain a count.
    if (r->id == t) Settle(*r, elapsed_, kind);
}

// Copies the stored record for the current ID and works out untilActive_ by comparing how many
// learned stretches should have begun with how many this use has shown. The value -1 is also used
// when nothing can be predicted.
void CpuOpponentMemory::Predict() {
    learned_ = CpuAttackRecord{};
    historyIndex_ = -1;
    const int32_t id = current_.id;
    if (id != -1) {
        const CpuAttackRecord* r = RecordFor(id);
        if (r && r->id == id) learned_ = *r;
        for (int i = 0; i < kSlots; ++i)
            if (history_[i].id == id) {
                historyIndex_ = i;
                break;
            }
    }
    if (learned_.id == -1) {
        untilActive_ = -1;
        return;
    }
    int32_t k = stretches_;
    const CpuInterval* lastPassed = nullptr;
    const CpuInterval* n = learned_.chain;
    // Each learned stretch already due lowers k. Above 0 this use is ahead of the record, below 0
    // it is behind.
    for (; n && n->start <= elapsed_; n = n->next) {
        --k;
        lastPassed = n;
    }
    int32_t reference;
    if (!n) {
        if ((k > 0 && (learned_.flags & 0x40)) || (k <= 0 && learned_.endState == 2)) {
            reference = learned_.endFrame;
        } else {
            untilActive_ = -1;
            return;
        }
    } else if (k >= 0) {
        reference = n->start;
    } else if (n->end >= 0 && n->end <= elapsed_) {
        reference = learned_.endFrame;
    } else {
        // This use has shown fewer stretches than the record had by now, so the next is expected
        // at once.
        untilActive_ = 0;
        return;
    }
    const int32_t d = reference - elapsed_;
    if (d <= 0) {
        untilActive_ = d;
    } else if (learned_.flags & 0x1) {
        untilActive_ = current_.chain && learned_.chain ? d + (learned_.chain->start - current_.chain->start) : d;
    } else if (learned_.flags & 0x2) {
        untilActive_ = -1;
    } else if ((learned_.flags & 0x8) && lastPassed && (lastPassed->flags & 0x1)) {
        // An earlier use jumped from this stretch into another attack, so the wait is reported as
        // none at all.
        untilActive_ = 0;
    } else {
        untilActive_ = d;
    }
}

void CpuOpponentMemory::Update(PlayerTask* self, PlayerTask* o) {
    if (!o) return;
    ScanEntities(self, o);
    if (StoppedOrPaused(o)) {
        // Entities were scanned before this return, so they stay current during a stop, while
        // stretches, use timers and predictions stand still.
        skip_ = 1;
        return;
    }
    for (UseEntry& u : uses_) {
        if (u.id == -1) break;
        // Counts fade by one per 200 running frames without a new use: three quick uses are
        // forgotten after 600.
        if (u.count > 0 && --u.timer <= 0) {
            --u.count;
            if (u.count >= 1) u.timer = kUseTimer;
        }
    }
    const int32_t a = o->attackId;
    if (a != current_.id) {
        // The frame of the change still counts towards the old attack's length. Elapsed time then
        // restarts at 0, and the new attack's first frame becomes 1.
        CountFrame();
        File(current_.id, a, o);
        ReleaseChain(current_);
        current_ = CpuAttackRecord{};
        // Filing may have released the chain that learned_ points at, so the copy is dropped here
        // and fetched again by Predict.
        learned_ = CpuAttackRecord{};
        elapsed_ = stretches_ = skip_ = phase_ = 0;
        newEntity_ = 0;
    }
    current_.id = a;
    // Predict comes before CountFrame: on an attack's first frame elapsed_ is 0, and a learned
    // start of 8 with no flags gives 8.
    Predict();
    if (a == -1) return;
    CountFrame();
    const bool attacking = o->actionFlag.Test(0x20) != 0;
    // Phase 0 waits for the first stretch, 1 is inside a stretch, 2 lies behind or between
    // stretches. Flag 0x4 marks an attack whose first stretch was an entity; after that only new
    // entities open stretches.
    switch (phase_) {
        case 0:
            if (attacking && o->GetAttackCollision()) {
                RecordPoint();
                phase_ = 1;
                if (o->attack.flags & 0xE000000u) current_.flags |= 0x10;
            } else if (o->actionFlag.Test(0x40000)) {
                RecordPoint();
                current_.flags |= 0x10;
                phase_ = 1;
            } else if (newEntity_) {
                RecordPoint();
                current_.flags |= 0x4;
                phase_ = 2;
            }
            break;
        case 1:
            // A landed hit closes the stretch even if the attack is still out; if it still is on
            // the next running frame, phase 2 opens another, so several hits become several
            // stretches.
            if (!o->hitLanded && attacking && (!(current_.flags & 0x10) || o->actionFlag.Test(0x40000))) break;
            AddPoint(current_, elapsed_, stretches_);
            phase_ = 2;
            break;
        default:
            if (attacking && !(current_.flags & 0x4)) {
                RecordPoint();
                phase_ = 1;
            } else if (newEntity_) {
                RecordPoint();
                phase_ = 2;
            }
            break;
    }
}

// Marks the stored entities unseen, walks the actor chain to refresh or add them, and folds a slot
// into the history once none of its entities was found.
void CpuOpponentMemory::ScanEntities(PlayerTask* self, PlayerTask* o) {
    for (CpuObjectSlot& s : slots_)
        for (int i = 0; i < s.count; ++i) s.objects[i].seen = 0;
    newEntity_ = 0;
    auto find = [&](uint64_t serial) -> CpuTrackedObject* {
        for (CpuObjectSlot& s : slots_)
            for (int i = 0; i < s.count; ++i)
                if (s.objects[i].entity == serial) return &s.objects[i];
        return nullptr;
    };
    for (CharaNode* node = GetCharaChainHead(); node; node = node->next) {
        CharaTask* c = node->actor;
        if (!c || c == self || c == o || c->IsPlayer()) continue;
        CpuTrackedObject* obj = find(c->serial);
        if (!obj) {
            if (c->side != o->side || c->IsIgnoredByCpu()) continue;
            const bool attacks = (c->actionFlag.Test(0x20) || c->hitLanded) && (c->attack.flags & 0x4000);
            if (!attacks && !c->IsProjectile() && !c->IgnoresDamage()) continue;
            CpuObjectSlot* slot = nullptr;
            const int32_t id = o->attackId;
            if (id != -1) {
                for (CpuObjectSlot& s : slots_)
                    if (s.id == id) {
                        slot = &s;
                        break;
                    }
                if (!slot)
                    for (CpuObjectSlot& s : slots_)
                        if (s.id == -1) {
                            slot = &s;
                            slot->id = id;
                            slot->count = 0;
                            break;
                        }
            } else if (c->owner) {
                const uint64_t parent = c->owner->serial;
                for (CpuObjectSlot& s : slots_)
                    for (int i = 0; i < s.count && !slot; ++i)
                        if (s.objects[i].entity == parent) slot = &s;
            }
            // Gone entities keep their place until the whole slot is folded, so 32 is the limit
            // over a slot's lifetime, not at one moment.
            if (!slot || slot->count >= CpuObjectSlot::kObjects) continue;
            newEntity_ = 1;
            obj = &slot->objects[slot->count++];
            *obj = CpuTrackedObject{};
            obj->entity = c->serial;
        }
        obj->seen = 1;
        if (StoppedOrPaused(c)) continue;
        // Flips x by facing so that forward speed is positive on either side; position and speed
        // below stay in stage coordinates.
        const float sign = c->facing == 0 ? -1.0f : 1.0f;
        const float v[3] = {c->velocity[0] * sign, c->velocity[1], c->velocity[2]};
        for (int i = 0; i < 3; ++i) {
            obj->position[i] = c->position[i];
            obj->speed[i] = c->velocity[i];
        }
        if (obj->frames == 0 && !obj->used) {
            obj->used = 1;
            obj->startOffset[0] = (c->position[0] - o->position[0]) * sign;
            obj->startOffset[1] = c->position[1] - o->position[1];
            obj->startOffset[2] = c->position[2] - o->position[2];
            for (int i = 0; i < 3; ++i) obj->averageSpeed[i] = obj->previousSpeed[i] = v[i];
        } else {
            const float t = static_cast<float>(obj->frames);
            float delta[3];
            for (int i = 0; i < 3; ++i) delta[i] = v[i] - obj->previousSpeed[i];
            const bool fresh = AllZero(obj->averageChange);
            for (int i = 0; i < 3; ++i) {
                // Running means over t earlier frames: forward speeds 4, 7, 7 average 5.5 and then
                // 6, and the change goes 3, then (3 * 2 + 0) / 3 = 2. An all-zero mean change is
                // replaced by the new difference.
                obj->averageChange[i] = fresh ? delta[i] : (obj->averageChange[i] * t + delta[i]) / (t + 1);
                obj->averageSpeed[i] = (obj->averageSpeed[i] * t + v[i]) / (t + 1);
                obj->previousSpeed[i] = v[i];
            }
        }
        if (c->hitLanded) ++obj->hits;
        for (int i = 0; i < 3; ++i) obj->summedSpeed[i] += v[i];
        ++obj->frames;
    }
    for (CpuObjectSlot& s : slots_) {
        if (s.id == -1 && s.count == 0) continue;
        bool alive = false;
        for (int i = 0; i < s.count; ++i) {
            if (!s.objects[i].seen) s.objects[i].entity = 0;
            alive = alive || s.objects[i].entity != 0;
        }
        if (!alive) FoldSlot(s);
    }
}

// Blends a finished slot into the history slot of the same attack ID, pairing entities by order of
// appearance, and frees the live slot. If all 16 history slots hold other IDs the data is dropped.
void CpuOpponentMemory::FoldSlot(CpuObjectSlot& slot) {
    CpuObjectSlot* h = nullptr;
    for (CpuObjectSlot& s : history_)
        if (s.id == slot.id) {
            h = &s;
            break;
        }
    if (!h)
        for (CpuObjectSlot& s : history_)
            if (s.id == -1) {
                h = &s;
                h->id = slot.id;
                h->count = 0;
                break;
            }
    if (h && slot.id != -1) {
        for (int i = 0; i < slot.count; ++i) {
            const CpuTrackedObject& n = slot.objects[i];
            if (i >= h->count) {
                if (h->count >= CpuObjectSlot::kObjects) break;
                h->objects[h->count++] = CpuTrackedObject{};
            }
            CpuTrackedObject& o = h->objects[i];
            const bool speedZero = AllZero(o.averageSpeed), changeZero = AllZero(o.averageChange);
            for (int k = 0; k < 3; ++k) {
                o.startOffset[k] = n.startOffset[k];
                // Halving against the stored value favours recent uses: 8, then 4, then 2 gives 6
                // and then 4.
                o.averageSpeed[k] = speedZero ? n.averageSpeed[k] : (o.averageSpeed[k] + n.averageSpeed[k]) / 2;
                o.averageChange[k] =
                    changeZero ? n.averageChange[k] : (o.averageChange[k] + n.averageChange[k]) / 2;
            }
            o.hits = std::max(o.hits, n.hits);
            o.frames = std::max(o.frames, n.frames);
            if (Length2(n.summedSpeed) > Length2(o.summedSpeed))
                for (int k = 0; k < 3; ++k) o.summedSpeed[k] = n.summedSpeed[k];
            o.entity = 0;
        }
    }
    slot.id = -1;
    slot.count = 0;
}

// Order matters in this xor-and-multiply mix. No pointer goes in, so the result does not depend on
// where things lie in memory; records and use entries fill from the front, so the first free one
// ends each loop.
uint64_t CpuOpponentMemory::StateHash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(static_cast<uint32_t>(current_.id));
    mix(static_cast<uint32_t>(elapsed_));
    mix(static_cast<uint32_t>(stretches_));
    mix(static_cast<uint32_t>(phase_));
    mix(static_cast<uint32_t>(untilActive_));
    for (const CpuAttackRecord& r : records_) {
        if (r.id == -1) break;
        mix(static_cast<uint32_t>(r.id));
        mix(static_cast<uint32_t>(r.filed));
        mix(r.flags);
        mix(static_cast<uint32_t>(r.endFrame));
    }
    for (const auto& u : uses_) {
        if (u.id == -1) break;
        mix(static_cast<uint32_t>(u.count));
        mix(static_cast<uint32_t>(u.timer));
    }
    for (const CpuObjectSlot& s : slots_) mix(static_cast<uint32_t>(s.count));
    return h;
}

}  // namespace cpu
