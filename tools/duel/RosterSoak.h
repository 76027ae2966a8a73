// The roster soak: ordered pairs of characters fight under computer control
// for a number of frames each, from a seed of the pair, with the round
// started again after a knock-out as the round manager would, and the
// battle's invariants checked on every fighter (and companion) after every
// frame. A pair's result is the state hash of its last frame; the table's
// hash folds the pairs' hashes in order.
//
// The per-frame checks (FighterFault, HeldActionClock) are shared with the
// random-input soak of tests/duel_soak.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "actor/ActionTable.h"
#include "tools/duel/DuelHarness.h"

class PlayerTask;

namespace duel {

// The first invariant of one frame the fighter breaks, or null: life and
// magic within their bounds, finite position and speeds, a facing of 0 or 1,
// stop counters not below 0, inside the stage while the stage clamp holds,
// the action a row of the motion tables and a section of the fighter's
// script, at most the frame's effect requests. Does not allocate.
const char* FighterFault(PlayerTask& p);

// Actions that may run for good: the neutral stances, the poses that wait
// for the round flow (wins and losses) and lying; a knocked-out fighter
// waits for the next round whatever it does.
bool MayHoldForGood(const PlayerTask& p);

// Frames the fighter's current action has run: one more each frame its
// motion time goes on, from 0 again when the action changes or restarts.
class HeldActionClock {
public:
    uint32_t Advance(const PlayerTask& p);
    uint32_t Frames() const { return held_; }
    void Reset() { held_ = lastCount_ = 0, last_ = ActionKey{}; }

private:
    uint32_t held_ = 0;
    uint32_t lastCount_ = 0;
    ActionKey last_;
};

std::string ActionName(const ActionKey& k);

struct PairResult {
    int32_t chara[2] = {0, 0};
    uint32_t seed = 0;
    uint32_t frames = 0;     // frames played
    uint64_t hash = 0;       // after the last frame played
    int32_t knockOuts = 0;
    int32_t lifeLost = 0;    // both sides together
    uint32_t longestHeld = 0;
    std::string longestHeldName;
    std::string fault;  // the first invariant broken; empty when none
    bool Passed() const { return fault.empty(); }
};

class RosterSoak {
public:
    static constexpr uint32_t kFrames = 3000;
    // An action that is no holding pose ends within this many frames.
    static constexpr uint32_t kHeldBound = 1200;
    // A knocked-out fighter gets this long to fall and lie before the next
    // round starts.
    static constexpr uint32_t kKnockOutFrames = 300;

    // The harness serves the staging tree's data once for every pair.
    explicit RosterSoak(const std::string& stagingDir);

    static uint32_t PairSeed(int32_t c0, int32_t c1) { return 0x50a10000u + uint32_t(c0) * 16u + uint32_t(c1); }

    // A new battle of the pair; false with the fault set when it cannot start.
    bool Begin(int32_t c0, int32_t c1, PairResult& r);
    // One frame and its checks; false once an invariant broke. hash: the
    // frame's state hash, when given.
    bool Frame(PairResult& r, uint64_t* hash = nullptr);
    // Begin, then frames until they are played or an invariant breaks; the
    // hash of every frame into hashes when given.
    PairResult Play(int32_t c0, int32_t c1, uint32_t frames = kFrames, std::vector<uint64_t>* hashes = nullptr);

    // The pairs' hashes folded in order.
    static uint64_t TableHash(const std::vector<PairResult>& pairs);

    DuelHarness& Harness() { return harness_; }

private:
    void Check(PlayerTask& p, int side, bool companion, PairResult& r);

    DuelHarness harness_;
    HeldActionClock clocks_[4];
    uint32_t knockedOut_ = 0;
};

}  // namespace duel
