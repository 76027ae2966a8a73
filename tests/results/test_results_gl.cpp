// The survival result screen as a headless GL frame read back: the total
// line in the kit's glyphs, the name entry with its letters, underscores
// and seconds left, the place line and the player's face, and the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "text/CockpitFont.h"
#include "app/GameStateWords.h"
#include "records/ModeInfo.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTex.h"
#include "frontend/results/NameEntry.h"
#include "frontend/results/ResultScreens.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/frontend/FrontendTestSupport.h"
#include "tests/frontend/MenuGl.h"
#include "tests/widgets/WidgetHarness.h"
#include "tools/kit/ResultArt.h"

namespace {

using kdcs::menu::ZQResultManagerBase;
using kdcs::result::NameEntryTask;
using wtest::Bit;

constexpr uint32_t kW = 1280, kH = 768;

struct Gl : fetest::MenuGl {
    Gl() : MenuGl({.name = "results", .cockpitFonts = true}) {}
};

// The cockpit fonts as the kit writes them: fonts 2, 6, 7 and 8 with 16
// blank rows on top.
bool BuildKitCockpitFonts(INextTexManager* textures) {
    ReleaseCockpitFonts();
    std::vector<kit::CockpitFontMetrics> metrics;
    std::vector<kit::CockpitGlyphRecord> records;
    std::vector<kit::Bytes> atlases;
    for (int f = 0; f < 9; ++f) {
        const bool tall = f == 2 || f >= 6;
        kit::CockpitFontImage font = kit::MakeCockpitFont(16, tall ? 32 : 16, tall ? 16 : 0);
        metrics.push_back(font.metrics);
        records.push_back(font.record);
        atlases.push_back(std::move(font.texture));
    }
    const kit::Bytes dat = kit::WriteCockpitFontDat(metrics), chars = kit::WriteCockpitCharPack(records),
                     tex = kit::MakeBlob(atlases);
    return GetCockpitFonts().Build(tex.data(), tex.size(), dat.data(), dat.size(), chars.data(), chars.size(),
                                   textures);
}

uint32_t At(const std::vector<uint8_t>& px, int x, int y) {
    return gfxtest::PixelAt(px, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}
int Luma(uint32_t c) { return static_cast<int>(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3; }

// Rows of the box crossing light letters: several changes between dark and
// light along the row.
int TextRows(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, int edges = 4) {
    int rows = 0;
    for (int y = y0; y < y1; ++y) {
        int changes = 0;
        bool was = Luma(At(px, x0, y)) > 170;
        for (int x = x0 + 1; x < x1; ++x) {
            const bool is = Luma(At(px, x, y)) > 170;
            changes += is != was;
            was = is;
        }
        rows += changes >= edges;
    }
    return rows;
}

// The box of light pixels in the band: {x0, y0, x1, y1}, x0 = -1 for none.
std::array<int, 4> LightBox(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) {
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Luma(At(px, x, y)) > 170) {
                if (box[0] < 0) box = {x, y, x, y};
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
    return box;
}

TEST(ResultScreensGl, TheSurvivalTotalLineTheNameEntryAndThePlaceLineInTheKitsGlyphs) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    wtest::Harness harness(&gl.graphic);
    ASSERT_TRUE(BuildKitCockpitFonts(gl.graphic.TexManager()));
    GameStateMode() = GameMode::Survival;
    GameStateSelections()[0] = SideSelection{0, 0, 3, 0, 0};
    kdcs::GetKDCSInfo().playerSide = 0;
    kdcs::sr::GetSrInfo().Reset();
    kdcs::sr::GetSrInfo().rankings.ResetTable(-1);
    kdcs::sr::GetSrInfo().record.wins[0] = 12;  // one row, a total of 12: first place

    auto* screen = new kdcs::menu::ZQSurvResultManagerTask(harness.Manager(), &harness.head, 1);
    screen->SetGraphic(&gl.graphic);
    screen->SetSpriteManager(gl.batch);
    const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeResultLayout());
    screen->HoldLayout(pack.data(), pack.size());
    ASSERT_TRUE(screen->Initialise());
    for (int f = 0; f < 2000 && screen->GetPhase() < ZQResultManagerBase::kEntry; ++f) harness.Frame();
    ASSERT_EQ(ZQResultManagerBase::kEntry, screen->GetPhase());
    // "A", then "B" one step down; the candidate blinks, so it is moved on
    // to "C" and shot within its shown frames.
    for (uint32_t held : {Bit(6), 0u, Bit(1), 0u, Bit(6), 0u, Bit(1), 0u}) harness.Frame(held);
    for (int f = 0; f < 30; ++f) harness.Frame();
    ASSERT_EQ(2, screen->NameEntry()->Length());
    ASSERT_EQ('C', screen->NameEntry()->Candidate());
    ASSERT_LT(screen->NameEntry()->BlinkCounter(), NameEntryTask::kShownBlink);
    const std::vector<uint8_t> px = gl.Frame(harness.head, "results_survival_entry.png");

    // The total line centred on y 170: "TOTAL  12 WINS".
    EXPECT_GE(TextRows(px, 380, 145, 900, 190), 20) << "the total line";
    const auto total = LightBox(px, 300, 145, 980, 190);
    ASSERT_GE(total[0], 0);
    EXPECT_NEAR(640, (total[0] + total[2]) / 2, 24) << "centred across";
    // The letters A, B and the candidate C from x 600 at scale 2 (the tall
    // font's blank rows above them), and the seconds left 32 x 6 further
    // right; the place line "1st" from x 470.
    EXPECT_GE(TextRows(px, 596, 190, 700, 226), 12) << "the typed letters and the candidate";
    EXPECT_GE(TextRows(px, 786, 190, 860, 226, 2), 10) << "the seconds left";
    EXPECT_GE(TextRows(px, 466, 190, 566, 226, 4), 12) << "the place line";
    EXPECT_LT(LightBox(px, 460, 190, 580, 226)[0], 500) << "the place starts at its item";
    // The underscores under the four positions.
    int underscores = 0;
    for (int p = 0; p < 4; ++p) {
        const auto bar = LightBox(px, 586 + 32 * p, 226, 586 + 32 * p + 28, 242);
        underscores += bar[0] >= 0 && bar[2] - bar[0] >= 12;
    }
    EXPECT_EQ(4, underscores);
    // The row of character 0: its face (the bust on a red ground) beside
    // the count "x12" on the plate.
    const uint32_t face = At(px, 100, 300);
    EXPECT_GT(static_cast<int>((face >> 16) & 255), static_cast<int>(face & 255) + 40) << "the face's red ground";
    EXPECT_GE(TextRows(px, 180, 280, 320, 320), 10) << "the row's count";
    // The player's face beside the place line.
    const uint32_t own = At(px, 360, 220);
    EXPECT_GT(static_cast<int>((own >> 8) & 255), 60) << "character 3's face (a brown ground) at item 71";
}

}  // namespace
