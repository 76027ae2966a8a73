// Tasks: every object that works each frame lives in one task manager, an
// intrusive list in ascending priority order that the manager drives through
// its passes once per frame. Main thread only; nothing allocates per frame.
#pragma once

#include <cstdint>
#include <vector>

class CNextScene;
class CNextTask;
class INextTaskManager;

// An 8-byte name, NUL-padded and not necessarily terminated, as the two
// little-endian words that lookups compare.
struct NextNameWords {
    uint32_t first = 0;
    uint32_t second = 0;
};

// Keeps the first 8 characters of text; null gives two zero words.
NextNameWords MakeNameWords(const char* text);

// The walk state of one pass in progress over a task list. Passes are
// chained (innermost first) so that a nested pass is covered as well.
struct NextTaskPass {
    CNextTask* current = nullptr;  // the task being called; cleared if it dies
    CNextTask* next = nullptr;     // where the walk goes on; moved past a dying task
    NextTaskPass* outer = nullptr;
};

class CNextTask {
public:
    enum : uint32_t {
        kFlagAlive = 1,
        kFlagPaused = 2,
        kFlagPauseExempt = 4,  // left alone by INextTaskManager::PauseAll
    };

    // Links the task into manager's list behind its equals in priority. With a
    // null manager the task stays unlinked and its priority is 0.
    CNextTask(INextTaskManager* manager, CNextScene* scene, uint32_t priority, const char* name);
    CNextTask(const CNextTask&) = delete;
    CNextTask& operator=(const CNextTask&) = delete;

    virtual void TickWait();
    virtual void OnDead();      // called instead of Update while not alive
    virtual void Update();
    virtual void Step() = 0;
    virtual void LateUpdate();
    virtual ~CNextTask();       // unlinks; leaves the manager's count alone
    virtual bool RequestLoad();
    virtual bool Initialise();

    void SetAlive(bool alive);
    bool IsAlive() const { return (flags_ & kFlagAlive) != 0; }
    bool IsPaused() const { return (flags_ & kFlagPaused) != 0; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

    void SetWait(int32_t frames) { wait_ = frames; }
    int32_t GetWait() const { return wait_; }
    bool IsWaiting() const { return wait_ > 0; }

    uint32_t GetPriority() const { return priority_; }
    void SetPriority(uint32_t priority) { priority_ = priority; }
    int32_t GetResort() const { return resort_; }
    void SetResort(int32_t request) { resort_ = request; }

    CNextTask* GetPrev() const { return prev_; }
    CNextTask* GetNext() const { return next_; }
    void SetPrev(CNextTask* task) { prev_ = task; }
    void SetNext(CNextTask* task) { next_ = task; }

    NextNameWords GetNameWords() const { return name_; }
    void GetName(char out[8]) const;

    int32_t GetState() const { return state_; }
    int32_t GetPrevState() const { return prevState_; }
    int32_t GetStateChanged() const { return stateChanged_; }
    void ChangeState(int32_t state) {
        prevState_ = state_;
        state_ = state;
    }

    int32_t GetLoadStep() const { return loadStep_; }
    bool IsLoaded() const { return loaded_ != 0; }
    bool IsInitialised() const { return initialised_ != 0; }
    void ClearLoad() {
        loadStep_ = 0;
        loaded_ = 0;
    }

    INextTaskManager* GetManager() const { return manager_; }
    CNextScene* GetScene() const { return scene_; }

protected:
    CNextTask* prev_ = nullptr;
    CNextTask* next_ = nullptr;
    uint32_t flags_ = kFlagAlive;
    int32_t resort_ = 0;
    uint32_t priority_ = 0;
    NextNameWords name_;
    int32_t stateChanged_ = 1;
    int32_t prevState_ = 0;
    int32_t state_ = 0;
    int32_t wait_ = 0;
    int32_t loadStep_ = 0;
    int32_t loaded_ = 0;
    int32_t initialised_ = 0;
    INextTaskManager* manager_ = nullptr;
    CNextScene* scene_ = nullptr;

private:
    friend class CNextTaskManager;
    void LinkAfter(CNextTask* point);
    void Unlink();
};

// A reference-counted task list.
class INextTaskManager {
public:
    // Returns the new count; at 0 every task is deleted, then the manager. A
    // count already at 0 (a task releasing its manager while the last Release
    // kills it) gives 0 and destroys nothing.
    virtual int32_t Release() = 0;
    virtual void KillAll() = 0;
    virtual void Run() = 0;
    // The task after which a task of this priority is linked: behind all
    // tasks of lower or equal priority.
    virtual CNextTask* FindInsertPoint(uint32_t priority) = 0;
    virtual CNextScene* GetScene() = 0;
    virtual void PauseAll(int32_t flag) = 0;
    virtual int32_t IsPaused() = 0;
    virtual CNextTask* FindByName(uint32_t first, uint32_t second) = 0;

    // Called by a task being destroyed while linked: keeps every pass in
    // progress off it, so a pass survives any task deleting any other.
    void ForgetTask(CNextTask* task);

protected:
    INextTaskManager() = default;
    ~INextTaskManager() = default;  // destroyed through Release only

    NextTaskPass* passes_ = nullptr;
};

class CNextTaskManager final : public INextTaskManager {
public:
    // Count 1; null when memory runs out.
    static CNextTaskManager* Create(CNextScene* scene, const char* name);

    int32_t Release() override;
    void KillAll() override;
    void Run() override;
    CNextTask* FindInsertPoint(uint32_t priority) override;
    CNextScene* GetScene() override;
    void PauseAll(int32_t flag) override;
    int32_t IsPaused() override { return paused_; }
    CNextTask* FindByName(uint32_t first, uint32_t second) override;

    // The list head: GetHead()->GetNext() is the first task.
    CNextTask* GetHead() { return &head_; }
    int32_t GetRefCount() const { return refCount_; }

private:
    // Never runs as a task of its own list; its three per-frame operations
    // are the manager's list passes.
    class HeadTask final : public CNextTask {
    public:
        HeadTask(CNextTaskManager* owner, CNextScene* scene, const char* name)
            : CNextTask(nullptr, scene, 0, name), owner_(owner) {}
        void Update() override { owner_->UpdatePass(); }
        void Step() override { owner_->StepPass(); }
        void LateUpdate() override { owner_->LatePass(); }

    private:
        CNextTaskManager* owner_;
    };

    CNextTaskManager(CNextScene* scene, const char* name) : head_(this, scene, name) {}
    ~CNextTaskManager();

    void WaitPass();
    void UpdatePass();
    void StepPass();
    void LatePass();
    void ResortPass();

    HeadTask head_;
    int32_t refCount_ = 1;
    int32_t paused_ = 0;
};

// Drives the load and initialise operations of a group of tasks while a
// loading screen shows: StartAll once, wait while IsLoading, then Step each
// frame until it returns false. Owns the array, not the tasks.
class CNextTaskInitHelper {
public:
    CNextTaskInitHelper() = default;
    virtual ~CNextTaskInitHelper() = default;

    void Add(CNextTask* task) { tasks_.push_back(task); }
    std::vector<CNextTask*>& Tasks() { return tasks_; }

    void StartAll();
    bool IsLoading();
    bool Step();

private:
    std::vector<CNextTask*> tasks_;
    uint32_t cursor_ = 0;
    uint32_t count_ = 0;
    int32_t started_ = 0;
};
