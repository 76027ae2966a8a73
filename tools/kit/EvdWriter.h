// Content kit: window files (".evt"), the story's window layouts: a pack of
// the layout ("EVD ", version 0x100) and a pack of the textures.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

struct EvdSpriteSource {
    int32_t texture = 0;
    int32_t blend = 0;
    float srcX = 0, srcY = 0, width = 0, height = 0;
    float pivotX = 0, pivotY = 0;
};

struct EvdElementSource {
    int32_t pattern = 0;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0;
};

struct EvdSource {
    std::vector<Bytes> textures;  // image files (DDS) the texture manager reads
    std::vector<EvdSpriteSource> sprites;
    std::vector<std::vector<int32_t>> patterns;  // sprite indices per pattern
    std::vector<EvdElementSource> elements;
};

// The layout member alone (magic "EVD ").
Bytes WriteEvdLayout(const EvdSource& source);
// The whole window file.
Bytes WriteEvd(const EvdSource& source);
// A window of one w x h texture of one colour (A8R8G8B8): one sprite, one
// pattern, one element at (x, y).
EvdSource SolidWindow(uint32_t width, uint32_t height, uint32_t argb, float x, float y);

}  // namespace kit
