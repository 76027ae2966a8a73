// Sequences: the screens of the game in one global list behind a static head.
// Each frame the head runs the list: sequences marked for deletion go, the
// first active one runs, and the ones behind it run while it lets them pass.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/NextScene.h"

class INextTaskManager;

class CNextSequence {
public:
    enum : uint32_t {
        kFlagBase = 1,
        kFlagDelete = 2,
        kFlagActive = 4,
        kFlagEndRequested = 8,
        kFlagPassThrough = 16,  // the sequences behind run in the same frame
    };

    // Appended at the end of the list with the next id, active. Its task
    // manager (null if memory ran out) draws into its section head, which the
    // creator inserts into the application's draw list to show the screen.
    CNextSequence();
    CNextSequence(const CNextSequence&) = delete;
    CNextSequence& operator=(const CNextSequence&) = delete;

    // Unlinks, detaches the section and deletes the sequence's tasks.
    virtual ~CNextSequence();
    virtual void Run() = 0;

    // Moves other directly behind (InsertAfter) or in front of (InsertBefore)
    // this one. A screen hands over by creating the next, calling InsertAfter
    // with it and requesting its own end.
    void InsertAfter(CNextSequence* other);
    void InsertBefore(CNextSequence* other);

    // Delete every sequence behind the head; DeleteAll also restarts the ids
    // at 0 and puts the static head back in place.
    static void DeleteAllKeepIds();
    static void DeleteAll();

    bool IsDeleteRequested() const { return (flags_ & kFlagDelete) != 0; }
    bool IsActive() const { return (flags_ & kFlagActive) != 0; }
    bool IsEndRequested() const { return (flags_ & kFlagEndRequested) != 0; }
    bool IsPassThrough() const { return (flags_ & kFlagPassThrough) != 0; }
    void SetDelete() { flags_ |= kFlagDelete; }
    void SetRunning(int32_t running) { running_ = running; }
    int32_t GetRunning() const { return running_; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

    uint32_t GetId() const { return id_; }
    int32_t GetState() const { return state_; }
    int32_t GetPrevState() const { return prevState_; }
    int32_t GetStateChanged() const { return stateChanged_; }
    void ChangeState(int32_t state) {
        prevState_ = state_;
        state_ = state;
    }

    CNextSequence* GetNext() const { return next_; }
    CNextSequence* GetPrev() const { return prev_; }
    INextTaskManager* GetTaskManager() const { return taskManager_; }
    CNextSceneManager* GetSection() { return &section_; }

protected:
    struct HeadTag {};
    // The static head: no id drawn from the counter, no task manager, no link.
    explicit constexpr CNextSequence(HeadTag) : flags_(kFlagBase | kFlagActive) {}

    int32_t stateChanged_ = 1;
    CNextSequence* next_ = nullptr;
    CNextSequence* prev_ = nullptr;
    uint32_t id_ = 0;
    uint32_t flags_;
    int32_t prevState_ = 0;
    int32_t state_ = 0;
    int32_t running_ = 0;
    INextTaskManager* taskManager_ = nullptr;
    CNextSceneManager section_;

private:
    friend class CNextSequenceTop;
    void Unlink();
    void LinkAfter(CNextSequence* point);
};

class CNextSequenceTop final : public CNextSequence {
public:
    // Only the static head is the list's head; another one runs nothing.
    constexpr CNextSequenceTop() : CNextSequence(HeadTag{}) {}

    void Run() override {}

    // One frame of the list; returns how many sequences ran. Any sequence may
    // delete or move any other during its run.
    int RunAll();

    static CNextSequenceTop* Current();
    static CNextSequenceTop& Static();
};
