// Content kit: the pictures of the screen effects. The blur field
// ("data/common/blur.dds") holds in red and green the direction toward its
// centre (x 0.5 + 0.5) and in blue a radial mask, clear at the centre; the
// defence ripple holds in red and green a displacement about 0.5 (outward
// on a ring) and in alpha the ring.
#pragma once

#include <cstdint>

#include "tools/kit/TypeFace.h"

namespace kit {

Picture BlurFieldPicture(uint32_t size = 128);
Bytes BlurFieldDds();
Picture DefenceRipplePicture(uint32_t size = 128);

}  // namespace kit
