// Content kit: the round and result banners of the common effect set. Each
// banner is one sprite part whose members are its letters or pieces, drawn
// with the kit's bold face into one atlas per banner, placed in the render
// space (1280 x 768) around the screen centre, and keyed by the banner's
// effect number so that the banner classes pick them up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/EffectSetBuilder.h"

namespace kit {

// The banner entries and their part counts.
struct BannerShape {
    int32_t entry;
    int32_t parts;
};
const std::vector<BannerShape>& BannerShapes();

// Character c's name as the winner banners spell it (upper case); "" outside
// 0..14. The game's own names, letter for letter.
std::string BannerCharaName(int32_t c);
// The step of the winner banners' first letter of character c's name:
// 3 + the letters of every earlier name, characters 8, 11 and 14 not counted.
int32_t BannerNameFirstStep(int32_t c);

// The centre the banners stand around, in the render space.
constexpr float kBannerCentreX = 640.0f;
constexpr float kBannerCentreY = 384.0f;

// Replaces entries 16, 22-24, 27, 28, 30, 39-41, 53-56 of a common set with the
// banners (the set must hold them already).
void AddBannerEntries(EffectSetBuilder& b);
// One of them (53 is the versus message; or entry 4, the speed lines' texture, 16, the damage digits,
// 33, the letterbox bars, 50, the defence ripple, or 129, the screen blur).
void AddBannerEntry(EffectSetBuilder& b, int32_t n);
// A fighter set's cut-in pictures (entries 7 and 26): the character's name.
void AddCutInEntries(EffectSetBuilder& b, int32_t character);

}  // namespace kit
