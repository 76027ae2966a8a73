// Content kit: DDS images in the formats the engine's texture loader reads.
#pragma once

#include <cstdint>

#include "platform/gfx.h"
#include "tools/kit/Kit.h"

namespace kit {

struct DdsDesc {
    gfx::Format format = gfx::Format::A8R8G8B8;
    uint32_t width = 1, height = 1;
    uint32_t depth = 0;  // 0: a 2D texture; otherwise a volume of that depth
    uint32_t levels = 1;
};

// The bytes of every level one after another (top level first, slices of a
// volume level in order), exactly as large as the description asks.
size_t DdsDataSize(const DdsDesc& desc);

// A whole DDS file; empty when the description is unsupported or the data is
// not DdsDataSize bytes.
Bytes WriteDds(const DdsDesc& desc, const uint8_t* data, size_t size);

}  // namespace kit
