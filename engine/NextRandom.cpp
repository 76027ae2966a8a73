/*
 * Keeps two independent Mersenne Twister streams and a separate draw count in file-local globals;
 * seeding one stream leaves the other stream and the count as they were.
 */
#include "engine/NextRandom.h"

namespace {

NextRandom g_game;
NextRandom g_battle;
uint32_t g_drawCounter = 0;

}  // namespace

void NextRandom::Seed(uint32_t seed) { engine_.seed(seed); }

uint32_t NextRandom::UInt32() { return static_cast<uint32_t>(engine_()); }

NextRandom& GameRandom() { return g_game; }
NextRandom& BattleRandom() { return g_battle; }

void RandomSeed(uint32_t seed) { g_game.Seed(seed); }
uint32_t RandomUInt32() { return g_game.UInt32(); }
double RandomReal() { return g_game.Real(); }

uint32_t GetRandomDrawCounter() { return g_drawCounter; }
void SetRandomDrawCounter(uint32_t value) { g_drawCounter = value; }
// Unsigned, so the count wraps to 0 after 4294967295.
void IncrementRandomDrawCounter() { ++g_drawCounter; }
