// The fighters' projectile entries in their sample effect sets: each
// projectile key of a character's tables at its number (the keys are entry
// numbers), model ones as the kit cube with an attack and a body sphere,
// sprite ones as a one-step sprite; the kunai and the thrown object carry a
// five-part model (one part a variant). Numbers in between are short plain
// sprites of no key.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kit/EffectSetBuilder.h"

namespace kit {

struct ProjectileEntry {
    int32_t number;
    int32_t kind;          // 0 sprite, 1 model
    int32_t members = 1;   // the spectrum line's key has a plain second member
    bool fiveParts = false;
};

// The projectile entries of a character (none for one without).
std::vector<ProjectileEntry> ProjectileEntries(int32_t chara);
// The characters besides the sample fighter whose sets carry projectiles.
std::vector<int32_t> ProjectileCharacters();
// The data folder of one of those characters' sets ("" for another).
const char* ProjectileFolder(int32_t chara);
// A character's sample set: its projectile entries, entries 0 up to the
// last of them.
EffectSetBuilder SampleProjectileSet(int32_t chara);
// Adds one projectile entry at the builder's next number.
void AddProjectileEntry(EffectSetBuilder& b, const ProjectileEntry& p);
// Five small cubes side by side, each a part of its own colour.
Bytes FivePartImage();

}  // namespace kit
