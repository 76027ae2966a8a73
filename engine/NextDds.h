// DDS images: the 128-byte header ("DDS " and a 124-byte description) and
// the levels that follow it. The reader trusts nothing in the file: sizes,
// level counts and the pixel format are checked against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx.h"

namespace NextDds {

constexpr size_t kHeaderSize = 128;
constexpr uint32_t kMagic = 0x20534444u;  // "DDS "

// Header words (offsets from the start of the file).
constexpr size_t kOffSize = 4, kOffFlags = 8, kOffHeight = 12, kOffWidth = 16, kOffPitch = 20, kOffDepth = 24,
                 kOffMipCount = 28, kOffPfSize = 76, kOffPfFlags = 80, kOffFourCC = 84, kOffBitCount = 88,
                 kOffRMask = 92, kOffGMask = 96, kOffBMask = 100, kOffAMask = 104, kOffCaps = 108, kOffCaps2 = 112;

constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8, kFlagPixelFormat = 0x1000,
                   kFlagMipCount = 0x20000, kFlagLinearSize = 0x80000, kFlagDepth = 0x800000;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipmap = 0x400000;
constexpr uint32_t kCaps2Cubemap = 0x200, kCaps2Volume = 0x200000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;

constexpr uint32_t kMaxDimension = 16384;
constexpr uint32_t kMaxVolumeDepth = 2048;

// How a file stores its texels. Layouts the device has no format for load
// as the nearest one it has, rewritten level by level.
enum class Layout : uint8_t {
    AsFormat,  // the bytes are the format's own
    R8G8B8,    // 3 bytes a texel, blue first: loads as X8R8G8B8
    A8B8G8R8,  // red first: loads as A8R8G8B8
};

struct Level {
    uint32_t width = 0, height = 0, depth = 1;
    size_t offset = 0;  // from the start of the file
    size_t size = 0;    // all slices of the level, as the file stores them
};

struct Image {
    gfx::TextureType type = gfx::TextureType::Tex2D;
    gfx::Format format = gfx::Format::Unknown;  // of the texture it loads as
    Layout layout = Layout::AsFormat;
    uint32_t width = 0, height = 0, depth = 1;
    std::vector<Level> levels;
};

// The volume test of the texture loaders: the depth flag in the header flags
// and the volume flag in the second caps word. False for anything too short
// to hold a header.
bool IsVolume(const uint8_t* data, size_t size);

// The format that a header's pixel-format block describes (Unknown when it
// is none of the supported ones), and the layout of the file's texels.
gfx::Format PixelFormatOf(const uint8_t* header, Layout* layout = nullptr);

// Bytes of one slice of a level of w x h stored in that layout.
size_t LayoutLevelSize(gfx::Format format, Layout layout, uint32_t w, uint32_t h);

// Parses and checks a DDS image. With allLevels false only the top level is
// taken (the file must still hold every level it declares). False for a bad
// or unsupported file; *out is then empty.
bool Parse(const uint8_t* data, size_t size, Image* out, bool allLevels = true);

// A parsed level of the file in the image's format: the file's own bytes
// when its layout is the format's, else a copy rewritten into *scratch.
std::span<const uint8_t> LevelTexels(const Image& img, const Level& level, const uint8_t* data,
                                     std::vector<uint8_t>* scratch);

}  // namespace NextDds
