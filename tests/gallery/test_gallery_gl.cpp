// The gallery, the story roll and the comic task drawn on a headless GL
// device and read back: the grid with its percentage, a picture viewed at
// its own size, the story roll's heading, role and names, and a comic
// pack's head and body with sub-tracks in their draw order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/CockpitFont.h"
#include "input/GameInput.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "tools/kit/MenuLayoutWriter.h"
#include "engine/NextGraphic.h"
#include "engine/NextPrimitive.h"
#include "engine/NextShader.h"
#include "engine/NextSprite.h"
#include "engine/NextTask.h"
#include "engine/NextTex.h"
#include "text/BitmapFont.h"
#include "frontend/gallery/EndingRoll.h"
#include "frontend/gallery/Gallery.h"
#include "frontend/gallery/KomaAnime.h"
#include "platform/os.h"
#include "tests/engine/test_gfx_util.h"
#include "tests/frontend/MenuGl.h"
#include "tools/kit/BlobWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/GalleryArt.h"
#include "tools/kit/KomaPackWriter.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/MessageWriter.h"

namespace {

using namespace kdcs::menu;

constexpr uint32_t kW = fetest::MenuGl::kW;
using Gl = fetest::MenuGl;

uint32_t At(const std::vector<uint8_t>& px, int x, int y) {
    return gfxtest::PixelAt(px, kW, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8) {
        if (std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255)) > tolerance) return false;
    }
    return true;
}
int Lit(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, int threshold) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = At(px, x, y);
            const uint32_t t = static_cast<uint32_t>(threshold);
            if (((c >> 16) & 255) > t && ((c >> 8) & 255) > t && (c & 255) > t) ++n;
        }
    return n;
}

void BuildCockpitFonts(Gl& gl) {
    std::vector<kit::CockpitFontMetrics> metrics;
    std::vector<kit::CockpitGlyphRecord> records;
    std::vector<kit::Bytes> atlases;
    for (int f = 0; f < 9; ++f) {
        kit::CockpitFontImage font = kit::MakeCockpitFont(16, 16, 0);
        metrics.push_back(font.metrics), records.push_back(font.record), atlases.push_back(std::move(font.texture));
    }
    const kit::Bytes dat = kit::WriteCockpitFontDat(metrics), chars = kit::WriteCockpitCharPack(records),
                     tex = kit::MakeBlob(atlases);
    ASSERT_TRUE(GetCockpitFonts().Build(tex.data(), tex.size(), dat.data(), dat.size(), chars.data(), chars.size(),
                                        gl.graphic.TexManager()));
    SetCockpitSpriteManager(gl.batch);
}

