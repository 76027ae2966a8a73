// The emitters of an aura (the heat-up flames, DNight's flame aura)
// and the generator that times them: each emitter spawns again after base +
// (a draw below spread) frames, drawn from the aura's own generator so that
// an aura never moves the game's draws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/NextRandom.h"

template <class Emitter, int Count>
struct AuraEmitters {
    AuraEmitters(uint32_t seed, int32_t base, int32_t spread) : base_(base), spread_(static_cast<uint32_t>(spread)) {
        random.Seed(seed);
        for (Emitter& e : slots) e.interval = DrawInterval();
    }
    int32_t DrawInterval() { return base_ + static_cast<int32_t>(random.UInt32() % spread_); }

    Emitter& operator[](int i) { return slots[i]; }
    const Emitter& operator[](int i) const { return slots[i]; }
    Emitter* begin() { return slots; }
    Emitter* end() { return slots + Count; }

    Emitter slots[Count];
    NextRandom random;

private:
    int32_t base_;
    uint32_t spread_;
};

// How many of an emitter's particles have their live flag set.
template <class Particle, size_t N>
int32_t CountLive(const Particle (&particles)[N], int32_t Particle::*live) {
    int32_t n = 0;
    for (const Particle& p : particles) n += p.*live ? 1 : 0;
    return n;
}
