/*
 * Drives the frame's work over a list of tasks sorted by priority, which starts at a head that is
 * itself a task. Run counts down the waits, calls the head's Update, Step and LateUpdate, which
 * lead back into the manager's passes, and last moves the tasks that asked for a new place. A pass
 * that calls tasks keeps its position in a record chained to the manager; a dying task corrects
 * these records through ForgetTask before it unlinks. The init helper loads and initialises a
 * group of tasks apart from these passes.
 */
#include "engine/NextTask.h"

#include <new>

#include "engine/NextFile.h"

// The first character goes into the lowest byte whatever the machine's byte order: "AB" gives
// first 0x4241 and second 0.
NextNameWords MakeNameWords(const char* text) {
    uint8_t bytes[8] = {};
    if (text) {
        for (int i = 0; i < 8 && text[i] != '\0'; ++i) bytes[i] = static_cast<uint8_t>(text[i]);
    }
    NextNameWords words;
    for (int i = 0; i < 4; ++i) {
        words.first |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        words.second |= static_cast<uint32_t>(bytes[4 + i]) << (8 * i);
    }
    return words;
}

// ---------------------------------------------------------------------------
// CNextTask
// ---------------------------------------------------------------------------

CNextTask::CNextTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority,
                     const char* name)
    : name_(MakeNameWords(name)), manager_(manager), scene_(scene) {
    // The list head is built with a null manager, since it must not look for a place in the list
    // it starts.
    if (!manager) return;
    priority_ = priority;
    LinkAfter(manager->FindInsertPoint(priority));
}

CNextTask::~CNextTask() {
    // A task outside any list (prev null) may outlive its manager.
    if (prev_ && manager_) manager_->ForgetTask(this);
    // Comes after ForgetTask, which still needs this task's successor; Unlink clears it.
    Unlink();
}

// Since the wait pass comes first in a frame, a wait of 3 goes to 2, 1, 0: the task is skipped for
// two frames and works in the third.
void CNextTask::TickWait() {
    if (wait_ > 0) --wait_;
}

void CNextTask::OnDead() {}
void CNextTask::Update() {}
void CNextTask::LateUpdate() {}

// With nothing to load the task is done at once. An override may leave loaded_ at 0 to be called
// again by CNextTaskInitHelper::IsLoading.
bool CNextTask::RequestLoad() {
    loaded_ = 1;
    return true;
}

bool CNextTask::Initialise() {
    initialised_ = 1;
    return true;
}

void CNextTask::SetAlive(bool alive) {
    if (alive) {
        flags_ |= kFlagAlive;
    } else {
        flags_ &= ~kFlagAlive;
    }
}

// The reverse of MakeNameWords. It writes exactly 8 bytes and adds no terminator, so a name of 8
// characters ends without a NUL.
void CNextTask::GetName(char out[8]) const {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(name_.first >> (8 * i));
        out[4 + i] = static_cast<char>(name_.second >> (8 * i));
    }
}

// The task must be unlinked, as its old neighbours are not told, and point must not be null; for
// the front of the list it is the head.
void CNextTask::LinkAfter(CNextTask* point) {
    prev_ = point;
    next_ = point->next_;
    if (next_) next_->prev_ = this;
    point->next_ = this;
}

void CNextTask::Unlink() {
    if (prev_) prev_->next_ = next_;
    if (next_) next_->prev_ = prev_;
    prev_ = nullptr;
    next_ = nullptr;
}

// ---------------------------------------------------------------------------
// INextTaskManager
// ---------------------------------------------------------------------------

void INextTaskManager::ForgetTask(CNextTask* task) {
    // In a list A, B, C, a walk busy with A has B as next. If A deletes B, next moves to C; if it
    // then deletes C, next becomes null and the walk ends.
    for (NextTaskPass* pass = passes_; pass; pass = pass->outer) {
        if (pass->current == task) pass->current = nullptr;
        if (pass->next == task) pass->next = task->GetNext();
    }
}

// ---------------------------------------------------------------------------
// CNextTaskManager
// ---------------------------------------------------------------------------