TEST(GalleryGl, TheGridShowsThumbnailsAndTheShare) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    CNextSceneManager head;
    CNextTaskManager* tasks = CNextTaskManager::Create(&head, "gallery");
    BuildCockpitFonts(gl);
    std::vector<std::string> narrow(130, "");
    narrow[125] = "PICTURES", narrow[126] = "MOVIE & STAFF ROLLS", narrow[127] = "LEAVE";
    const kit::Bytes ascii = kit::WriteMessageTable(narrow);
    kdcs::GetAsciiMessageData().SetMessageFile(ascii.data(), ascii.size());
    kdcs::GetAsciiMessageData().Relocate();
    GetUnlockRecord().UnlockGallery();
    auto* gallery = static_cast<GalleryManagerTask*>(GalleryManagerTask::Make(tasks, &head, 100));
    gallery->SetGraphic(&gl.graphic);
    gallery->SetSpriteManager(gl.batch);
    const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeGalleryLayout());
    gallery->HoldLayout(pack.data(), pack.size());
    ASSERT_TRUE(gallery->Initialise());
    for (int i = 0; i < 60; ++i) tasks->Run();
    ASSERT_EQ(2, gallery->GetState());
    const std::vector<uint8_t> px = gl.Frame(head, "gallery_grid.png");
    // Row 0's thumbnail at the grid's first place, row 7 one line down and
    // one column right: each shows its own picture (most points of a grid
    // over it match the thumbnail's pixels; DXT1 blurs the sharpest
    // edges), and a picture is no flat card: its points' brightness spans
    // a wide range.
    for (int row : {0, 7}) {
        const kit::Picture thumb = kit::GalleryThumbnailPicture(row);
        const int x0 = 340 + 185 * (row % 6), y0 = 202 + 121 * (row / 6);
        int matching = 0, points = 0, darkest = 255, brightest = 0;
        for (uint32_t ty = 8; ty < 96; ty += 10)
            for (uint32_t tx = 8; tx < 160; tx += 12) {
                const uint32_t c = thumb.At(tx, ty);
                ++points;
                matching += Near(c, At(px, x0 + static_cast<int>(tx), y0 + static_cast<int>(ty)), 24);
                const int luma = static_cast<int>(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3;
                darkest = std::min(darkest, luma), brightest = std::max(brightest, luma);
            }
        EXPECT_GE(matching, points * 8 / 10) << "row " << row << "'s thumbnail";
        EXPECT_GE(brightest - darkest, 60) << "row " << row << " is a picture";
    }
    EXPECT_GT(Lit(px, 1040, 575, 1105, 600, 200), 10) << "the share";
    EXPECT_GT(Lit(px, 160, 295, 280, 325, 200), 20) << "the first category's label";
    // The cursor's square lies over the items below it and under its bar:
    // by its bright lower left corner the frame is whiter than without it,
    // as the square's alpha makes it, and past its clear right end the same.
    auto* cursor = dynamic_cast<GalleryCursorTask*>(gallery->Item(2));
    ASSERT_NE(nullptr, cursor);
    const NextScreenVertex* v = cursor->Square().Vertices();
    ASSERT_TRUE(cursor->Square().IsEnabled());
    const int cx = static_cast<int>(v[2].x) + 4, cy = static_cast<int>(v[2].y) - 3;
    const int rx = static_cast<int>(v[3].x) + 20;
    const_cast<CMenuSpriteSquare&>(cursor->Square()).SetEnabled(false);
    const std::vector<uint8_t> bare = gl.Frame(head, "gallery_grid_bare.png");
    const float alpha = static_cast<float>(v[2].color >> 24) / 255.0f;
    ASSERT_GT(alpha, 0.45f);
    for (int s = 0; s < 24; s += 8) {
        const int with = static_cast<int>((At(px, cx, cy) >> s) & 255);
        const int without = static_cast<int>((At(bare, cx, cy) >> s) & 255);
        // Half the blend at the least: the bar's soft edge dims it a little,
        // the batch drawn over it (a faint glow) much more.
        EXPECT_GE(with, without + static_cast<int>(static_cast<float>(255 - without) * alpha * 0.5f))
            << "channel " << s / 8 << ": " << with << " against " << without << " without the square";
    }
    EXPECT_EQ(At(px, rx, cy), At(bare, rx, cy)) << "past the square";
    SetCockpitSpriteManager(nullptr);
    ReleaseCockpitFonts();
    kdcs::ReleaseMessageTables();
    tasks->Release();
    GetUnlockRecord().Reset();
}

