// The option screens as headless GL frames read back, every label in the
// kit's glyphs: the sound group (its window, the value arrows beside the
// BGM volume, the labels), both key-configuration columns with their button
// icons, and the six ranking pages from a seeded save file (title and line
// colours).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "text/CockpitFont.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "records/RankingInfo.h"
#include "records/SaveImage.h"
#include "battle/ButtonIcons.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTex.h"
#include "frontend/options/KeyConfig.h"
#include "frontend/options/RankingView.h"
#include "frontend/widgets/KeyCaps.h"
#include "frontend/widgets/ItemArrow.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/frontend/FrontendTestSupport.h"
#include "tests/frontend/MenuGl.h"
#include "tests/options/OptionTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/mkbattle/BattleArt.h"

namespace {

using namespace kdcs::menu;

constexpr uint32_t kW = 1280, kH = 768;
constexpr uint32_t kClear = 0xFF4060A0u;

// The menu device with the kit's button icons.
struct Gl : fetest::MenuGl {
    Gl() : MenuGl({.name = "options", .clear = kClear, .cockpitFonts = true}) {
        if (!ok) return;
        const kit::Bytes icons = kit::ButtonIconsDds();
        SetButtonIconTexture(graphic.TexManager()->LoadFromMemory(icons.data(), icons.size(), "button.dds", false));
    }
    ~Gl() { FreeButtonIcons(); }
};

uint32_t At(const std::vector<uint8_t>& px, int x, int y) {
    return gfxtest::PixelAt(px, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}
int R(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int G(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int B(uint32_t c) { return static_cast<int>(c & 0xFF); }
int Luma(uint32_t c) { return (R(c) + G(c) + B(c)) / 3; }

int Count(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& test) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min<int>(y1, kH); ++y)
        for (int x = std::max(0, x0); x < std::min<int>(x1, kW); ++x) n += test(At(px, x, y)) ? 1 : 0;
    return n;
}
// Rows of the band that cross letters: many changes between dark and light.
int TextRows(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& ink,
             int edges = 6) {
    int rows = 0;
    for (int y = y0; y < y1; ++y) {
        int changes = 0;
        bool was = ink(At(px, x0, y));
        for (int x = x0 + 1; x < x1; ++x) {
            const bool is = ink(At(px, x, y));
            changes += is != was;
            was = is;
        }
        rows += changes >= edges;
    }
    return rows;
}

TEST(OptionScreensGl, TheSoundGroupShowsItsWindowLabelsValuesAndArrows) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    otest::Screen s(&gl.graphic);
    s.screen->SetSpriteManager(gl.batch);
    for (int i = 0; i < s.screen->ItemCount(); ++i) s.screen->Item(i)->Sprite().SetManager(gl.batch);
    s.Open();
    s.Enter(otest::kRowSound);
    ASSERT_EQ(4, s.Group());
    for (int i = 0; i < 20; ++i) gl.Draw(s.harness.head), s.harness.Frame();
    const std::vector<uint8_t> px = gl.Frame(s.harness.head, "options_sound.png");
    // The backdrop darkens what lies outside the window.
    const uint32_t outside = At(px, 40, 700);
    EXPECT_LT(Luma(outside), Luma(kClear) / 2) << std::hex << outside;
    // The content rectangle 800 x 420 at (640, 370): the window's ground
    // fills it, its frame lies just outside.
    const uint32_t ground = At(px, 640, 590 - 30);
    EXPECT_GT(R(ground), B(ground) + 20) << "the window's warm ground " << std::hex << ground;
    // The labels: dark letters in each row band left of the middle.
    auto dark = [](uint32_t c) { return Luma(c) < 110; };
    for (int row = 0; row < 10; ++row) {
        const int y = static_cast<int>(kit::kOptionSoundFirstY) + row * 40;
        // The cursor's row has the light pulse; refused rows are lighter.
        if (row == 0 || row == 4 || row == 6 || row == 7) continue;
        EXPECT_GE(TextRows(px, 290, y - 12, 600, y + 12, dark), 4) << "label of row " << row;
    }
    // The BGM volume's value "75" right-aligned at 980 with the two arrows
    // around it.
    const int y0 = static_cast<int>(kit::kOptionSoundFirstY);
    auto* value = dynamic_cast<OptionMenuItemTask*>(s.screen->Item(72));
    ASSERT_NE(nullptr, value);
    kdcs::scn::ZQItemArrow* arrows = value->Arrows();
    ASSERT_NE(nullptr, arrows);
    EXPECT_TRUE(arrows->IsShown());
    EXPECT_EQ(3, arrows->mask);
    EXPECT_EQ(static_cast<int>(kit::kOptionValueX) - value->ValueWidth() / 2, arrows->x);
    EXPECT_GT(value->ValueWidth(), 10);
    const int left = arrows->x - arrows->spread / 2, right = arrows->x + arrows->spread / 2;
    auto arrowInk = [](uint32_t c) { return Luma(c) > 150; };
    EXPECT_GT(Count(px, left - 30, y0 - 20, left + 6, y0 + 20, arrowInk), 20) << "left arrow";
    EXPECT_GT(Count(px, right - 6, y0 - 20, right + 30, y0 + 20, arrowInk), 20) << "right arrow";
    // The row below shows its value in dark letters without arrows.
    EXPECT_GE(TextRows(px, 900, y0 + 40 - 12, 990, y0 + 40 + 12, dark, 3), 4) << "voice volume value";
}

// The first and last rows of [x0, x1) x [y0, y1) with a pixel brighter than
// the threshold; {0, -1} when there is none.
std::pair<int, int> InkRows(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, int threshold) {
    std::pair<int, int> rows{0, -1};
    for (int y = y0; y < y1; ++y)
        if (Count(px, x0, y, x1, y + 1, [threshold](uint32_t c) { return Luma(c) > threshold; }) > 0) {
            if (rows.second < rows.first) rows.first = y;
            rows.second = y;
        }
    return rows;
}

// Both columns in a language's texts, drawn and read back.
void ShowKeyColumns(Gl& gl, size_t language) {
    wtest::Harness harness(&gl.graphic);
    ASSERT_TRUE(otest::BuildKitCockpitFonts(gl.graphic.TexManager()));
    otest::LoadNarrowTable(language);
    GetGameOptions().SetDefaults();
    GetGameState().mode = 0;
    auto* left = kdcs::pause::CKeyConfig::Create(harness.Manager(), &harness.head, 10, 0);
    auto* right = kdcs::pause::CKeyConfig::Create(harness.Manager(), &harness.head, 10, 1);
    left->Open(0);
    right->Open(kdcs::pause::kNoDevice);
    for (int i = 0; i < 30; ++i) gl.Draw(harness.head), harness.Frame();
    ASSERT_EQ(1, left->GetPhase());
    ASSERT_TRUE(left->IconsShown());
    const std::vector<uint8_t> px = gl.Frame(harness.head, language == 1 ? "options_keys.png" : "options_keys_ger.png");
    const int step = left->LineStep();
    ASSERT_GT(step, 0);
    // The key names of rows 3 to 10 in the label column, light grey in the
    // first column and darker (refused) in the second, on the black ground.
    for (auto* column : {left, right}) {
        const int x = column->ListX();
        const int threshold = column == left ? 100 : 60;
        auto ink = [threshold](uint32_t c) { return Luma(c) > threshold; };
        for (int row = 3; row <= 10; ++row) {
            const int y = column->ListY() + row * step;
            EXPECT_GE(TextRows(px, x, y - step / 2, x + 200, y + step / 2, ink, 2), 6)
                << "player " << column->Player() << " row " << row;
        }
    }
    // The preset's value, in a font of its own, on its row's line: its
    // letters' middle where the label's is, clear of the next row.
    {
        const int y = left->ListY() + 2 * step, x = left->ListX(), v = x + left->ValueOffset();
        const auto label = InkRows(px, x, y, x + 160, y + step, 60);
        const auto value = InkRows(px, v - 90, y, v + 70, y + step, 60);
        ASSERT_GT(label.second, label.first);
        ASSERT_GT(value.second, value.first);
        EXPECT_NEAR(label.first + label.second, value.first + value.second, 3) << "the preset's value on its row";
    }
    // The first column's icons (bright on the cursor row, grey elsewhere)
    // stand between the labels and the key names: room for the widest cap
    // right of every key row's label and left of the widest key name.
    CockpitFont* font = left->ItemFont();
    ASSERT_NE(nullptr, font);
    int labels = 0, names = 0;
    for (int row = 3; row <= 10; ++row)
        labels = std::max(labels, font->MeasureText(GetAsciiMessage(left->Items()[row].label), left->LabelScale(row)));
    for (int bit = 4; bit < 16; ++bit)
        names = std::max(names, font->MeasureText(GetAsciiMessage(kdcs::pause::CKeyConfig::KeyTextMessage(bit)),
                                                  kdcs::pause::kListScale));
    for (int row = 3; row <= 10; ++row) EXPECT_GE(left->LabelScale(row), 1.0f) << "row " << row;
    ASSERT_GT(labels, 40);
    ASSERT_GT(names, 40);
    for (int k = 0; k < 8; ++k) {
        const CNextSprite& icon = left->Icon(k);
        ASSERT_TRUE(icon.IsEnabled()) << k;
        float x = 0, y = 0;
        icon.GetPosition(&x, &y);
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        // The cell's light frame and number on the dark ground.
        EXPECT_GT(Count(px, ix - 12, iy - 12, ix + 12, iy + 12, [](uint32_t c) { return Luma(c) > 60; }), 30)
            << "icon " << k;
        const int half = static_cast<int>(static_cast<float>(kdcs::scn::kWideCapCell) * icon.GetScaleX() / 2.0f);
        EXPECT_GT(ix - half, left->ListX() + labels) << "right of the labels";
        EXPECT_LT(ix + half, left->ListX() + left->ValueOffset() - names / 2) << "left of the widest key name";
    }
    // The column without a device is grey all through.
    EXPECT_FALSE(right->ItemEnabled(3));
    harness.Frame();
}

TEST(OptionScreensGl, BothKeyColumnsShowTheirKeysAndButtonIcons) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    // In English, and in German, whose long labels ("PROVOKATION") and key
    // names must leave the caps their room.
    for (size_t language : {size_t{1}, size_t{2}}) {
        SCOPED_TRACE(language);
        ShowKeyColumns(gl, language);
    }
    otest::LoadNarrowTable();
}

