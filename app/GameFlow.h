// Game-flow queries of the screens and the battle: which device a side
// plays on, decide and start presses, a player joining, and a real drawn in
// a range.
#pragma once

#include <cstdint>

int32_t GetPlayerDevice(int side);
// mode 2: 1; modes 6, 8, 9, 10, 11: the human side of the mode info; else 0.
int32_t GetHumanSide();
int32_t GetPlayerChara(int side);
int32_t GetPlayerColor(int side);
// 1 in modes 2 and 4 (the player plays side 1), else 0; the opponent the other.
int32_t GetPlayerSideByMode();
int32_t GetOpponentSideByMode();
// 1 for 0, 0 for anything else.
int32_t GetOtherSide(int side);
bool IsMode1();
bool IsMode2();
// A decide button (A, B, C, D, GACHI) pressed on the side's device.
bool IsDecidePressed(int side);
bool IsDecideHeld(int side);
bool IsStartPressedOnDevice(int device);
bool IsStartPressed(int side);
bool IsJoinRequested(int side);
// A player takes the side: true when it joins this frame (its device becomes
// the side's and the other device of the mode info).
bool TryJoinPlayer(int side);
// lo + (hi - lo) x one counted draw.
float RandomRealRange(float lo, float hi);