// The story roll half-way through its names, over a picture: a heading,
// roles on the left and names on the right, in their colours.
TEST(GalleryGl, TheStoryRollShowsHeadingsRolesAndNames) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    CNextSceneManager head;
    CNextTaskManager* tasks = CNextTaskManager::Create(&head, "roll");
    BuildCockpitFonts(gl);
    std::vector<std::string> narrow(400);
    narrow[357] = "DIRECTOR", narrow[358] = "Director", narrow[359] = "PROGRAMMING", narrow[360] = "Battle System";
    const kit::Bytes ascii = kit::WriteMessageTable(narrow);
    kdcs::GetAsciiMessageData().SetMessageFile(ascii.data(), ascii.size());
    kdcs::GetAsciiMessageData().Relocate();
    std::vector<StaffRollEntry> table(12, StaffRollEntry{-1, -1, -1, -1, -1, 0, 0});
    table[0].heading = 357;
    table[1] = {-1, 358, 0, -1, -1, 0, 0};
    table[2].heading = 359;
    table[3] = {-1, 360, 1, -1, 400, 0, 0};
    table[4] = {-1, -1, 2, -1, -1, 0, 0};
    std::vector<std::u16string> names;
    for (int n = 0; n < kit::kStaffNameTexts; ++n) names.push_back(kit::Utf8ToUtf16(kit::StaffNameText(n)));
    const kit::MessageFontFiles font = kit::MakeMessageFont(16);
    auto* roll = new StoryEndingManagerTask(tasks, &head, 100);
    roll->SetGraphic(&gl.graphic);
    roll->SetSpriteManager(gl.batch);
    roll->SetTable(table.data(), static_cast<int32_t>(table.size()));
    roll->HoldMessages(kit::WriteUnicodeMessageTable(names), font.texture, font.glyphs);
    const kit::Bytes picture = kit::ToDxt1Dds(kit::GalleryRowPicture(0));
    roll->HoldPicture(picture.data(), picture.size());
    const kit::Bytes pack = kit::WriteMenuLayoutPack(kit::MakeStoryEndingLayout());
    roll->HoldLayout(pack.data(), pack.size());
    ASSERT_TRUE(roll->Initialise());
    tasks->Run();
    MenuCommand start{3, 12, 0};
    roll->Command(&start);
    // Into the names, then until the first heading has risen to mid-screen.
    for (int i = 0; i < 2000 && roll->GetState() != 3; ++i) tasks->Run();
    ASSERT_EQ(3, roll->GetState());
    tasks->Run();  // the names start below the screen
    for (int i = 0; i < 2000 && roll->RollY() > 300.0f; ++i) tasks->Run();
    const std::vector<uint8_t> px = gl.Frame(head, "gallery_story_roll.png");
    const int y = static_cast<int>(roll->RollY());
    EXPECT_GT(Lit(px, 440, y, 840, y + 40, 200), 40) << "the heading, centred";
    EXPECT_GT(Lit(px, 140, y + 20, 400, y + 70, 200), 20) << "a role on the left";
    int yellow = 0;
    for (int yy = y + 20; yy < y + 200; ++yy)
        for (int x = 900; x < 1140; ++x) {
            const uint32_t c = At(px, x, yy);
            if (((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 200 && (c & 255) < 190) ++yellow;
        }
    EXPECT_GT(yellow, 20) << "names in pale yellow, right of the centre";
    SetCockpitSpriteManager(nullptr);
    ReleaseCockpitFonts();
    kdcs::ReleaseMessageTables();
    tasks->Release();
}

// The sample comic pack's head with its mark on track 1 (drawn after the
// head), and a pack whose body and head have sub-tracks around them.
TEST(GalleryGl, AComicPackDrawsItsHeadAndBodyWithTheirSubTracksInOrder) {
    Gl gl;
    if (!gl.ok) GTEST_SKIP() << "no headless GL device";
    CNextSceneManager head;
    kit::KomaPack p;
    auto square = [](uint32_t colour) { return kit::Picture(64, 64, colour).ToDds(); };
    p.sprites = {{"BODY", square(0xFF2040C0u)}, {"HEAD", square(0xFFE0C090u)}, {"MARK", square(0xFFFFFF00u)},
                 {"BACK", square(0xFF40C040u)}, {"CAPE", square(0xFFC02020u)}};
    p.panels = {{"MAIN", {{"BODY", 0, 40, 2, 2, 1}, {"HEAD", 0, -40, 1, 1, 1}}},
                {"P1", {{"MARK", 0, 0, 1, 1, 1}}}, {"P11", {{"BACK", 0, 0, 3, 3, 1}}}, {"P9", {{"CAPE", 0, 0, 1, 1, 1}}}};
    p.sequences = {{"main", {{0, 2, "MAIN"}, {0, 6, "s1", 50, 30}, {0, 16, "s11", 0, 40}, {0, 14, "s9", -80, 60}}},
                   {"s1", {{0, 2, "P1"}}}, {"s11", {{0, 2, "P11"}}}, {"s9", {{0, 2, "P9"}}}};
    const kit::Bytes pack = kit::WriteKomaPack(p);
    auto* task = kdcs::scn::CKomaAnimeTask::Create(nullptr, &head, 1001);
    ASSERT_NE(nullptr, task);
    task->SetGraphic(&gl.graphic);
    task->SetSpriteManager(gl.batch);
    task->HoldPack(pack.data(), pack.size());
    task->Initialise();
    task->SetPosition(640, 384);
    task->SetAnimeByIndex(0, 0);
    task->UpdateAnime();
    const std::vector<uint8_t> px = gl.Frame(head, "gallery_comic.png");
    // The head at (640, 344) over the body at (640, 424, twice the size);
    // the mark (track 1) 50 right and 30 down of the head, over head and
    // body; the cape (track 9) before the body, under it; the back
    // (track 11, three times the size) first, under everything.
    EXPECT_TRUE(Near(0xE0C090u, At(px, 630, 330), 8)) << "the head";
    EXPECT_TRUE(Near(0xE0C090u, At(px, 620, 370), 8)) << "the head over the body";
    EXPECT_TRUE(Near(0xFFFF00u, At(px, 665, 350), 8)) << "the mark over the head";
    EXPECT_TRUE(Near(0xFFFF00u, At(px, 700, 395), 8)) << "the mark over the body";
    EXPECT_TRUE(Near(0x2040C0u, At(px, 585, 420), 8)) << "the body over the cape";
    EXPECT_TRUE(Near(0xC02020u, At(px, 540, 420), 8)) << "the cape where the body is not";
    EXPECT_TRUE(Near(0x40C040u, At(px, 560, 300), 8)) << "the back, under all";
    delete task;
}

}  // namespace
