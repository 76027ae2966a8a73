// The few words of the game state that the battle, the fighters and most
// screens read or set, reached through calls so that their sources need not
// include the whole record (app/GameState.h) and rebuild when it changes.
#pragma once

#include <cstdint>

#include "records/GameMode.h"

// GetGameState().mode.
int32_t& GameStateMode();
// GetGameState().selection: the two sides' selections.
SideSelection* GameStateSelections();
// GetGameState().specialMoveCount.
int32_t& GameStateSpecialMoves();
// GetGameState().movieFlag.
int32_t& GameStateMovieFlag();
// GetGameState().AddScore(side, points).
void GameStateAddScore(int side, uint32_t points);
