// Content kit: "track_effect.bin", the weapon trails' texture pack: a blob
// of four DDS images. Member 0 is the ribbon's gradient (the ribbon reads
// u 0.5 to 0.75), 1 is unused, 2 a soft flame, 3 lightning in 16 rows (each
// row a glow across u around a white core, thinner row by row).
#pragma once

#include <cstdint>

#include "tools/kit/DistortionTextures.h"
#include "tools/kit/Kit.h"

namespace kit {

constexpr uint32_t kTrailMembers = 4;
constexpr uint32_t kTrailLightningRows = 16;

// Pixels as ARGB words, top row first.
DistortionImage TrailRibbonImage();
DistortionImage TrailFlameImage();
DistortionImage TrailLightningImage();

// The pack; members past count (at most four) are left out, for tests of
// short packs.
Bytes TrailPack(uint32_t count = kTrailMembers);

}  // namespace kit
