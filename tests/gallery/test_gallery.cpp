// The gallery on the null device: the grid's moves and the opened share,
// next and previous over the opened pictures, the viewer's zoom and pan
// steps, and the screen driven through the menu input records: a locked
// thumbnail, the extras without a movie, and a staff roll played through
// the credit viewer to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "input/GameInput.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "records/UnlockRecord.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextTask.h"
#include "frontend/gallery/EndingRoll.h"
#include "frontend/gallery/Gallery.h"
#include "frontend/widgets/WidgetKit.h"
#include "tools/kit/ArcadeArt.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/GalleryArt.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/MessageWriter.h"

namespace {

using namespace kdcs::menu;

// One list for the whole process, kept as a function-local static. The listener set in SetUp
// appends to it, so a test clears it just before the step whose sounds it checks.
std::vector<int32_t>& Sounds() {
    static std::vector<int32_t> sounds;
    return sounds;
}

// Opens pictures 0 to count - 1 and also 87 and 88, which are open at any count. It writes every
// flag, so nothing stays open from an earlier call; a count of 87 opens the whole gallery.
void OpenOnly(int count) {
    kdcs::gallery::KDCSGalleryInfo& g = kdcs::gallery::GetGalleryInfo();
    for (int e = 0; e < kGalleryPictures; ++e) g.opened[e] = e < count || e >= 87 ? 1 : 0;
}

TEST(GalleryTables, TheOpenedShareReadsAsThreePlacesAndAPercentSign) {
    struct Case {
        int opened;  // besides the two always open
        const char* text;
    };
    // The shares are 2 of 89 (2.2), 44 of 89 (49.4) and 89 of 89. The text is a blank, then the
    // number padded to two places, so 100 makes it five characters long instead of four.
    for (const Case& c : {Case{0, "  2%"}, Case{42, " 49%"}, Case{87, " 100%"}}) {
        OpenOnly(c.opened);
        char text[16];
        GalleryPercentText(kdcs::gallery::GetGalleryInfo().GetOpenedPercent(), text, sizeof text);
        EXPECT_STREQ(c.text, text) << c.opened + 2 << " of 89";
    }
}

TEST(GalleryTables, NextAndPreviousStepOverLockedPicturesWithWrapAround) {
    OpenOnly(0);
    // With only 87 and 88 open, a step forward from 88 wraps to 0 and passes 86 locked pictures to
    // reach 87. A step back from 87 runs down to 0 and wraps to 88.
    EXPECT_EQ(88, GalleryStepOpened(87, 1));
    EXPECT_EQ(87, GalleryStepOpened(88, 1));
    EXPECT_EQ(88, GalleryStepOpened(87, -1));
    EXPECT_EQ(87, GalleryStepOpened(88, -1));
    OpenOnly(3);
    // Now 0, 1, 2, 87 and 88 are open, so the wrap itself lands on an open picture in both
    // directions.
    EXPECT_EQ(0, GalleryStepOpened(88, 1));
    EXPECT_EQ(88, GalleryStepOpened(0, -1));
}

TEST(GalleryTables, GridMovesKeepTheColumnOrTakeTheLineEndAndNeverWrap) {
    struct Case {
        int from, dLine, dColumn, to;
    };
    const Case cases[] = {
        {83, 1, 0, 88},  // column 5 of line 13 to column 4 of line 14
        {88, -1, 0, 82}, {86, 1, 0, 86},  // no line below 14
        {2, -1, 0, 2},   {0, 0, -1, 0},   {5, 0, 1, 5},   {6, 0, -1, 6},
        {11, 1, 1, 17},  // down and right in one frame
        {76, 1, 1, 83}, {77, 1, 1, 83},
    };
    for (const Case& c : cases) EXPECT_EQ(c.to, GalleryMove(c.from, c.dLine, c.dColumn)) << c.from;
    EXPECT_EQ(5, GalleryLineLength(14));
    EXPECT_EQ(6, GalleryLineLength(13));
}

TEST(GalleryTables, ZoomStaysWithinItsBoundsAndThePanStepDividesByIt) {
    // Forty steps are more than enough to reach either bound, so these loops test the clamp and
    // not the size of a step. The first flag raises the zoom and the second lowers it.
    float zoom = 1.0f;
    for (int i = 0; i < 40; ++i) zoom = GalleryZoomStep(zoom, true, false, 1.0f);
    EXPECT_FLOAT_EQ(1.25f, zoom);
    EXPECT_FLOAT_EQ(1.25f, GalleryZoomStep(1.25f, true, false, 4.0f)) << "held at the top";
    for (int i = 0; i < 40; ++i) zoom = GalleryZoomStep(zoom, false, true, 4.0f);
    EXPECT_FLOAT_EQ(0.75f, zoom);
    // The pan step is four times the first argument divided by the zoom: 4 * 4 / 0.75 is about
    // 21.3, and 4 * 1 / 1.25 is 3.2. The closer the view, the shorter the step.
    EXPECT_FLOAT_EQ(4.0f * 4.0f / 0.75f, GalleryPanStep(4.0f, 0.75f));
    EXPECT_FLOAT_EQ(4.0f / 1.25f, GalleryPanStep(1.0f, 1.25f));
}

TEST(GalleryTables, TheKitWritesTheFilesTheTableReads) {
    // The sample files come from the kit and the screen finds them through its own table, so
    // folder, name and size must agree row by row. A change to one side has to be made in the
    // other as well.
    for (int r = 0; r < kGalleryPictures; ++r) {
        const GalleryPicture& p = GalleryPictureRow(r);
        EXPECT_EQ(kit::GalleryRowFile(r), p.file) << r;
        EXPECT_EQ(kit::GalleryRowFolder(r), GalleryFolder(p.folder)) << r;
        uint32_t w = 0, h = 0;
        kit::GalleryRowSize(r, &w, &h);
        EXPECT_EQ(static_cast<int>(w), p.w) << r;
        EXPECT_EQ(static_cast<int>(h), p.h) << r;
    }
    EXPECT_STREQ("data/movie/opening_eng.wmv", GalleryMovieFile(6)) << "Korean plays the English movie";
    EXPECT_STREQ("data/movie/opening_spa.wmv", GalleryMovieFile(5));
}

// The gallery's, its rolls' and the result screens' plates carry words:
// their packs come from the language's folder, the other menus' from the
// English one. The kit's
// German gallery differs from the English in its title plate alone.
TEST(GalleryTables, TheGalleryAndItsRollsReadTheLanguagesOwnPacks) {
    // Kinds 5 and 6 share one result pack, kind 0 stays with the English pack even in German, and
    // language 9 falls back to English.
    const struct {
        int32_t kind, language;
        const char* path;
    } kCases[] = {
        {2, 2, "data/menu/menu_ger/gallery.bin"},       {3, 0, "data/menu/menu_jpn/story_ending.bin"},
        {7, 6, "data/menu/menu_kor/arcade_ending.bin"}, {2, 1, "data/menu/menu_eng/gallery.bin"},
        {7, 9, "data/menu/menu_eng/arcade_ending.bin"}, {0, 2, "data/menu/menu_eng/mainmenu.bin"},
        {5, 3, "data/menu/menu_fra/result.bin"},        {6, 6, "data/menu/menu_kor/result.bin"},
        {6, 1, "data/menu/menu_eng/result.bin"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.path, MenuKindLayoutPath(c.kind, c.language)) << c.kind << " " << c.language;

    // Only the title is given in this text; the rest of the layout is copied from the English one
    // before the title is set.
    kit::ArcadeTexts german;
    std::string error;
    ASSERT_TRUE(german.Parse("gallery.title = GALERIE\n", &error)) << error;
    const kit::MenuLayout english = kit::MakeGalleryLayout();
    kit::MenuLayout own = english;
    kit::SetGalleryTitle(own, &german);
    ASSERT_EQ(english.pictures.size(), own.pictures.size());
    // Comparing the two conditions catches both errors: a title plate that stayed English, and any
    // other picture that changed.
    for (size_t i = 0; i < own.pictures.size(); ++i)
        EXPECT_EQ(i == kit::kGalleryRows + 1, own.pictures[i] != english.pictures[i]) << "picture " << i;
}

// Returns the live record of the menu group, not a copy, so what Frame writes here is what the
// screen reads as its input.
CGameInput& Record(int device) { return GetGameInputs().Record(GameInputs::kMenuGroup, device); }

// Runs the gallery with both roll tasks on a null graphics device. SetUp gives each task its
// layout before initialising it and then hands the rolls to the gallery. From there a test moves
// the screen only through Frame and the helpers built on it, and reads the outcome from the
// gallery's state and Info.
struct Screen : ::testing::Test {
    CNextGraphic graphic;
    CNextSceneManager scene;
    CNextTaskManager* tasks = nullptr;
    GalleryManagerTask* gallery = nullptr;
    StoryEndingManagerTask* story = nullptr;
    ArcadeEndingManagerTask* arcade = nullptr;

    void SetUp() override {
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        ASSERT_TRUE(graphic.InitOnDevice(gfx::CreateNullDevice(64, 64), init));
        // The loader answers the screen's reads (the files are not there).
        NextFile::SetArchiveTable(nullptr);
        // Without a wait between tries, reads of the absent files are answered quickly and Settle
        // does not use up its time.
        NextFile::SetRetryDelay(0);
        ASSERT_EQ(0, NextFile::Start(16));
        tasks = CNextTaskManager::Create(&scene, "gallery");
        // The menu must listen to device 0, because that is the record Frame fills.
        kdcs::GetKDCSInfo().menuDevice = 0;
        Record(0) = CGameInput{};
        // An empty unlock record gives the fresh save the tests count on: 87 and 88 open, all
        // others locked.
        GetUnlockRecord().Reset();
        Sounds().clear();
        kdcs::scn::SetMenuSoundListener([](int32_t entry) { Sounds().push_back(entry); });
        // The table is indexed by message number, so it needs 130 entries to reach 129; the texts
        // not set here stay empty.
        std::vector<std::string> narrow(130, "");
        narrow[125] = "PICTURES", narrow[126] = "MOVIE & STAFF ROLLS", narrow[127] = "LEAVE", narrow[129] = "NEW";
        const kit::Bytes ascii = kit::WriteMessageTable(narrow);
        kdcs::GetAsciiMessageData().SetMessageFile(ascii.data(), ascii.size());
        kdcs::GetAsciiMessageData().Relocate();

        EndingPictureFlag() = 0;
        kdcs::GetStoryEndingSelectors().character = 14;  // the gallery's rolls need no picture
        gallery = static_cast<GalleryManagerTask*>(GalleryManagerTask::Make(tasks, &scene, 100));
        story = static_cast<StoryEndingManagerTask*>(StoryEndingManagerTask::Make(tasks, &scene, 100));
        arcade = static_cast<ArcadeEndingManagerTask*>(ArcadeEndingManagerTask::Make(tasks, &scene, 100));
        const kit::MessageFontFiles font = kit::MakeMessageFont(16);
        story->HoldMessages(kit::WriteUnicodeMessageTable({u"A Name"}), font.texture, font.glyphs);
        Hold(gallery, kit::MakeGalleryLayout());
        Hold(story, kit::MakeStoryEndingLayout());
        Hold(arcade, kit::MakeArcadeEndingLayout());
        // The command object lives only to the end of SetUp; it carries the two roll tasks to the
        // gallery, which starts them later.
        GalleryEndingsCommand endings(story, arcade);
        gallery->Command(&endings);
    }
    // Graphic and layout go in before Initialise, which is the call whose success is checked. The
    // helper returns void because ASSERT_TRUE needs that.
    void Hold(MenuManagerTaskBase* m, const kit::MenuLayout& layout) {
        m->SetGraphic(&graphic);
        const kit::Bytes pack = kit::WriteMenuLayoutPack(layout);
        m->HoldLayout(pack.data(), pack.size());
        ASSERT_TRUE(m->Initialise());
    }
    // The tasks go first, while the loader and the graphic device they use still exist. They can
    // be null here if SetUp stopped at an early assertion. The rest puts the process-wide state
    // back for the next test: listener, message tables, selectors, picture flag and input record.
    void TearDown() override {
        if (tasks) tasks->Release();
        NextFile::Shutdown();
        kdcs::scn::SetMenuSoundListener(nullptr);
        kdcs::ReleaseMessageTables();
        kdcs::GetStoryEndingSelectors() = {};
        EndingPictureFlag() = 1;
        Record(0) = CGameInput{};
        graphic.Release();
        NextShader::ReleasePool();
    }
    // One frame of the game, with held as a mask of key bits: 0 is up, 1 down, 3 right and 6
    // confirm. The old masks are shifted before the new one is stored, so that a key can be told
    // as newly pressed against the frame before.
    void Frame(uint32_t held = 0) {
        Record(0).ShiftMasks();
        Record(0).UpdateMasks(held, false);
        tasks->Run();
    }
    // Takes a bit number where Frame takes a mask, so Press(6) holds 64 for one frame. The two
    // empty frames release the key, and the next press of it counts as a new one.
    void Press(int bit) {
        Frame(1u << bit);
        Frame();
        Frame();
    }
    // Frames until `done`, a millisecond apart (the file thread answers in
    // its own time), for at most five seconds.
    template <class Done>
    void FramesUntil(Done done) {
        // The condition is tested before each frame, so none runs if it already holds. Running out
        // of frames is not reported here; the caller has to check the state afterwards.
        for (int i = 0; i < 5000 && !done(); ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Frames until the gallery takes input in state 2.
    void Settle() {
        // State 2 alone is not enough, since input is also switched off there while the grid
        // scrolls. The extra frame at the end has no key held.
        FramesUntil([&] { return gallery->GetState() == 2 && gallery->Info().inputEnabled; });
        ASSERT_EQ(2, gallery->GetState());
        Frame();
    }
};

TEST_F(Screen, ALockedThumbnailShowsTheLockAndItsHelpAndRefusesConfirm) {
    Settle();
    EXPECT_STREQ("  2%", gallery->PercentString()) << "a fresh save";
    Press(6);  // into the pictures
    ASSERT_EQ(1, gallery->Info().mode);
    ASSERT_EQ(0, gallery->Info().selected);
    EXPECT_EQ(95, gallery->Item(kGalleryFirstThumbnail)->Sprite().GetPictureIndex()) << "the lock";
    EXPECT_EQ(kGalleryFirstThumbnail + 87, kGalleryFirstThumbnail + 87);
    EXPECT_NE(95, gallery->Item(kGalleryFirstThumbnail + 87)->Sprite().GetPictureIndex()) << "an open one";
    EXPECT_EQ(27, gallery->HelpShown());
    Sounds().clear();
    Press(6);
    // The list must equal exactly one entry, so a second sound beside the refusal would fail the
    // test as well.
    EXPECT_EQ(std::vector<int32_t>{1}, Sounds());
    EXPECT_EQ(1, gallery->Info().mode) << "no viewer";
    // A move scrolls the grid over five frames with input off.
    Frame(1u << 3);
    // The selection changes in the very frame of the key, while the scroll follows; input stays
    // off until it has caught up.
    EXPECT_EQ(1, gallery->Info().selected);
    EXPECT_EQ(0, gallery->Info().inputEnabled);
    for (int i = 0; i < 6; ++i) Frame();
    // One column is 185 wide, and the grid moves left as the selection moves right.
    EXPECT_FLOAT_EQ(-185.0f, gallery->Info().scrollX);
    EXPECT_EQ(1, gallery->Info().inputEnabled);
}

// On the categories the cursor pulses a white square under its bar, clear
// but for its lower left corner; inside a category it is hidden.
TEST_F(Screen, TheCategoryCursorPulsesItsSquare) {
    Settle();
    auto* cursor = dynamic_cast<GalleryCursorTask*>(gallery->Item(2));
    ASSERT_NE(nullptr, cursor);
    const CNextSquare& square = cursor->Square();
    // The start value -1 marks that there is no earlier frame, so 130 frames can count 129 changes
    // at most. Asking for 120 leaves room for a few equal neighbours.
    int low = 255, high = 0, changes = 0, last = -1;
    for (int f = 0; f < 130; ++f) {
        Frame();
        ASSERT_TRUE(square.IsEnabled()) << "frame " << f;
        const NextScreenVertex* v = square.Vertices();
        // The corners run upper left, upper right, lower left, lower right, which makes 2 the lit
        // one.
        for (int c : {0, 1, 3}) EXPECT_EQ(0u, v[c].color >> 24) << "corner " << c;
        EXPECT_EQ(0xFFFFFFu, v[2].color & 0xFFFFFFu) << "white";
        const int a = static_cast<int>(v[2].color >> 24);
        low = std::min(low, a), high = std::max(high, a);
        changes += last >= 0 && a != last;
        last = a;
        EXPECT_FLOAT_EQ(350.0f, v[1].x - v[0].x);
        EXPECT_FLOAT_EQ(20.0f, v[2].y - v[0].y);
        EXPECT_FLOAT_EQ(cursor->GetPositionY() - 3.0f, (v[0].y + v[2].y) / 2.0f) << "3 pixels above the cursor";
    }
    EXPECT_GE(low, 125) << "half bright at the least";
    EXPECT_GE(high, 250) << "up to full";
    EXPECT_GE(changes, 120) << "it pulses every frame";
    Press(6);  // into the pictures
    ASSERT_EQ(1, gallery->Info().mode);
    EXPECT_FALSE(square.IsEnabled()) << "hidden inside a category";
}

// The extras take the grid's place and keep their places: a move to the
// third glides the frame to it, and the pictures' scroll stays as it was.
TEST_F(Screen, TheExtrasPageHidesTheGridAndMovesOnlyItsFrame) {
    Settle();
    Frame(1u << 1);  // down to the extras
    Frame();
    Frame();
    ASSERT_EQ(2, gallery->Info().groupId);
    Press(6);
    ASSERT_EQ(1, gallery->Info().mode);
    // Each step holds right for one frame and then runs seven more, so the glide has ended before
    // the next key.
    for (int step = 0; step < 2; ++step) {
        Frame(1u << 3);
        for (int i = 0; i < 7; ++i) Frame();
    }
    ASSERT_EQ(2, gallery->Info().selected);
    EXPECT_FLOAT_EQ(0.0f, gallery->Info().scrollX) << "the pictures' scroll is not the extras'";
    EXPECT_FLOAT_EQ(0.0f, gallery->Info().scrollY);
    // Items 99 to 101 are the three extras and 102 is the frame around the selected one.
    for (int k = 0; k < 3; ++k) {
        const MenuTaskBase* extra = gallery->Item(99 + k);
        ASSERT_NE(nullptr, extra);
        EXPECT_TRUE(extra->IsActive()) << "extra " << k;
        EXPECT_FLOAT_EQ(0.0f, extra->extraX) << "extra " << k << " in its place";
    }
    const MenuTaskBase* frame = gallery->Item(102);
    EXPECT_TRUE(frame->IsActive());
    // Two steps of 185 put the frame 370 from its first place; the offset is measured from there,
    // not from the screen's edge.
    EXPECT_FLOAT_EQ(2 * 185.0f, frame->extraX) << "the frame on the third extra";
    for (int r = 0; r < kGalleryPictures; ++r)
        EXPECT_FALSE(gallery->Item(kGalleryFirstThumbnail + r)->IsActive()) << "thumbnail " << r;
}

TEST_F(Screen, WithoutTheMovieTheExtrasPageComesBack) {
    Settle();
    Frame(1u << 1);  // down to the extras
    Frame();
    Frame();
    ASSERT_EQ(1, gallery->Info().category);
    Press(6);
    ASSERT_EQ(1, gallery->Info().mode);
    // Clears the sounds of the way here, so the entry 1 looked for at the end can only come from
    // the attempt to play the movie.
    Sounds().clear();
    Press(6);  // the movie (no device to play it on)
    FramesUntil([&] { return gallery->GetState() == 2 && gallery->Info().mode == 1; });
    EXPECT_EQ(2, gallery->GetState());
    EXPECT_EQ(1, gallery->Info().mode) << "back on the extras page";
    EXPECT_EQ(2, gallery->Info().groupId);
    EXPECT_EQ(nullptr, gallery->MovieViewer());
    EXPECT_NE(Sounds().end(), std::find(Sounds().begin(), Sounds().end(), 1));
}

TEST_F(Screen, TheStoryRollPlaysToItsEndThroughTheCreditViewer) {
    Settle();
    Frame(1u << 1);
    Frame();
    Press(6);
    Frame(1u << 3);
    for (int i = 0; i < 7; ++i) Frame();
    Frame(1u << 3);
    for (int i = 0; i < 7; ++i) Frame();
    ASSERT_EQ(2, gallery->Info().selected) << "the story roll";
    Press(6);
    // Both loops below share this count, so reaching the roll and playing it to its end must fit
    // into 6000 frames together.
    int frames = 0;
    while (frames < 6000 && gallery->GetState() != 8) Frame(), ++frames;
    ASSERT_EQ(8, gallery->GetState());
    Frame();  // the credit viewer starts the roll
    // SetUp left the flag at 0 and it must still be so while the roll runs; the gallery returns
    // with it at 1.
    EXPECT_EQ(0, EndingPictureFlag()) << "the roll plays without its picture";
    EXPECT_TRUE(story->IsStarted());
    while (frames < 6000 && gallery->GetState() != 2) Frame(1u << 6), ++frames;  // bit 6 speeds it up
    EXPECT_EQ(2, gallery->GetState());
    EXPECT_EQ(1, gallery->CreditViewer()->LastAnswer()) << "the credit viewer saw the end";
    EXPECT_EQ(1, EndingPictureFlag());
    EXPECT_EQ(1, gallery->Info().mode);
}

TEST_F(Screen, LeavingSetsTheFinishedFlag) {
    Settle();
    Frame(1u << 0);  // up wraps to leave
    Frame();
    Frame();
    ASSERT_EQ(2, gallery->Info().category);
    Press(6);
    // Leaving takes some frames after the confirm, so the loop waits for the flag, but for no more
    // than 100 frames.
    for (int i = 0; i < 100 && !gallery->IsFinished(); ++i) Frame();
    EXPECT_TRUE(gallery->IsFinished());
    EXPECT_FALSE(story->IsFinished()) << "the rolls never end by themselves";
}

}  // namespace
