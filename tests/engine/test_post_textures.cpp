// The content kit's three post-effect textures: the same bytes on every
// run, noise that tiles where the heat haze wraps it, and a colour grade
// that adds nothing at its cold end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/kit/DistortionTextures.h"

namespace {

// Returns an int so that two channel values can be subtracted below and give a negative difference
// for std::abs. In 0xFF204060 the shift by 16 leaves 0xFF20 and the mask keeps 0x20, or 32.
int Red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }

TEST(PostTextures, FilesAreFixedDdsImagesOfTheirSizes) {
    const auto files = kit::DistortionTextureFiles();
    const auto again = kit::DistortionTextureFiles();
    ASSERT_EQ(3u, files.size());
    const char* names[] = {"firedistortion.dds", "firebase.dds", "flame.dds"};
    const uint32_t sizes[3][2] = {{64, 64}, {64, 64}, {256, 4}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(names[i], files[i].name);
        EXPECT_EQ(again[i].bytes, files[i].bytes) << names[i] << " must come out the same every time";
        // A DDS file has a 4-byte magic and a 124-byte header, so 128 bytes come before the
        // pixels, at 4 bytes each. A 64 x 64 image makes 128 + 16384 = 16512 bytes and the 256 x 4
        // one 128 + 4096 = 4224.
        ASSERT_EQ(128u + sizes[i][0] * sizes[i][1] * 4, files[i].bytes.size()) << names[i];
        EXPECT_EQ(0, std::memcmp(files[i].bytes.data(), "DDS ", 4)) << names[i];
    }
}

TEST(PostTextures, DistortionNoiseTilesAndSpansItsRange) {
    const kit::DistortionImage img = kit::FireDistortionImage();
    ASSERT_EQ(64u, img.width);
    int lo = 255, hi = 0, interior = 0, seam = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            uint32_t c = img.At(x, y);
            EXPECT_EQ(0xFFu, c >> 24);
            EXPECT_EQ(Red(c), static_cast<int>(c & 0xFF)) << "grey: the shader reads the first channel";
            lo = std::min(lo, Red(c));
            hi = std::max(hi, Red(c));
            int right = std::abs(Red(img.At((x + 1) % 64, y)) - Red(c));
            int down = std::abs(Red(img.At(x, (y + 1) % 64)) - Red(c));
            int step = std::max(right, down);
            // The modulo above makes column 63 compare with column 0, and row 63 with row 0. Steps
            // from those edge pixels count as seam, the rest as interior.
            int& worst = (x == 63 || y == 63) ? seam : interior;
            worst = std::max(worst, step);
        }
    EXPECT_GT(hi - lo, 100) << "noise with a useful range";
    EXPECT_LE(seam, interior) << "across the wrap the noise changes no faster than inside";
}

TEST(PostTextures, FlameGradeStartsTransparentBlackAndHeatsUp) {
    const kit::DistortionImage img = kit::FlameImage();
    for (uint32_t y = 0; y < img.height; ++y) EXPECT_EQ(0u, img.At(0, y)) << "an empty mask adds nothing, row " << y;
    for (uint32_t x = 1; x < img.width; ++x) {
        // Column 0 has no left neighbour, so the loop starts at 1. Equal neighbours are allowed:
        // alpha and red may stay level but must not fall.
        EXPECT_GE(img.At(x, 0) >> 24, img.At(x - 1, 0) >> 24) << x;
        EXPECT_GE(Red(img.At(x, 0)), Red(img.At(x - 1, 0))) << x;
    }
    EXPECT_GT(img.At(255, 0) >> 24, 150u);
    const kit::DistortionImage base = kit::FireBaseImage();
    // Row 63 is the bottom of the image. Brightness is judged by alpha alone here.
    EXPECT_GT(base.At(32, 63) >> 24, base.At(32, 0) >> 24) << "the base is brightest at the bottom";
    EXPECT_GT(base.At(32, 63) >> 24, base.At(2, 63) >> 24) << "and in the middle";
}

}  // namespace
