// PNG screenshots of colour surfaces.
#include <zlib.h>

#include <cstdio>
#include <memory>

#include "platform/gfx.h"
#include "platform/os.h"

namespace gfx {

namespace {

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// One chunk: length, type, data and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    PutBe32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + start, static_cast<uInt>(size + 4));
    PutBe32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool EncodePng(uint32_t width, uint32_t height, const uint8_t* rgb, std::vector<uint8_t>& png) {
    png.clear();
    if (width == 0 || height == 0 || !rgb || width > 0x7FFFFFFFu / 3 || height > 0x7FFFFFFFu) return false;
    const size_t stride = size_t(width) * 3;
    // Each row is stored with the "sub" filter (each byte less the byte of
    // the pixel to its left): one pass, and flat areas become runs of zeros
    // that the fastest deflate level packs well.
    std::vector<uint8_t> rows((stride + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = rgb + size_t(y) * stride;
        uint8_t* out = rows.data() + size_t(y) * (stride + 1);
        out[0] = 1;
        for (size_t i = 0; i < 3 && i < stride; ++i) out[1 + i] = in[i];
        for (size_t i = 3; i < stride; ++i) out[1 + i] = static_cast<uint8_t>(in[i] - in[i - 3]);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 1) != Z_OK) return false;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.assign(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    PutBe32(header, width);
    PutBe32(header, height);
    // 8 bits a channel, colour type 2 (RGB), deflate, adaptive filters, no interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(png, "IHDR", header.data(), header.size());
    PutChunk(png, "IDAT", packed.data(), packedSize);
    PutChunk(png, "IEND", nullptr, 0);
    return true;
}

bool SaveScreenshot(Device* device, Surface* surface, const std::string& path) {
    std::vector<uint8_t> px;
    if (!device || !surface || !device->ReadPixels(surface, px)) return false;
    // B, G, R, A to R, G, B; the alpha of a frame is not part of the picture.
    std::vector<uint8_t> rgb(px.size() / 4 * 3);
    for (size_t i = 0, o = 0; i + 3 < px.size(); i += 4, o += 3) {
        rgb[o] = px[i + 2];
        rgb[o + 1] = px[i + 1];
        rgb[o + 2] = px[i];
    }
    const uint32_t w = surface->Width(), h = surface->Height();
    if (rgb.size() < size_t(w) * h * 3) return false;
    std::vector<uint8_t> png;
    if (!EncodePng(w, h, rgb.data(), png)) return false;
    const std::string file = plat::NormalisePath(path);
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
    if (!out) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), out.get()) == png.size();
    return std::fclose(out.release()) == 0 && written;
}

}  // namespace gfx