void SeedSaveFile(const std::string& path) {
    RankingBlock& block = GetRankingData();
    block.Zero();
    std::memcpy(block.scoreTable, kDefaultScoreRows, sizeof block.scoreTable);
    std::memcpy(block.streakTable, kDefaultStreakRows, sizeof block.streakTable);
    for (int c = 0; c < kLogCharacters; ++c) {
        block.log[c][0] = c * 3;
        for (int k = 0; k < 14; ++k) block.log[c][1 + k] = 4, block.log[c][15 + k] = (c + k) % 5;
    }
    kdcs::sr::GetSrInfo().rankings.ResetTable(-1);
    kdcs::ta::GetTAInfo().records.ResetEntry(-1);
    ASSERT_EQ(1, WriteSaveFile(path));
    block.Zero();
    ASSERT_EQ(1, ReadSaveFile(path));
}

TEST(OptionScreensGl, TheSixRankingPagesFromASeededSaveFile) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    kdtest::TempDir dir("options_rankings");
    SeedSaveFile(dir.File("save.dat"));
    GameState& game = GetGameState();
    RankingBlock& block = GetRankingData();
    game.ranking.Link(block.scoreTable, block.streakTable);
    game.characterLog.Link(block.log);
    ASSERT_GT(block.log[4][0], 0) << "the log came back from the file";
    wtest::Harness harness(&gl.graphic);
    ASSERT_TRUE(otest::BuildKitCockpitFonts(gl.graphic.TexManager()));
    otest::LoadNarrowTable();
    OptionRankingTask* view = OptionRankingTask::Create(harness.Manager(), &harness.head, 10, 100);
    ASSERT_NE(nullptr, view);
    view->Open();
    for (int page = 0; page < kRankingPages; ++page) {
        for (int i = 0; i < 40 && view->GetState() != 3; ++i) gl.Draw(harness.head), harness.Frame();
        for (int i = 0; i < 4; ++i) gl.Draw(harness.head), harness.Frame();
        ASSERT_EQ(page, view->Page());
        const std::vector<uint8_t> px = gl.Frame(harness.head, "options_ranking_" + std::to_string(page) + ".png");
        // The window's title band above the page, and the page-turn arrows
        // beside the title.
        const int top = 384 - view->WindowHeight() / 2;
        const int band = Count(px, 440, top - 130, 840, top - 20,
                               [](uint32_t c) { return R(c) > 130 && G(c) > 100 && B(c) < 90; });
        EXPECT_GT(band, 2000) << "title band of page " << page;
        EXPECT_TRUE(view->Arrow(2).IsEnabled() && view->Arrow(3).IsEnabled());
        // The first line yellow (red and green, little blue); the last lines
        // of the table whiter.
        const int firstY = page == 5 ? 170 : OptionRankingTask::kTop;
        const int lineX0 = 640 - view->WindowWidth() / 2, lineX1 = 640 + view->WindowWidth() / 2;
        const int yellow = Count(px, lineX0, firstY, lineX1, firstY + view->LineStep(),
                                 [](uint32_t c) { return R(c) > 200 && G(c) > 200 && B(c) < 90; });
        EXPECT_GT(yellow, 30) << "yellow first line, page " << page;
        harness.Frame(otest::Bit(otest::kRight));
        harness.Frame();
    }
    EXPECT_EQ(0, view->Page()) << "round to the first page";
    game.ranking.Link(nullptr, nullptr);
    game.characterLog.Link(nullptr);
}

}  // namespace
