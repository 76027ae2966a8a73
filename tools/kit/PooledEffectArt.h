// The pooled particle and ribbon effects' sample entries: glints for the
// common sparkles, a ribbon for the after-images, fire flakes, sword rays,
// the gathering fire's atlas and glow, the water's four-step atlas and a
// sword model of two parts; and the sets that carry them.
#pragma once

#include <cstdint>

#include "tools/kit/EffectSetBuilder.h"
#include "tools/kit/TypeFace.h"

namespace kit {

// A sparkle: a bright four-pointed glint, white (the effects tint it).
Picture GlintPicture(uint32_t size);
// A soft round glint.
Picture SoftGlintPicture(uint32_t size);
// The ship lamp's light: a soft round glow of kLampLight, half opaque at
// its heart.
constexpr uint32_t kLampLight = 0xFFFFD27Au;
Picture LampLightPicture(uint32_t size);
// A ribbon: bright along u, fading to its two edges across v.
Picture RibbonPicture(uint32_t w, uint32_t h);
// A flame flake.
Picture FlakePicture(uint32_t size, uint32_t argb);
// Four frames of a flickering flame in a row of size x size cells, two rows
// (the two animations of the gathering fire).
Picture FireAtlasPicture(uint32_t size);
// Four frames of rippling water, size x size cells in a row.
Picture WaterAtlasPicture(uint32_t size);
// Two meshes: a long blade and a short hilt.
Bytes SwordImage();

// Common 37, 57 (glints), 38 (soft glint), 52 and 83 (the ribbon).
void AddPooledCommonEntries(EffectSetBuilder& b);
// A new last entry: the ship's lamp light, its quads lit by a soft warm
// glow while the stage lasts (common 135); its number.
int32_t AddShipLampEntry(EffectSetBuilder& b);
// Entry n becomes the water spread's four-step atlas.
void AddWaterEntry(EffectSetBuilder& b, int32_t n);
// The dark knight's set ("dnight", which the final boss shares).
EffectSetBuilder SampleDnightSet();
// The Assassin's set: the claw mark (1) among plain entries.
EffectSetBuilder SampleAssassinSet();
// The Souryo's set: the water spread (18) among plain entries.
EffectSetBuilder SampleSouryoSet();

}  // namespace kit