namespace {

// Registers a pass with its manager for the duration of a walk. The chain
// holds the address of this stack object only until the destructor unlinks
// it, which gcc's dangling-pointer analysis cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
class PassScope {
public:
    explicit PassScope(NextTaskPass*& chain) : chain_(chain) {
        pass_.outer = chain;
        chain = &pass_;
    }
    ~PassScope() { chain_ = pass_.outer; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

    // Records the task about to be called and its successor as it is now.
    void Enter(CNextTask* task) {
        pass_.current = task;
        pass_.next = task->GetNext();
    }
    CNextTask* Current() const { return pass_.current; }
    CNextTask* Next() const { return pass_.next; }

private:
    NextTaskPass*& chain_;
    NextTaskPass pass_;
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool Runs(const CNextTask* task) { return !task->IsPaused() && task->GetWait() <= 0; }

}  // namespace

CNextTaskManager* CNextTaskManager::Create(CNextScene* scene, const char* name) {
    return new (std::nothrow) CNextTaskManager(scene, name);
}

CNextTaskManager::~CNextTaskManager() { KillAll(); }

int32_t CNextTaskManager::Release() {
    if (refCount_ <= 0) return 0;
    if (--refCount_ > 0) return refCount_;
    // The count is already 0 here, and the destructor's own KillAll then finds the list empty.
    KillAll();
    delete this;
    return 0;
}

// The first task is read anew each time, because a destructor unlinks its own task and may delete
// others as well.
void CNextTaskManager::KillAll() {
    while (CNextTask* task = head_.GetNext()) delete task;
}

void CNextTaskManager::Run() {
    WaitPass();
    head_.Update();
    head_.Step();
    head_.LateUpdate();
    // Comes last, when the walks above are closed: moving a task would upset the successors they
    // hold.
    ResortPass();
}

// With priorities 10, 20, 20, 30, a request for 20 stops at the 30 and gives the second 20. A
// request for 5 gives the head. Stopping early relies on the list being sorted.
CNextTask* CNextTaskManager::FindInsertPoint(uint32_t priority) {
    CNextTask* point = &head_;
    for (CNextTask* task = head_.GetNext(); task && task->GetPriority() <= priority;
         task = task->GetNext()) {
        point = task;
    }
    return point;
}

CNextScene* CNextTaskManager::GetScene() { return head_.GetScene(); }

void CNextTaskManager::PauseAll(int32_t flag) {
    for (CNextTask* task = head_.GetNext(); task; task = task->GetNext()) {
        if (task->flags_ & CNextTask::kFlagPauseExempt) continue;
        if (flag) {
            task->flags_ |= CNextTask::kFlagPaused;
        } else {
            task->flags_ &= ~CNextTask::kFlagPaused;
        }
    }
    // Only the last flag is kept here; a task created afterwards still starts unpaused.
    paused_ = flag;
}

CNextTask* CNextTaskManager::FindByName(uint32_t first, uint32_t second) {
    for (CNextTask* task = head_.GetNext(); task; task = task->GetNext()) {
        if (task->name_.first == first && task->name_.second == second) return task;
    }
    return nullptr;
}

// The wait pass reads each successor after the call; the other passes read
// it before, so a task created directly behind the one being called waits
// for the next pass.
void CNextTaskManager::WaitPass() {
    PassScope pass(passes_);
    CNextTask* task = head_.GetNext();
    while (task) {
        // A paused task keeps its wait and goes on counting from there after the pause.
        if (task->IsPaused()) {
            task = task->GetNext();
            continue;
        }
        pass.Enter(task);
        task->TickWait();
        // Current is null if the task was deleted during the call. Next then holds the successor
        // noted before it, which ForgetTask has kept valid.
        task = pass.Current() ? pass.Current()->GetNext() : pass.Next();
    }
}

void CNextTaskManager::UpdatePass() {
    PassScope pass(passes_);
    CNextTask* task = head_.GetNext();
    while (task) {
        pass.Enter(task);
        // A dead task stays linked and gets OnDead in each pass, even when paused or waiting,
        // until something deletes it.
        if (!task->IsAlive()) {
            task->OnDead();
        } else if (Runs(task)) {
            task->Update();
        }
        task = pass.Next();
    }
}

void CNextTaskManager::StepPass() {
    PassScope pass(passes_);
    CNextTask* task = head_.GetNext();
    while (task) {
        pass.Enter(task);
        if (Runs(task)) {
            const int32_t before = task->state_;
            task->Step();
            // A null Current means that Step deleted the task, which must not be touched then.
            // Only the states before and after count: going from 1 to 2 and back to 1 is no
            // change.
            if (pass.Current()) task->stateChanged_ = task->state_ != before ? 1 : 0;
        }
        task = pass.Next();
    }
}

void CNextTaskManager::LatePass() {
    PassScope pass(passes_);
    CNextTask* task = head_.GetNext();
    while (task) {
        pass.Enter(task);
        if (Runs(task)) task->LateUpdate();
        task = pass.Next();
    }
}

// A task moved further back is met again with its request cleared.
void CNextTaskManager::ResortPass() {
    // No task code runs in this walk, so no task can die in it and no PassScope is needed.
    CNextTask* task = head_.GetNext();
    while (task) {
        CNextTask* next = task->GetNext();
        if (task->resort_) {
            // Must come before the search, which could otherwise give the task itself as the point
            // to link behind.
            task->Unlink();
            task->LinkAfter(FindInsertPoint(task->priority_));
            task->resort_ = 0;
        }
        task = next;
    }
}

// ---------------------------------------------------------------------------
// CNextTaskInitHelper
// ---------------------------------------------------------------------------

// Null entries (a task whose creation failed) count as done.

void CNextTaskInitHelper::StartAll() {
    for (CNextTask* task : tasks_) {
        if (task) task->RequestLoad();
    }
}

bool CNextTaskInitHelper::IsLoading() {
    if (NextFile::IsBusy()) return true;
    bool pending = false;
    for (CNextTask* task : tasks_) {
        if (task && !task->IsLoaded()) {
            // Asked again on each call, so a load can go forward in steps. A task that finishes
            // here still counts as pending until the next call.
            task->RequestLoad();
            pending = true;
        }
    }
    return pending;
}

bool CNextTaskInitHelper::Step() {
    if (!started_) {
        cursor_ = 0;
        // The count is fixed at the first call; tasks added later are not initialised.
        count_ = static_cast<uint32_t>(tasks_.size());
        started_ = 1;
        if (count_ == 0) return false;
    }
    if (cursor_ == count_) return false;
    CNextTask* task = tasks_[cursor_];
    // One task is tried per call, and one that returns false is tried again next time. Two tasks
    // that succeed at once give true, true, then false.
    if (!task || task->Initialise()) ++cursor_;
    return true;
}
