// The controller-button pictures of on-screen prompts: one texture of 64 x 64
// cells, eight to a row, loaded at game start.
#pragma once

#include <cstdint>

class INextTex;

struct IconRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};

// Reads "data/common/button.dds" and makes the texture (none without a
// graphics context or the file). 0 always.
int LoadButtonIcons();
// The cell of icon n (n mod 8 across, n div 8 down); the texture, or null
// while none is loaded.
INextTex* GetButtonIconRect(int32_t n, IconRect* out);
// Releases the texture; nothing when none is loaded.
void FreeButtonIcons();
// Takes a texture made elsewhere (a headless frame); the old one is released.
void SetButtonIconTexture(INextTex* texture);
