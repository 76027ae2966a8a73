// PNG screenshots of colour surfaces.
#include <stb_image_write.h>

#include "platform/gfx.h"
#include "platform/os.h"

namespace gfx {

bool SaveScreenshot(Device* device, Surface* surface, const std::string& path) {
    std::vector<uint8_t> px;
    if (!device || !surface || !device->ReadPixels(surface, px)) return false;
    // B, G, R, A to R, G, B; the alpha of a frame is not part of the picture.
    std::vector<uint8_t> rgb(px.size() / 4 * 3);
    for (size_t i = 0, o = 0; i < px.size(); i += 4, o += 3) {
        rgb[o] = px[i + 2];
        rgb[o + 1] = px[i + 1];
        rgb[o + 2] = px[i];
    }
    int w = static_cast<int>(surface->Width()), h = static_cast<int>(surface->Height());
    std::string file = plat::NormalisePath(path);
    // The fastest deflate level: a shot is written in a fraction of the
    // default's time, at a somewhat larger file.
    stbi_write_png_compression_level = 1;
    return stbi_write_png(file.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

}  // namespace gfx
