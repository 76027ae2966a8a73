/*
 * Turns a DDS file held in memory into a list of level ranges, then hands out each level in the
 * byte order its format expects. Parse checks the header, looks its pixel-format block up in a
 * fixed table and walks the declared levels, recording offsets into the caller's buffer without
 * copying texels. LevelTexels relies on those offsets, so it needs an Image that Parse filled and
 * the same bytes. Nothing is kept between calls.
 */
#include "engine/NextDds.h"

#include "engine/NextBytes.h"

#include <algorithm>

namespace NextDds {
namespace {

uint32_t U32(const uint8_t* p, size_t at) { return NextBytes::ReadU32(p + at); }

struct MaskFormat {
    uint32_t flags, bits, r, g, b, a;
    gfx::Format format;
    // Anything but AsFormat tells LevelTexels that the file's bytes must be rewritten.
    Layout layout = Layout::AsFormat;
};

// Pixel-format blocks as the writers of the supported formats fill them.
// Luminance is told by its red and alpha masks alone: some writers leave
// green and blue 0, others repeat the luminance mask there.
constexpr MaskFormat kMaskFormats[] = {
    {kPfRgb | kPfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, gfx::Format::A8R8G8B8},
    {kPfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0, gfx::Format::X8R8G8B8},
    {kPfRgb, 16, 0xF800, 0x7E0, 0x1F, 0, gfx::Format::R5G6B5},
    {kPfRgb | kPfAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, gfx::Format::A1R5G5B5},
    {kPfRgb | kPfAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000, gfx::Format::A4R4G4B4},
    {kPfLuminance, 8, 0xFF, 0, 0, 0, gfx::Format::L8},
    {kPfAlpha, 8, 0, 0, 0, 0xFF, gfx::Format::A8},
    {kPfLuminance | kPfAlphaPixels, 16, 0xFF, 0, 0, 0xFF00, gfx::Format::A8L8},
    {kPfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0, gfx::Format::X8R8G8B8, Layout::R8G8B8},
    {kPfRgb | kPfAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, gfx::Format::A8R8G8B8, Layout::A8B8G8R8},
};

// The flags must be equal, so a header with one extra bit matches no row. At most one row fits a
// given header, so the order of the table decides nothing.
bool Matches(const MaskFormat& m, uint32_t flags, uint32_t bits, const uint8_t* h) {
    if (flags != m.flags || bits != m.bits || U32(h, kOffRMask) != m.r || U32(h, kOffAMask) != m.a) return false;
    // Alpha-only and luminance blocks carry no colour masks worth comparing.
    return !(m.flags & kPfRgb) || (U32(h, kOffGMask) == m.g && U32(h, kOffBMask) == m.b);
}

}  // namespace

bool IsVolume(const uint8_t* data, size_t size) {
    if (!data || size < kHeaderSize) return false;
    return (U32(data, kOffFlags) & kFlagDepth) && (U32(data, kOffCaps2) & kCaps2Volume);
}

// Reads as far as the alpha mask without a size check, so h must hold a whole header. A
// four-character code takes precedence over the masks.
gfx::Format PixelFormatOf(const uint8_t* h, Layout* layout) {
    if (layout) *layout = Layout::AsFormat;
    uint32_t flags = U32(h, kOffPfFlags);
    if (flags & kPfFourCC) {
        uint32_t cc = U32(h, kOffFourCC);
        // The cast relies on these enumerators having the same value as the word in the file.
        switch (static_cast<gfx::Format>(cc)) {
        case gfx::Format::DXT1:
        case gfx::Format::DXT3:
        case gfx::Format::DXT5:
        case gfx::Format::R32F: return static_cast<gfx::Format>(cc);
        default: return gfx::Format::Unknown;
        }
    }
    uint32_t bits = U32(h, kOffBitCount);
    for (const MaskFormat& m : kMaskFormats) {
        if (!Matches(m, flags, bits, h)) continue;
        if (layout) *layout = m.layout;
        return m.format;
    }
    return gfx::Format::Unknown;
}

size_t LayoutLevelSize(gfx::Format format, Layout layout, uint32_t w, uint32_t h) {
    // Rows are packed without padding and the header's pitch is not consulted: 5 x 2 takes 5 * 2 *
    // 3 = 30 bytes.
    if (layout == Layout::R8G8B8) return static_cast<size_t>(w) * h * 3;
    return gfx::LevelSize(format, w, h);
}

bool Parse(const uint8_t* data, size_t size, Image* out, bool allLevels) {
    *out = Image{};
    if (!data || size < kHeaderSize || U32(data, 0) != kMagic || U32(data, kOffSize) != 124 ||
        U32(data, kOffPfSize) != 32)
        return false;
    uint32_t flags = U32(data, kOffFlags), caps2 = U32(data, kOffCaps2);
    if (caps2 & kCaps2Cubemap) return false;
    Image img;
    img.width = U32(data, kOffWidth);
    img.height = U32(data, kOffHeight);
    bool volume = IsVolume(data, size);
    img.type = volume ? gfx::TextureType::Volume : gfx::TextureType::Tex2D;
    // With only one of the two volume marks the file is read as 2D, whatever its depth word says.
    img.depth = volume ? U32(data, kOffDepth) : 1;
    img.format = PixelFormatOf(data, &img.layout);
    if (img.format == gfx::Format::Unknown || img.width == 0 || img.height == 0 || img.width > kMaxDimension ||
        img.height > kMaxDimension || img.depth == 0 || img.depth > kMaxVolumeDepth)
        return false;
    if (volume && gfx::IsCompressed(img.format)) return false;

    // The count is used only when its flag is set, and a stored 0 means the top level alone.
    uint32_t declared = (flags & kFlagMipCount) ? U32(data, kOffMipCount) : 1;
    if (declared == 0) declared = 1;
    // Halving the largest side down to 1 gives the longest chain: 256 x 64 allows 9 levels. The
    // limit also keeps the shifts below at 14 or less.
    uint32_t maxLevels = 1;
    for (uint32_t d = std::max({img.width, img.height, img.depth}); d > 1; d >>= 1) ++maxLevels;
    if (declared > maxLevels) return false;

    // Levels lie back to back after the header. A 4 x 2 file of 3-byte texels with 3 levels has 24
    // bytes at 128, 6 at 152 and 3 at 158, so it needs 161 bytes.
    uint64_t offset = kHeaderSize;
    for (uint32_t l = 0; l < declared; ++l) {
        Level lv;
        lv.width = std::max(1u, img.width >> l);
        lv.height = std::max(1u, img.height >> l);
        lv.depth = std::max(1u, img.depth >> l);
        uint64_t bytes = static_cast<uint64_t>(LayoutLevelSize(img.format, img.layout, lv.width, lv.height)) * lv.depth;
        if (bytes == 0 || offset + bytes > size) return false;
        lv.offset = static_cast<size_t>(offset);
        lv.size = static_cast<size_t>(bytes);
        offset += bytes;
        if (allLevels || l == 0) img.levels.push_back(lv);
    }
    *out = std::move(img);
    return true;
}

// The span points into data or *scratch and is good only while that buffer is unchanged; reusing
// scratch for another level overwrites it.
std::span<const uint8_t> LevelTexels(const Image& img, const Level& lv, const uint8_t* data,
                                     std::vector<uint8_t>* scratch) {
    const uint8_t* in = data + lv.offset;
    if (img.layout == Layout::AsFormat) return {in, lv.size};
    const size_t texels = static_cast<size_t>(lv.width) * lv.height * lv.depth;
    scratch->resize(texels * 4);
    uint8_t* out = scratch->data();
    if (img.layout == Layout::R8G8B8) {
        for (size_t i = 0; i < texels; ++i, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        }
    } else {
        // Swaps red and blue and keeps alpha: bytes 10 20 30 40 become 30 20 10 40.
        for (size_t i = 0; i < texels; ++i, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    return {scratch->data(), scratch->size()};
}

}  // namespace NextDds
