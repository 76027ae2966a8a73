// The meteor shower of the Wizard's heat-up spell: a task without a scene
// that, after a start delay, drops a meteor piece (the Wizard's effect 27)
// in front of the opponent every period frames, count + 1 pieces in all.
// It stops while its owner is in hit-stop or freeze and waits out the
// hit-stop its owner hands it.
//
// The owner and its meteor know each other: the owner cuts the link when it
// ends the meteor (round start, its own end), the meteor when it ends, so
// neither writes into the other once it is gone.
#pragma once

#include <cstdint>

#include "actor/CharaTask.h"

class Wizard;

class Meteor final : public CharaTask {
public:
    static constexpr int32_t kPiece = 27;
    static constexpr int32_t kPiecePriority = 500;
    static constexpr float kPieceHeight = 100.0f;

    // Null when memory runs out; the new meteor is the owner's meteor.
    static Meteor* Create(Wizard* owner, INextTaskManager* manager, uint32_t priority, int32_t startDelay,
                          int32_t period, int32_t count);
    ~Meteor() override;

    void Step() override;
    void OnDead() override;

    // The owner's hit-stop to wait out.
    void AddWait(int32_t frames);
    // Ends the meteor from the owner's side: no more pieces, the link cut.
    void EndFromOwner();

    int32_t StartDelay() const { return startDelay_; }
    int32_t Period() const { return period_; }
    int32_t Count() const { return count_; }
    int32_t Dropped() const { return dropped_; }
    int32_t Wait() const { return wait_; }
    int32_t LifeFrames() const { return frames_; }

private:
    Meteor(Wizard* owner, INextTaskManager* manager, uint32_t priority, int32_t startDelay, int32_t period,
           int32_t count);
    void DropPiece();
    void End();

    Wizard* owner_;
    int32_t opponentFacing_ = 0;  // at creation; kept, not used
    int32_t startDelay_;
    int32_t period_;
    int32_t count_;
    int32_t tick_ = 0;
    int32_t wait_ = 0;
    int32_t frames_ = 0;
    int32_t dropped_ = 0;
};
