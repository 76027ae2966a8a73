#include "tools/kit/AfterImageArt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/kit/BlobWriter.h"

namespace kit {

Picture AfterImagePicture(int member) {
    // Core (near white) and rim colours of each member, 0xRRGGBB.
    static const uint32_t kCore[kAfterImageTextures] = {0xF4FAFFu, 0xFFF4C0u, 0xF4E0FFu, 0xE8FFE8u};
    static const uint32_t kRim[kAfterImageTextures] = {0x4090FFu, 0xFF6010u, 0x9040FFu, 0x30C060u};
    const int m = std::clamp(member, 0, kAfterImageTextures - 1);
    Picture p(kAfterImageWidth, kAfterImageHeight, 0);
    for (uint32_t y = 0; y < kAfterImageHeight; ++y)
        for (uint32_t x = 0; x < kAfterImageWidth; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(kAfterImageWidth);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(kAfterImageHeight);
            // Across: a smooth hump peaking a third of the way in, zero at both edges.
            const float across = std::pow(std::sin(3.14159265f * std::pow(v, 0.63f)), 1.5f);
            const float along = u * u * (3.0f - 2.0f * u);
            const float a = across * along;
            // White at the hump's heart, the member's colour toward its edges.
            const float heat = std::clamp(across * 1.4f - 0.4f, 0.0f, 1.0f) * (0.4f + 0.6f * along);
            uint32_t argb = static_cast<uint32_t>(std::lround(a * 255.0f)) << 24;
            for (int s = 0; s < 24; s += 8) {
                const float core = static_cast<float>((kCore[m] >> s) & 255u), rim = static_cast<float>((kRim[m] >> s) & 255u);
                argb |= static_cast<uint32_t>(std::lround(rim + (core - rim) * heat)) << s;
            }
            p.argb[static_cast<size_t>(y) * kAfterImageWidth + x] = argb;
        }
    return p;
}

Bytes AfterImageTexturePack() {
    std::vector<Bytes> members;
    for (int m = 0; m < kAfterImageTextures; ++m) members.push_back(AfterImagePicture(m).ToDds());
    return MakeBlob(members);
}

}  // namespace kit
