// Mersenne Twister MT19937 (std::mt19937). The game generator drives every game decision and
// must draw in the same order on both peers of an online match; the battle
// has its own instance. Main thread only.
#pragma once

#include <cstdint>
#include <random>

class NextRandom {
public:
    static constexpr uint32_t kDefaultSeed = std::mt19937::default_seed;

    void Seed(uint32_t seed);
    // Starts from kDefaultSeed when never seeded.
    uint32_t UInt32();
    // In [0, 1): the next UInt32 times 2^-32.
    double Real() { return ToReal(UInt32()); }

    static double ToReal(uint32_t v) { return static_cast<double>(v) * (1.0 / 4294967296.0); }

private:
    std::mt19937 engine_{kDefaultSeed};
};

// The two generators of the game.
NextRandom& GameRandom();
NextRandom& BattleRandom();

// The game generator.
void RandomSeed(uint32_t seed);
uint32_t RandomUInt32();
double RandomReal();

// Counts draws from the game generator. The generator never touches it: each
// caller adds one right before a draw, and whoever seeds for a new game or
// session sets it to 0. It travels in the online input packets.
uint32_t GetRandomDrawCounter();
void SetRandomDrawCounter(uint32_t value);
void IncrementRandomDrawCounter();
