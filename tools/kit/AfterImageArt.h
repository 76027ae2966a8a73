// The after-image ribbons' texture list ("data/common/zanzotex.bin"): a
// relocatable pack of A8R8G8B8 DDS textures, 128 x 32 each. Along u (0 the
// ribbon's oldest end, 1 the limb) the ribbon grows from clear to full; across
// v (0 its leading edge, 1 the trailing one) it is brightest near the leading
// edge and fades softly to both edges. Member 0 is a white-blue blade trail,
// 1 a warm fire trail, 2 a violet one, 3 a pale green one.
#pragma once

#include <cstdint>

#include "tools/kit/TypeFace.h"

namespace kit {

constexpr int kAfterImageTextures = 4;
constexpr uint32_t kAfterImageWidth = 128, kAfterImageHeight = 32;

Picture AfterImagePicture(int member);
Bytes AfterImageTexturePack();

}  // namespace kit
