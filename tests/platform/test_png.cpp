#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdint>
#include <vector>

#include "platform/gfx.h"

namespace {

struct Decoded {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

Decoded Decode(const std::vector<uint8_t>& png) {
    Decoded d;
    int n = 0;
    uint8_t* data = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &d.w, &d.h, &n, 3);
    if (data) d.rgb.assign(data, data + size_t(d.w) * d.h * 3), stbi_image_free(data);
    return d;
}

// Pictures whose rows wrap the filter's byte arithmetic (a bright pixel
// after a dark one), single pixels and rows of odd width round-trip exactly.
TEST(Png, PicturesDecodeToTheirExactBytes) {
    struct Case { uint32_t w, h; } cases[] = {{1, 1}, {3, 2}, {1280, 768}, {7, 513}};
    for (const auto& c : cases) {
        std::vector<uint8_t> rgb(size_t(c.w) * c.h * 3);
        uint32_t x = 12345;
        for (size_t i = 0; i < rgb.size(); ++i) {
            x = x * 1103515245u + 12345u;
            // Mostly flat, with noise every few bytes, as a frame is.
            rgb[i] = (i % 7 == 0) ? uint8_t(x >> 24) : uint8_t(i / (3 * 40));
        }
        std::vector<uint8_t> png;
        ASSERT_TRUE(gfx::EncodePng(c.w, c.h, rgb.data(), png)) << c.w << "x" << c.h;
        const Decoded d = Decode(png);
        ASSERT_EQ(int(c.w), d.w);
        ASSERT_EQ(int(c.h), d.h);
        EXPECT_TRUE(d.rgb == rgb) << c.w << "x" << c.h;
    }
}

TEST(Png, EmptyPicturesAreRefused) {
    const uint8_t pixel[3] = {1, 2, 3};
    std::vector<uint8_t> png{9};
    EXPECT_FALSE(gfx::EncodePng(0, 1, pixel, png));
    EXPECT_TRUE(png.empty());
    EXPECT_FALSE(gfx::EncodePng(1, 0, pixel, png));
    EXPECT_FALSE(gfx::EncodePng(1, 1, nullptr, png));
}

}  // namespace
