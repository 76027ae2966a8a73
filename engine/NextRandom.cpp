#include "engine/NextRandom.h"

namespace {

constexpr int32_t kShift = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

NextRandom g_game;
NextRandom g_battle;
uint32_t g_drawCounter = 0;

}  // namespace

void NextRandom::Seed(uint32_t seed) {
    state_[0] = seed;
    for (int32_t i = 1; i < kStateSize; ++i) {
        const uint32_t prev = state_[i - 1];
        state_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
    }
    position_ = kStateSize;
}

void NextRandom::Regenerate() {
    for (int32_t i = 0; i < kStateSize; ++i) {
        const uint32_t y = (state_[i] & kUpperMask) | (state_[(i + 1) % kStateSize] & kLowerMask);
        state_[i] = state_[(i + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    position_ = 0;
}

uint32_t NextRandom::UInt32() {
    if (position_ >= kStateSize) {
        if (position_ == kStateSize + 1) Seed(kDefaultSeed);
        Regenerate();
    }
    uint32_t y = state_[position_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

NextRandom& GameRandom() { return g_game; }
NextRandom& BattleRandom() { return g_battle; }

void RandomSeed(uint32_t seed) { g_game.Seed(seed); }
uint32_t RandomUInt32() { return g_game.UInt32(); }
double RandomReal() { return g_game.Real(); }

uint32_t GetRandomDrawCounter() { return g_drawCounter; }
void SetRandomDrawCounter(uint32_t value) { g_drawCounter = value; }
void IncrementRandomDrawCounter() { ++g_drawCounter; }
