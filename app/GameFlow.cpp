/*
 * Answers the screens' questions about sides, devices and buttons from the global game state, the
 * mode info and the menu group of the input records. A side leads to a device through its
 * selection, and the device to an input record; a side other than 0 or 1 gives device -1, which
 * has no record and so reads as nothing pressed. TryJoinPlayer is the one function here that
 * changes the game state, and RandomRealRange advances the random draw counter.
 */
#include "app/GameFlow.h"

#include "input/GameInput.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "records/ModeInfo.h"
#include "engine/NextRandom.h"

namespace {

bool ValidDevice(int device) { return device >= 0 && device < GameInputs::kSlots; }

const CGameInput* DeviceRecord(int device) {
    return ValidDevice(device) ? &GetGameInputs().Record(GameInputs::kMenuGroup, device) : nullptr;
}

// Without a credit manager there is nothing to pay, so a side may start.
bool CanStart(int side) {
    ICreditManager* credits = GetGameState().creditManager;
    return !credits || credits->Query(ICreditManager::kCanPlay, side) != 0;
}

}  // namespace

int32_t GetPlayerDevice(int side) { return side == 0 || side == 1 ? GetGameState().selection[side].device : -1; }

int32_t GetHumanSide() {
    switch (GetGameState().mode) {
        case GameMode::ArcadeSide1: return 1;
        case GameMode::VersusComputer:
        case GameMode::Survival:
        case GameMode::Training:
        case GameMode::Story:
        case GameMode::TimeAttack: return kdcs::GetKDCSInfo().playerSide;
        default: return 0;
    }
}

bool IsDecidePressed(int side) {
    const CGameInput* r = DeviceRecord(GetPlayerDevice(side));
    if (!r) return false;
    for (int32_t bit : {InputBits::A, InputBits::B, InputBits::C, InputBits::D, InputBits::Gachi})
        if (r->IsPressed(bit)) return true;
    return false;
}

int32_t GetPlayerChara(int side) { return side == 0 || side == 1 ? GetGameState().selection[side].character : 0; }
int32_t GetPlayerColor(int side) { return side == 0 || side == 1 ? GetGameState().selection[side].colour : 0; }
int32_t GetPlayerSideByMode() {
    const int32_t mode = GetGameState().mode;
    return mode == GameMode::ArcadeSide1 || mode == GameMode::ArcadeSide1Challenged ? 1 : 0;
}
int32_t GetOpponentSideByMode() { return 1 - GetPlayerSideByMode(); }
int32_t GetOtherSide(int side) { return side == 0 ? 1 : 0; }
bool IsMode1() { return GetGameState().mode == GameMode::ArcadeSide0; }
bool IsMode2() { return GetGameState().mode == GameMode::ArcadeSide1; }

bool IsDecideHeld(int side) {
    const CGameInput* r = DeviceRecord(GetPlayerDevice(side));
    if (!r) return false;
    for (int32_t bit : {InputBits::A, InputBits::B, InputBits::C, InputBits::D, InputBits::Gachi})
        if (r->IsHeld(bit)) return true;
    return false;
}

bool IsStartPressedOnDevice(int device) {
    const CGameInput* r = DeviceRecord(device);
    return r && r->IsPressed(InputBits::Start);
}

// Whose start counts depends on the mode: the side's own device in versus modes, the human side's
// device alone in the four modes listed, and any device in the rest. In those remaining modes a
// start on device 1 answers true for side 0 and side 1 alike.
bool IsStartPressed(int side) {
    const GameState& game = GetGameState();
    if (game.IsVersusMode()) return IsStartPressedOnDevice(GetPlayerDevice(side));
    switch (game.mode) {
        case GameMode::Survival:
        case GameMode::Training:
        case GameMode::Story:
        case GameMode::TimeAttack:
            return side == GetHumanSide() && IsStartPressedOnDevice(GetPlayerDevice(side));
        default: break;
    }
    for (int d = 0; d < GameInputs::kSlots; ++d)
        if (IsStartPressedOnDevice(d)) return true;
    return false;
}

bool IsJoinRequested(int side) {
    if (side != 0 && side != 1) return false;
    const PlayerProgress& p = GetGameState().progress[side];
    if (p.active || p.finished || p.maxWins || p.gameOver) return false;
    return CanStart(side) && IsStartPressed(side);
}

bool TryJoinPlayer(int side) {
    if (side != 0 && side != 1) return false;
    GameState& game = GetGameState();
    if (game.mode >= GameMode::VersusComputer || !game.playing) return false;
    const PlayerProgress& p = game.progress[side];
    // A set continueFlag answers true at once, with no start press, credit query or change of
    // device.
    if (p.continueFlag) return true;
    if (p.active || !CanStart(side)) return false;
    const int other = game.selection[side == 0 ? 1 : 0].device;
    for (int d = 0; d < GameInputs::kSlots; ++d) {
        // The other side's device is passed over so that one device cannot hold both sides. When
        // two devices press start in the same frame, the lower number gets the side.
        if (d == other || !IsStartPressedOnDevice(d)) continue;
        kdcs::GetKDCSInfo().SetOtherDevice(d);
        game.selection[side].device = d;
        return true;
    }
    return false;
}

// With lo 2, hi 5 and a draw of 0.5 the result is 2 + 3 x 0.5 = 3.5.
float RandomRealRange(float lo, float hi) {
    IncrementRandomDrawCounter();
    return lo + (hi - lo) * static_cast<float>(RandomReal());
}
