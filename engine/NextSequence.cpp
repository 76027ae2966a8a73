#include "engine/NextSequence.h"

#include "engine/NextTask.h"

namespace {

// The walk state of a list walk in progress (RunAll, the deletion sweeps).
// Walks are chained, innermost first.
struct SequenceWalk {
    CNextSequence* current = nullptr;  // the sequence running; cleared if it is destroyed
    CNextSequence* next = nullptr;     // the successor the walk goes on with
    SequenceWalk* outer = nullptr;
};

// Both exist before any code runs: the head takes id 0, so the first screen
// gets id 1.
constinit CNextSequenceTop g_top;
constinit CNextSequenceTop* g_head = &g_top;
constinit uint32_t g_nextId = 1;
constinit SequenceWalk* g_walks = nullptr;

class WalkScope {
public:
    WalkScope() {
        walk_.outer = g_walks;
        g_walks = &walk_;
    }
    ~WalkScope() { g_walks = walk_.outer; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    SequenceWalk* operator->() { return &walk_; }

private:
    SequenceWalk walk_;
};

}  // namespace

CNextSequenceTop* CNextSequenceTop::Current() { return g_head; }

CNextSequenceTop& CNextSequenceTop::Static() { return g_top; }

CNextSequence::CNextSequence() : flags_(kFlagBase | kFlagActive), section_() {
    id_ = g_nextId++;
    CNextSequence* last = g_head;
    while (last->next_) last = last->next_;
    LinkAfter(last);
    taskManager_ = CNextTaskManager::Create(&section_, nullptr);
}

CNextSequence::~CNextSequence() {
    Unlink();
    for (SequenceWalk* walk = g_walks; walk; walk = walk->outer) {
        if (walk->current == this) walk->current = nullptr;
    }
    section_.Detach();
    if (taskManager_) {
        taskManager_->Release();
        taskManager_ = nullptr;
    }
    section_.CNextScene::Detach();
}

// A walk that is running this sequence goes on with its successor as it is
// now, should the sequence be destroyed; one about to step onto it steps past.
void CNextSequence::Unlink() {
    for (SequenceWalk* walk = g_walks; walk; walk = walk->outer) {
        if (walk->current == this || walk->next == this) walk->next = next_;
    }
    if (prev_) prev_->next_ = next_;
    if (next_) next_->prev_ = prev_;
    prev_ = nullptr;
    next_ = nullptr;
}

void CNextSequence::LinkAfter(CNextSequence* point) {
    prev_ = point;
    next_ = point->next_;
    if (next_) next_->prev_ = this;
    point->next_ = this;
}

// Moving the head itself would cut the list off it.
void CNextSequence::InsertAfter(CNextSequence* other) {
    if (!other || other == this || other == g_head) return;
    other->Unlink();
    other->LinkAfter(this);
}

void CNextSequence::InsertBefore(CNextSequence* other) {
    if (!other || other == this || other == g_head || !prev_) return;
    other->Unlink();
    other->LinkAfter(prev_);
}

void CNextSequence::DeleteAllKeepIds() {
    // Re-read from the head: a dying sequence's tasks may delete others.
    while (CNextSequence* sequence = g_head->next_) delete sequence;
}

void CNextSequence::DeleteAll() {
    DeleteAllKeepIds();
    g_nextId = 0;
    g_head = &g_top;
    g_top.prev_ = nullptr;
    g_top.next_ = nullptr;
}

int CNextSequenceTop::RunAll() {
    if (this != g_head) return 0;
    WalkScope walk;
    int count = 0;
    CNextSequence* sequence = next_;
    while (sequence) {
        const uint32_t flags = sequence->flags_;
        if (flags & kFlagDelete) {
            walk->next = sequence->next_;
            delete sequence;
            sequence = walk->next;
            continue;
        }
        if ((flags & kFlagEndRequested) || !(flags & kFlagActive)) {
            sequence = sequence->next_;
            continue;
        }

        const int32_t before = sequence->state_;
        sequence->running_ = 1;
        walk->current = sequence;
        walk->next = sequence->next_;
        sequence->Run();
        ++count;
        if (!walk->current) {  // destroyed during its own run
            sequence = walk->next;
            continue;
        }
        walk->current = nullptr;
        sequence->stateChanged_ = sequence->state_ != before ? 1 : 0;

        // Successors are read as they are after the run, so a sequence put
        // behind this one during the run runs in this frame.
        if (sequence->flags_ & kFlagEndRequested) {
            sequence->flags_ |= kFlagDelete;
        } else if (sequence->flags_ & kFlagPassThrough) {
            sequence = sequence->next_;
        } else {
            while (sequence) {
                walk->next = sequence->next_;
                sequence->running_ = 0;
                if (sequence->flags_ & kFlagDelete) delete sequence;
                sequence = walk->next;
            }
            return count;
        }
    }
    return count;
}
