// The common set's sample strike (entry 133): a long band of light that a
// fighter's move throws up from himself to his opponent. Its model carries
// the two-bone skeleton so that its motion record's attack and body
// spheres follow the root bone; its texture's red picks its colour from the
// part's palette (a pale gold rising to white at the band's heart) and its
// alpha fades to nothing at each face's rim; it adds its light, so what is
// behind it stays in sight. It draws in front of the fighters (layer 10) and
// is masked against their stencil marks (MASKALL): under the battle's mask
// selector 0 it hides where the front-layer fighter (player 1) stands and
// lights the other.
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
// The palette's row 0 (the one the block reads) starts from this colour (a
// pale gold, its alpha the band's strength at its rim) and rises to white.
constexpr uint32_t kStrikeColour = 0xA0FFC040u;

// 32 x 256: rows of 16 pixels, row 0 the strike's ramp, the others grey.
Picture StrikePalettePicture();
// Appends entry 133 to the common set (which must hold 0..132).
void AddStrikeEntry(EffectSetBuilder& b);

}  // namespace kit
