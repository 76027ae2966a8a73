// The common set's sample strike (entry 133): a long magenta slab that a
// fighter's move throws up from himself to his opponent. Its model carries
// the two-bone skeleton so that its motion record's attack and body
// spheres follow the root bone; its black texture takes its colour from the
// part's palette. It draws in front of the fighters (layer 10) and is
// masked against their stencil marks (MASKALL): under the battle's mask
// selector 0 it hides where the front-layer fighter (player 1) stands and
// covers the other.
#pragma once

#include <cstdint>

#include "tools/kit/EffectSetBuilder.h"
#include "tools/kit/TypeFace.h"

namespace kit {

constexpr int32_t kStrikeEntry = 133;
// The slab's half sizes, where its centre stands from its spawner
// (forward, up: about half the fighters' starting gap ahead, so that it
// spans both) and its spheres' radii (both at the centre: the attack
// reaches as far as the slab does), in world units.
constexpr float kStrikeHalfWidth = 12.0f, kStrikeHalfHeight = 3.0f, kStrikeHalfDepth = 2.0f;
constexpr float kStrikeForward = 11.0f, kStrikeHeight = 7.0f;
constexpr float kStrikeAttackRadius = 12.0f, kStrikeBodyRadius = 3.0f;
constexpr int32_t kStrikeLength = 40;
// The palette's row 0 (the one the block reads): magenta.
constexpr uint32_t kStrikeColour = 0xFFFF30E0u;

// 32 x 256: rows of 16 pixels, row 0 the strike's colour, the others grey.
Picture StrikePalettePicture();
// Appends entry 133 to the common set (which must hold 0..132).
void AddStrikeEntry(EffectSetBuilder& b);

}  // namespace kit
