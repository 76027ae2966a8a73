/*
 * Turns a texture description and ready-made level data into a complete DDS file in memory.
 * WriteDds picks the format's header block, lets the form alter it, checks the data size, and only
 * then writes the header words followed by the data untouched. The form must agree in two places,
 * the masks in the header and the byte layout used for sizes, so a new form needs a case in both
 * ApplyForm and LayoutOf.
 */
#include "tools/kit/DdsWriter.h"

#include <algorithm>
#include <utility>

#include "engine/NextDds.h"

namespace kit {
namespace {

struct PixelFormat {
    uint32_t flags, fourCC, bits, r, g, b, a;
};

bool PixelFormatFor(gfx::Format f, PixelFormat& pf) {
    using namespace NextDds;
    switch (f) {
    case gfx::Format::A8R8G8B8: pf = {kPfRgb | kPfAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}; return true;
    case gfx::Format::X8R8G8B8: pf = {kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}; return true;
    case gfx::Format::R5G6B5: pf = {kPfRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0}; return true;
    case gfx::Format::A1R5G5B5: pf = {kPfRgb | kPfAlphaPixels, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}; return true;
    case gfx::Format::A4R4G4B4: pf = {kPfRgb | kPfAlphaPixels, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}; return true;
    case gfx::Format::L8: pf = {kPfLuminance, 0, 8, 0xFF, 0, 0, 0}; return true;
    case gfx::Format::A8: pf = {kPfAlpha, 0, 8, 0, 0, 0, 0xFF}; return true;
    case gfx::Format::A8L8: pf = {kPfLuminance | kPfAlphaPixels, 0, 16, 0xFF, 0, 0, 0xFF00}; return true;
    // These four have no masks. The enumerator's own numeric value goes out as the code, so
    // gfx::Format must keep the values the file is to hold.
    case gfx::Format::R32F:
    case gfx::Format::DXT1:
    case gfx::Format::DXT3:
    case gfx::Format::DXT5: pf = {kPfFourCC, static_cast<uint32_t>(f), 0, 0, 0, 0, 0}; return true;
    default: return false;
    }
}

// The other writers' blocks for the same texels; false when the form does
// not fit the format.
bool ApplyForm(const DdsDesc& d, PixelFormat& pf) {
    switch (d.form) {
    case DdsForm::Own: return true;
    case DdsForm::Gimp:
        if (d.format != gfx::Format::L8 && d.format != gfx::Format::A8L8) return false;
        // Green and blue take the red mask, 0xFF for both formats; flags, bit count and alpha mask
        // stay as they were.
        pf.g = pf.b = pf.r;
        return true;
    case DdsForm::R8G8B8:
        if (d.format != gfx::Format::X8R8G8B8) return false;
        // The colour masks still fit in the low 24 bits, so only the bit count changes.
        pf.bits = 24;
        return true;
    case DdsForm::A8B8G8R8:
        if (d.format != gfx::Format::A8R8G8B8) return false;
        // Red becomes 0xFF and blue 0xFF0000, which puts red in the lowest byte; green and alpha
        // keep their places.
        std::swap(pf.r, pf.b);
        return true;
    }
    return false;
}

// Gimp falls to the default because it changes masks only, not how texels are stored.
NextDds::Layout LayoutOf(DdsForm f) {
    switch (f) {
    case DdsForm::R8G8B8: return NextDds::Layout::R8G8B8;
    case DdsForm::A8B8G8R8: return NextDds::Layout::A8B8G8R8;
    default: return NextDds::Layout::AsFormat;
    }
}

}  // namespace

size_t DdsDataSize(const DdsDesc& d) {
    size_t total = 0;
    for (uint32_t l = 0; l < d.levels; ++l) {
        // Each side halves per level but stops at 1: 8 x 2 with four levels gives 8 x 2, 4 x 1, 2
        // x 1 and 1 x 1. A volume's depth shrinks the same way, while a 2D texture counts as one
        // slice.
        uint32_t w = std::max(1u, d.width >> l), h = std::max(1u, d.height >> l);
        uint32_t z = d.depth ? std::max(1u, d.depth >> l) : 1;
        total += NextDds::LayoutLevelSize(d.format, LayoutOf(d.form), w, h) * z;
    }
    return total;
}

Bytes WriteDds(const DdsDesc& d, const uint8_t* data, size_t size) {
    using namespace NextDds;
    PixelFormat pf;
    // The order matters: PixelFormatFor fills pf before ApplyForm edits it. A zero mip count is
    // accepted only with one level, and the flat depth only without a real one, since each would
    // otherwise contradict the header.
    if (!PixelFormatFor(d.format, pf) || !ApplyForm(d, pf) || d.width == 0 || d.height == 0 || d.levels == 0 ||
        size != DdsDataSize(d) || (size && !data) || (d.zeroMipCount && d.levels != 1) || (d.flatDepth && d.depth))
        return {};
    bool compressed = gfx::IsCompressed(d.format);
    uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | (compressed ? kFlagLinearSize : kFlagPitch);
    if (d.levels > 1 || d.zeroMipCount) flags |= kFlagMipCount;
    if (d.depth || d.flatDepth) flags |= kFlagDepth;
    uint32_t caps = kCapsTexture;
    if (d.levels > 1) caps |= kCapsComplex | kCapsMipmap;
    if (d.depth) caps |= kCapsComplex;
    // Compressed formats store the byte size of the whole top level here, the others the bytes of
    // one row, measured as a level of height 1 in the form's layout.
    uint32_t pitch = static_cast<uint32_t>(compressed ? gfx::LevelSize(d.format, d.width, d.height)
                                                      : LayoutLevelSize(d.format, LayoutOf(d.form), d.width, 1));
    Bytes out;
    out.reserve(kHeaderSize + size);
    // The header has no field names in the file, so the order of these writes is the layout; the
    // zeros fill reserved or unused words.
    PutU32(out, kMagic);
    PutU32(out, 124);
    PutU32(out, flags);
    PutU32(out, d.height);
    PutU32(out, d.width);
    PutU32(out, pitch);
    PutU32(out, d.flatDepth ? 1 : d.depth);
    PutU32(out, d.zeroMipCount ? 0 : d.levels);
    for (int i = 0; i < 11; ++i) PutU32(out, 0);
    PutU32(out, 32);
    PutU32(out, pf.flags);
    PutU32(out, pf.fourCC);
    PutU32(out, pf.bits);
    PutU32(out, pf.r);
    PutU32(out, pf.g);
    PutU32(out, pf.b);
    PutU32(out, pf.a);
    PutU32(out, caps);
    PutU32(out, d.depth ? kCaps2Volume : 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutBytes(out, data, size);
    return out;
}

}  // namespace kit
