// Content kit: DDS images in the formats the engine's texture loader reads.
#pragma once

#include <cstdint>

#include "platform/gfx.h"
#include "tools/kit/Kit.h"

namespace kit {

// How the header spells the format, for files as other painting tools write
// them; the data is always given as the file is to hold it.
enum class DdsForm : uint8_t {
    Own,       // the masks this kit writes for the format
    Gimp,      // L8, A8L8: the luminance mask repeated in green and blue
    R8G8B8,    // X8R8G8B8 texels stored in 3 bytes, blue first
    A8B8G8R8,  // A8R8G8B8 texels stored red first
};

struct DdsDesc {
    gfx::Format format = gfx::Format::A8R8G8B8;  // the format the texture loads as
    uint32_t width = 1, height = 1;
    uint32_t depth = 0;  // 0: a 2D texture; otherwise a volume of that depth
    uint32_t levels = 1;
    DdsForm form = DdsForm::Own;
    bool zeroMipCount = false;  // one level written as a mip count of 0 under its flag
    bool flatDepth = false;     // a 2D texture that still sets the depth flag, with depth 1
};

// The bytes of every level one after another (top level first, slices of a
// volume level in order), exactly as large as the description asks.
size_t DdsDataSize(const DdsDesc& desc);

// A whole DDS file; empty when the description is unsupported (a form that
// does not fit the format included) or the data is not DdsDataSize bytes.
Bytes WriteDds(const DdsDesc& desc, const uint8_t* data, size_t size);

}  // namespace kit
