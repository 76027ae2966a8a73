// The training key display: which icons it draws for the input display's
// entries, and where.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "text/CockpitFont.h"
#include "input/GameInput.h"
#include "app/KeyDisplay.h"
#include "engine/NextSprite.h"
#include "engine/NextTex.h"

namespace {

using kdcs::scn::CSTrKeyDispScene;

// A 512 x 128 texture with no device behind it.
class FakeTex : public INextTex {
public:
    void GetInfo(uint32_t* w, uint32_t* h, gfx::Format* f) override {
        // With 8 columns and 2 rows an icon cell is 64 x 64, the size the batch below reckons
        // with.
        if (w) *w = 512;
        if (h) *h = 128;
        if (f) *f = gfx::Format::A8R8G8B8;
    }
    void SetToStage(int) override {}
    uint32_t Release() override { return 1; }
    gfx::Texture* GetTexture() override { return nullptr; }
    gfx::Texture* GetBaseTexture() override { return nullptr; }
    const char* GetName() override { return "trkey"; }
    void SetTexture(gfx::Texture*) override {}
    bool IsPlaceholder() override { return false; }
    uint32_t AddRef() override { return 2; }
};

// Each drawn icon as {cell, centre x}.
class RecordingBatch : public INextSpriteManager {
public:
    int Init(gfx::Device*, uint32_t) override { return 1; }
    void Begin(bool, bool) override { ++begins; }
    void Draw(INextTex*, const NextSpriteVertex* v, int32_t) override {
        // The first vertex is the icon's top left corner. Its u and v times the grid size give
        // column and row, and rounding absorbs small texel offsets. Adding 32, half an icon, turns
        // the corner into the centre.
        const int col = static_cast<int>(std::lround(v[0].u * 8)), row = static_cast<int>(std::lround(v[0].v * 2));
        icons.push_back({row * 8 + col, static_cast<int>(std::lround(v[0].x + 32))});
        // Only the last icon's row is kept, enough because the display is a single row.
        y = static_cast<int>(std::lround(v[0].y + 32));
    }
    void End() override {}
    void Release() override {}
    std::vector<std::pair<int, int>> icons;
    int begins = 0;
    int y = 0;
};

// The scene looks buttons up through this table; here each slot simply holds the button's own bit
// number.
constexpr int32_t kKeyMap[8] = {InputBits::A, InputBits::B, InputBits::C, InputBits::D,
                                InputBits::Gachi, InputBits::Appeal, InputBits::Throw, InputBits::HeatUp};

std::vector<std::pair<int, int>> Drawn(const std::vector<std::pair<int32_t, int32_t>>& entries, int32_t position,
                                       int* y = nullptr, int* items = nullptr) {
    FakeTex tex;
    RecordingBatch batch;
    CSTrKeyDispScene scene(&batch, &tex);
    // Entries are pairs of direction bits and button bits. The array has room for 32, and longer
    // test lists are cut to that.
    int32_t e[32][2] = {};
    const size_t n = entries.size() < 32 ? entries.size() : 32;
    for (size_t i = 0; i < n; ++i) e[i][0] = entries[i].first, e[i][1] = entries[i].second;
    scene.SetEntries(kKeyMap, e, static_cast<int32_t>(n), position);
    scene.Draw(nullptr);
    if (y) *y = batch.y;
    if (items) *items = scene.GetItemCount();
    return batch.icons;
}

using Icons = std::vector<std::pair<int, int>>;
constexpr int32_t kUp = 1, kDown = 2, kLeft = 4, kRight = 8;
int32_t Bit(int n) { return static_cast<int32_t>(InputBit(n)); }

TEST(KeyDisplay, DirectionsAndButtonOverlays) {
    // Items stand 72 apart from x 136 on. A direction is one icon; a button item is the base cell
    // 8 with an overlay for each button drawn at the same place: 9 for A, 10 for B, 11 for C, 12
    // for D, 13 for GACHI. An entry with both gives the direction first and then the buttons as a
    // separate item.
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> entries;
        Icons icons;
    } cases[] = {
        {"held right, then A, then A+B",
         {{kRight, 0}, {0, Bit(InputBits::A)}, {0, Bit(InputBits::A) | Bit(InputBits::B)}},
         {{3, 136}, {8, 208}, {9, 208}, {8, 280}, {9, 280}, {10, 280}}},
        {"down-right with D is two items", {{kDown | kRight, Bit(InputBits::D)}}, {{7, 136}, {8, 208}, {12, 208}}},
        {"diagonals up", {{kUp | kLeft, 0}, {kUp | kRight, 0}, {kUp, 0}}, {{4, 136}, {5, 208}, {0, 280}}},
        {"Throw shows A and B", {{0, Bit(InputBits::Throw)}}, {{8, 136}, {9, 136}, {10, 136}}},
        {"Heat Up shows A and C", {{0, Bit(InputBits::HeatUp)}}, {{8, 136}, {9, 136}, {11, 136}}},
        {"Appeal is not shown", {{0, Bit(InputBits::Appeal)}}, {}},
        {"GACHI", {{kLeft, Bit(InputBits::Gachi)}}, {{2, 136}, {8, 208}, {13, 208}}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.icons, Drawn(c.entries, 0)) << c.what;
}

TEST(KeyDisplay, ShowsTheLastFifteenItemsOnItsRow) {
    // 16 entries of two items make 32, over the 30 the scene holds, so the oldest entry is lost.
    std::vector<std::pair<int32_t, int32_t>> entries(16, {kDown | kRight, Bit(InputBits::D)});
    int y = 0, items = 0;
    const Icons icons = Drawn(entries, 0, &y, &items);
    EXPECT_EQ(30, items) << "fifteen entries of two items fill the 30";
    int shownItems = 0;
    // Overlays must not be counted as items, so only cell 7, the direction, and cell 8, the base
    // of a button item, are taken.
    for (const auto& icon : icons) shownItems += icon.first == 7 || icon.first == 8;
    EXPECT_EQ(15, shownItems);
    EXPECT_EQ(8, icons.front().first) << "the oldest shown item is a button item (the 16th from the end)";
    // The newest item stands in the fifteenth place, at 136 + 1008 = 1144.
    EXPECT_EQ(136 + 14 * 72, icons.back().second);
    EXPECT_EQ(GetHudBottom() - 48, y);
    // Position 0 puts the row near the bottom of the HUD and position 1 near its top.
    Drawn({{kUp, 0}}, 1, &y);
    EXPECT_EQ(GetHudTop() + 96, y);
    EXPECT_TRUE(Drawn({}, 0).empty());
}

}  // namespace
