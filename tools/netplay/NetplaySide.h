// One side of a lock-step match as the game's frame runs it, without a
// window: the session's update, the store pump, then the input exchange or
// a stall, then a game step from the exchanged words. The game step is a
// select step (a few draws from the shared generator steered by the words)
// or, when a frame function is given, that (a duel frame). Each exchanged
// frame leaves a trail row; two sides that stay in lock-step leave equal
// trails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "app/NetInfo.h"
#include "engine/NextRandom.h"
#include "online/SyncNetwork.h"
#include "store/Store.h"

class CockpitFont;

namespace netplay {

struct TrailRow {
    uint32_t frame = 0;
    uint64_t hash = 0;
    uint32_t draws = 0;
    uint32_t generator = 0;  // the shared generator's next draw, seen through a copy
    uint32_t masks[GameInputs::kRecords] = {};
    uint32_t localWord = 0, remoteWord = 0;

    // What both machines must agree on: the records fed by the exchange
    // (devices 0 and 1 of every group), not a pad only one side has.
    bool SameGame(const TrailRow& o) const;
};

// The pad word of a player at an exchanged frame: a pseudo-random walk of
// held buttons from the seed (its own generator, not the game's).
uint32_t ScriptWord(uint32_t seed, int32_t player, uint32_t frame);

class Side {
public:
    // Own records (true): the side keeps its own input records, generators
    // and game records, so two sides can share one process; otherwise the
    // game's own are used (one side a process, as the game runs).
    Side(plat::store::StoreBackend* store, plat::store::Scope scope, uint32_t frameRate, bool ownRecords);
    ~Side();

    // A new session of the kind, replacing the held one.
    kdcs::CharaSelectNetwork* Create(NetSessionKind kind);
    kdcs::CharaSelectNetwork* Session() const { return session_.get(); }
    void Destroy() { session_.reset(); }

    // One frame. pad: the local pad word read this frame. Returns true when
    // a game frame ran (the exchange had the peer's word).
    bool Frame(uint32_t pad);
    // Both machines' game in one, without a session (own records only): a
    // draw as a session's seed is drawn, the agreed seed in force, and a
    // frame from the two players' words.
    uint32_t SoloDraw();
    void SoloSeed(uint32_t seed);
    TrailRow SoloFrame(uint32_t word0, uint32_t word1);

    // A game step in place of the select step; it reads the input records.
    void SetGameStep(std::function<uint64_t()> step) { gameStep_ = std::move(step); }

    GameInputs& Inputs() { return own_ ? inputs_ : GetGameInputs(); }
    kdcs::KDCSInfo& Mode() { return own_ ? mode_ : kdcs::GetKDCSInfo(); }
    kdcs::net::KDCSNetInfo& NetInfo() { return own_ ? *netInfo_ : kdcs::net::GetNetInfo(); }
    GameState& State() { return own_ ? state_ : GetGameState(); }
    uint32_t DrawCounter() const { return own_ ? draws_ : GetRandomDrawCounter(); }
    NextRandom& Random() { return own_ ? random_ : GameRandom(); }

    std::vector<TrailRow> trail;
    CockpitFont* font = nullptr;  // the waiting text's, for sessions made after
    uint64_t stallFrames = 0;
    uint32_t exchangedFrames = 0;
    // A third pad only this side presses: the record of device 2.
    uint32_t thirdPad = 0;

private:
    uint64_t SelectStep();

    plat::store::StoreBackend* store_;
    plat::store::Scope scope_;
    uint32_t frameRate_;
    bool own_;
    GameInputs inputs_;
    NextRandom random_, battleRandom_;
    uint32_t draws_ = 0;
    GameState state_;
    kdcs::KDCSInfo mode_;
    std::unique_ptr<kdcs::net::KDCSNetInfo> netInfo_;
    GameOptions options_;
    std::unique_ptr<kdcs::CharaSelectNetwork> session_;
    std::function<uint64_t()> gameStep_;
    uint64_t selectHash_ = 0;
};

}  // namespace netplay
