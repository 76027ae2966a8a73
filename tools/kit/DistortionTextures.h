// Content kit: the three textures of "data/common" that the post effects
// sample. Every one is made by a fixed formula, so the same bytes come out
// on every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

// Pixels as ARGB words, top row first.
struct DistortionImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t At(uint32_t x, uint32_t y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// "firedistortion.dds": smooth noise that tiles in both directions (the heat
// haze samples it with wrapping), the same value in red, green and blue,
// alpha opaque.
DistortionImage FireDistortionImage();
// "firebase.dds": a soft flame base, bright at the bottom centre and fading
// out to the sides and upward, as grey with alpha.
DistortionImage FireBaseImage();
// "flame.dds": the heat's colour grade, looked up along its top row; black
// and transparent at the left end, so an empty mask adds nothing.
DistortionImage FlameImage();

// An image as an A8R8G8B8 DDS file of one level.
Bytes DistortionDds(const DistortionImage& image);

struct NamedFile {
    std::string name;
    Bytes bytes;
};
// The three files by name, in the order the post effect loads them.
std::vector<NamedFile> DistortionTextureFiles();

}  // namespace kit
