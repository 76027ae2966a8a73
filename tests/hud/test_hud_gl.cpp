// Headless GL frames of the battle HUD read back: both life bars with the
// trail and the danger frame, the timer's digits, the win marks and the
// magic bars, each checked at pixels against the kit's art.
#include <gtest/gtest.h>

#include "battle/ComboCounter.h"
#include "engine/NextFile.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/hud/HudTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/ArchiveWriter.h"
#include "tools/kit/ComboArt.h"

namespace {

using hudtest::kW;

struct Rgb {
    int r, g, b;
};
Rgb At(const std::vector<uint8_t>& px, int x, int y) {
    const uint32_t c = gfxtest::PixelAt(px, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}
std::string Show(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Every texel of the cell whose 3 x 3 neighbourhood is opaque and of one
// colour must show unchanged where the sprite puts it (centre cx, cy,
// scale 1, white vertex colour). Answers how many texels were compared.
// Columns from lastColumn on are left out (where a later sprite lies over it).
int ExpectCellDrawn(const std::vector<uint8_t>& px, const kit::Picture& art, const NextSpriteRect& cell, int cx, int cy,
                    const std::string& what, int lastColumn = 1 << 30, int fewest = 20) {
    int compared = 0, wrong = 0;
    for (int y = 1; y < cell.height - 1; ++y)
        for (int x = 1; x < cell.width - 1 && x < lastColumn; ++x) {
            const uint32_t t = art.At(static_cast<uint32_t>(cell.x + x), static_cast<uint32_t>(cell.y + y));
            bool flat = (t >> 24) == 0xFF;
            for (int dy = -1; dy <= 1 && flat; ++dy)
                for (int dx = -1; dx <= 1 && flat; ++dx)
                    flat = art.At(static_cast<uint32_t>(cell.x + x + dx), static_cast<uint32_t>(cell.y + y + dy)) == t;
            if (!flat) continue;
            ++compared;
            const Rgb got = At(px, cx - cell.width / 2 + x, cy - cell.height / 2 + y);
            const Rgb want{static_cast<int>((t >> 16) & 0xFF), static_cast<int>((t >> 8) & 0xFF),
                           static_cast<int>(t & 0xFF)};
            if (std::abs(got.r - want.r) > 8 || std::abs(got.g - want.g) > 8 || std::abs(got.b - want.b) > 8) ++wrong;
        }
    EXPECT_GE(compared, fewest) << what << ": the cell has solid texels to compare";
    EXPECT_EQ(0, wrong) << what << ": texels that differ of " << compared;
    return compared;
}

class HudGl : public ::testing::Test {
protected:
    void SetUp() override {
        rig = std::make_unique<hudtest::Rig>(true, 4, 7);
        if (!rig->ok) GTEST_SKIP() << "no headless GL device";
    }
    std::unique_ptr<hudtest::Rig> rig;
};

TEST_F(HudGl, LifeBarsTrailAndDangerFrame) {
    BattleState& b = GetBattleState();
    b.timer = 100;
    rig->Run();
    std::vector<uint8_t> px = rig->Draw("hud_full.png");
    const int barY = 64 + 5;
    // Both bars full: the fifth band (0xFF80FFFF) over the white stripes.
    for (int x : {200, 540, 740, 1100}) {  // the timer's panel lies between 566 and 714
        const Rgb c = At(px, x, barY);
        EXPECT_LT(c.r, 150) << "full life at x " << x << Show(c);
        EXPECT_GT(c.g, 180) << "full life at x " << x << Show(c);
        EXPECT_GT(c.b, 180) << "full life at x " << x << Show(c);
    }

    // Side 1 drops to 60 %, side 0 to 15 %.
    rig->fighter[1].life = 600;
    rig->fighter[0].life = 150;
    rig->Run();
    px = rig->Draw("hud_trail_danger.png");
    const Rgb kept = At(px, 760, barY);  // inside the 60 % that stays (716..980)
    EXPECT_GT(kept.g, 180) << "light green band" << Show(kept);
    EXPECT_LT(kept.b, 160) << "light green band" << Show(kept);
    for (int x : {1000, 1050, 1100}) {  // the lost 40 % (980..1156, the portrait over its end): full tint
        const Rgb c = At(px, x, barY);
        EXPECT_GT(c.r, 230) << "trail at x " << x << Show(c);
        EXPECT_LT(c.g, 60) << "trail at x " << x << Show(c);
        EXPECT_LT(c.b, 60) << "trail at x " << x << Show(c);
    }
    const Rgb low = At(px, 540, barY);  // 15 % keeps its right end at 564
    EXPECT_GT(low.r, 200) << "orange danger band" << Show(low);
    EXPECT_LT(low.b, 40) << "orange danger band" << Show(low);
    // The frames: side 0 red danger art, side 1 its normal silver one.
    const Rgb danger = At(px, 300, 8 + 46);
    EXPECT_GT(danger.r, 230) << Show(danger);
    EXPECT_LT(danger.g, 60) << Show(danger);
    const Rgb normal = At(px, 688 + 591 - 300, 8 + 45);
    EXPECT_GT(normal.b, 190) << Show(normal);
    EXPECT_GT(normal.g, 180) << Show(normal);

    // 200 frames on, the trail has reached the bar.
    rig->Run(205);
    px = rig->Draw("hud_trail_gone.png");
    const Rgb after = At(px, 1100, barY);
    EXPECT_LT(after.r, 80) << "only the bar back is left" << Show(after);
}

TEST_F(HudGl, TimerDigitsAndSign) {
    const kit::Picture digits = kit::HudGaugePicture(kit::hud::kTimerDigits);
    auto cell = [](int d) { return NextSpriteRect{32 * (d % 6), 48 * (d / 6), 32, 48}; };
    BattleState& b = GetBattleState();
    struct Case {
        int32_t timer;
        int tens, ones;  // tens -1: a single digit at the centre
    } cases[] = {{100, 9, 9}, {10, -1, 9}, {0, -1, 0}};
    for (const Case& c : cases) {
        b.timer = c.timer;
        rig->Run();
        const std::vector<uint8_t> px = rig->Draw("hud_timer_" + std::to_string(c.timer) + ".png");
        const std::string what = "timer " + std::to_string(c.timer);
        if (c.tens >= 0) {
            // The ones digit lies over the tens' last four columns.
            ExpectCellDrawn(px, digits, cell(c.tens), 640 - 14, 64 + 16, what + " tens", 28);
            ExpectCellDrawn(px, digits, cell(c.ones), 640 + 14, 64 + 16, what + " ones");
        } else {
            ExpectCellDrawn(px, digits, cell(c.ones), 640, 64 + 16, what + " single digit");
        }
    }
    b.timerSpeed = BattleState::kTimerSpeedOff;
    rig->Run();
    const std::vector<uint8_t> px = rig->Draw("hud_timer_off.png");
    ExpectCellDrawn(px, digits, {128, 48, 64, 48}, 640, 64 + 10, "no-timer sign", 1 << 30, 10);
}

TEST_F(HudGl, WinMarksAndMagicBars) {
    BattleState& b = GetBattleState();
    b.roundsSetting = 2;  // three wins needed
    b.timer = 50;
    rig->fighter[0].magic = 2999;
    rig->fighter[1].magic = 3000;
    // Side 0 wins two rounds with life left, side 1 one on the timer's last tick.
    b.resultShown = 1;
    rig->fighter[0].life = 700;
    b.roundWins[0] = 1;
    rig->Run();
    b.roundWins[0] = 2;
    rig->Run();
    b.timer = 0;
    b.roundWins[1] = 1;
    rig->Run();
    b.resultShown = 0;
    rig->Run(200);  // past the lights, the plays and into the marks' rest
    const std::vector<uint8_t> px = rig->Draw("hud_marks_magic.png");
    const kit::Picture marks = kit::HudGaugePicture(kit::hud::kWinMarks);
    auto face = [&](int kind) {
        const uint32_t c = kit::hud::WinMarkColor(kind);
        return Rgb{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
    };
    struct Mark {
        int x;
        int kind;  // -1: the empty cell
    } expected[] = {{640 - 140, 1}, {640 - 180, 1}, {640 - 220, -1}, {640 + 140, 3}, {640 + 180, -1}};
    for (const Mark& m : expected) {
        const Rgb got = At(px, m.x - 18, 64 + 50);
        const std::string what = "mark at x " + std::to_string(m.x) + Show(got);
        if (m.kind < 0) {
            EXPECT_LT(got.r + got.g + got.b, 3 * 110) << what << ": empty";
            continue;
        }
        const Rgb want = face(m.kind);
        EXPECT_NEAR(want.r, got.r, 12) << what;
        EXPECT_NEAR(want.g, got.g, 12) << what;
        EXPECT_NEAR(want.b, got.b, 12) << what;
    }
    // The next mark, 40 to the right, lies over its last 16 columns.
    ExpectCellDrawn(px, marks, {0, 168, 56, 56}, 640 + 140, 64 + 50, "time-over mark", 40);

    // Magic: 2999 is level 2 with the bar 99.9 % full; 3000 level 3, empty.
    const int magicY = 704 + 27;
    const Rgb full = At(px, 200, magicY);
    EXPECT_GT(full.r, 200) << "level 2 yellow" << Show(full);
    EXPECT_GT(full.g, 160) << "level 2 yellow" << Show(full);
    EXPECT_LT(full.b, 170) << "level 2 yellow" << Show(full);
    const Rgb empty = At(px, 1000, magicY);
    EXPECT_LT(empty.r + empty.g + empty.b, 3 * 80) << "an empty bar shows its back" << Show(empty);
    EXPECT_EQ(2, rig->gauge->GetMP(0).lastLevel);
    EXPECT_EQ(3, rig->gauge->GetMP(1).lastLevel);
}

// The combo count joins the HUD: a twelve-hit combo of side 0 over its
// gauges, the kit's digits "1" and "2" where the display holds them.
TEST_F(HudGl, ComboCountOverTheGauges) {
    kdtest::TempDir dir{"hudcombo"};
    kit::ArchiveWriter writer{1};
    writer.Add("data/common/combocount.dds", kit::ComboArtDds());
    ASSERT_TRUE(writer.Write(dir.Path()));
    kit::LoaderTable table(writer);
    const std::string cwd = plat::CurrentDirectory();
    plat::SetCurrentDirectory(dir.Path());
    NextFile::SetArchiveTable(table.Get());
    NextFile::Start(8);
    NextFile::OpenArchives();
    plat::SetCurrentDirectory(cwd);
    CComboCounter::LoadTexture(rig->graphic.TexManager(), rig->batch);
    NextFile::Shutdown();
    NextFile::SetArchiveTable(nullptr);
    ASSERT_NE(nullptr, CComboCounter::GetTexture());

    GetBattleState().timer = 60;
    CComboCounter* combo = CComboCounter::Create(0, rig->tasks, &rig->head, 21u * 10000u);
    ASSERT_NE(nullptr, combo);
    for (int i = 0; i < 12; ++i) combo->AddHit(0, 10);
    rig->Run(20);  // past the slide-in
    const std::vector<uint8_t> px = rig->Draw("hud_combo.png");
    const kit::ComboArtImage art = kit::ComboArt();
    // Every opaque texel of a digit's cell, where the display centres it.
    auto expectDigit = [&](int digit, int cx, int cy) {
        const kit::ComboArtCell cell = kit::ComboCell(digit);
        int ink = 0, wrong = 0;
        for (uint32_t y = 2; y + 2 < cell.height; ++y)
            for (uint32_t x = 2; x + 2 < cell.width; ++x) {
                const uint32_t t = art.At(cell.x + x, cell.y + y);
                if ((t >> 24) != 0xFF) continue;
                ++ink;
                const Rgb got = At(px, cx - static_cast<int>(cell.width) / 2 + static_cast<int>(x),
                                   cy - static_cast<int>(cell.height) / 2 + static_cast<int>(y));
                if (got.r + got.g + got.b < 3 * 40) ++wrong;
            }
        EXPECT_GT(ink, 50) << "digit " << digit;
        EXPECT_LT(wrong, ink / 10) << "digit " << digit << ": dark where its ink belongs";
    };
    expectDigit(2, 305, 270);
    expectDigit(1, 305 - 54, 270);
    EXPECT_LT(At(px, 305 - 2 * 54, 270).r + At(px, 305 - 2 * 54, 270).g, 40) << "no hundreds digit";
    const Rgb bar = At(px, 200, 64 + 5);
    EXPECT_GT(bar.g, 180) << "the life bar still shows" << Show(bar);
    CComboCounter::FreeTexture();
}

}  // namespace
