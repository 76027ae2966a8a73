// The combo counter's texture as the content kit draws it: the cells the
// counter reads, ink inside each, nothing outside them, and a DDS the
// texture loader takes.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "battle/ComboCounter.h"
#include "engine/NextShader.h"
#include "engine/NextTex.h"
#include "platform/gfx.h"
#include "tools/kit/ComboArt.h"

namespace {

// The kit that draws the texture and the counter that reads it each have their own cell table.
// This test keeps them equal: a cell moved on one side alone would make the counter show the wrong
// part of the picture.
TEST(ComboArt, CellsMatchTheCounterAndEachHoldsInk) {
    const kit::ComboArtImage img = kit::ComboArt();
    ASSERT_EQ(kit::kComboArtWidth * kit::kComboArtHeight, img.argb.size());
    std::vector<bool> inCell(img.argb.size(), false);
    std::set<std::vector<uint32_t>> distinct;
    for (int cell = 0; cell < kit::kComboArtCells; ++cell) {
        const kit::ComboArtCell k = kit::ComboCell(cell);
        const NextSpriteRect r = combo::Cell(cell);
        EXPECT_EQ(r.x, static_cast<int32_t>(k.x)) << "cell " << cell;
        EXPECT_EQ(r.y, static_cast<int32_t>(k.y)) << "cell " << cell;
        EXPECT_EQ(r.width, static_cast<int32_t>(k.width)) << "cell " << cell;
        EXPECT_EQ(r.height, static_cast<int32_t>(k.height)) << "cell " << cell;
        // Checked before the pixel loops, because inCell is indexed from x and y with no bounds
        // test of its own.
        ASSERT_LE(k.x + k.width, img.width);
        ASSERT_LE(k.y + k.height, img.height);
        int opaque = 0;
        std::vector<uint32_t> pixels;
        for (uint32_t y = k.y; y < k.y + k.height; ++y)
            for (uint32_t x = k.x; x < k.x + k.width; ++x) {
                inCell[static_cast<size_t>(y) * img.width + x] = true;
                pixels.push_back(img.At(x, y));
                // The top byte is alpha, so this counts fully opaque pixels only; half-transparent
                // edges are left out.
                opaque += img.At(x, y) >> 24 == 0xFF;
            }
        EXPECT_GT(opaque, 100) << "cell " << cell << " has its picture";
        // The set drops equal pictures, so two identical cells would leave it one entry short of
        // the cell count.
        distinct.insert(pixels);
    }
    EXPECT_EQ(static_cast<size_t>(kit::kComboArtCells), distinct.size()) << "every cell looks different";
    size_t stray = 0;
    // Any nonzero word counts as stray, even a colour with zero alpha.
    for (size_t i = 0; i < img.argb.size(); ++i) stray += !inCell[i] && img.argb[i] != 0;
    EXPECT_EQ(0u, stray) << "pixels outside the cells are transparent";
    // The index just past the last cell must give an empty cell.
    EXPECT_EQ(0u, kit::ComboCell(kit::kComboArtCells).width);
}

TEST(ComboArt, DdsLoadsAtItsSize) {
    const kit::Bytes dds = kit::ComboArtDds();
    ASSERT_FALSE(dds.empty());
    EXPECT_EQ(dds, kit::ComboArtDds()) << "the same bytes every time";
    // The null device needs no graphics hardware. The shader system is started on it before the
    // texture manager is made, and the releases at the end go in the opposite order.
    auto device = gfx::CreateNullDevice(64, 64);
    ASSERT_TRUE(NextShader::InitSystem(device.get(), false));
    INextTexManager* textures = CNextTexManager::Create(device.get());
    INextTex* tex = textures->LoadFromMemory(dds.data(), dds.size(), nullptr, false);
    ASSERT_NE(nullptr, tex);
    uint32_t w = 0, h = 0;
    gfx::Format format{};
    tex->GetInfo(&w, &h, &format);
    EXPECT_EQ(kit::kComboArtWidth, w);
    EXPECT_EQ(kit::kComboArtHeight, h);
    EXPECT_EQ(gfx::Format::A8R8G8B8, format);
    tex->Release();
    textures->Release();
    NextShader::ReleasePool();
}

}  // namespace
