// The staff rolls on the null device, driven frame by frame with the menu
// input records: the speed ramp while bit 6 is held and after, skip-last,
// a second start, the finished answer, a roll without its picture, the
// lines the story roll draws, and the project's own staff table against
// the kit's name texts and the message source.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include "text/CockpitFont.h"
#include "input/GameInput.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "engine/NextGraphic.h"
#include "engine/NextShader.h"
#include "engine/NextTask.h"
#include "frontend/gallery/EndingRoll.h"
#include "frontend/widgets/UnicodeFont.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/GalleryArt.h"
#include "tools/kit/MessageText.h"
#include "tools/kit/MessageWriter.h"

namespace {

using kdcs::menu::ArcadeEndingManagerTask;
using kdcs::menu::EndingManagerBase;
using kdcs::menu::MenuCommand;
using kdcs::menu::StaffRollEntry;
using kdcs::menu::StoryEndingManagerTask;

// A 20-entry roll: blanks, a heading, roles with names (one with a second
// name, one with a third), and blanks.
std::vector<StaffRollEntry> Fixture() {
    // A value of -1 in the first five fields means that the entry has no such text. An entry with
    // all five at -1 is a blank line of the roll.
    std::vector<StaffRollEntry> t(20, StaffRollEntry{-1, -1, -1, -1, -1, 0, 0});
    t[3].heading = 357;
    // The fields run heading, role, first, second and third name. Here 300 is a second name, which
    // the story roll must not draw, while 400 two entries on is a third name, which it must.
    t[5] = {-1, 358, 0, 300, -1, 0, 0};
    t[6] = {-1, -1, 1, -1, -1, 0, 0};
    t[7] = {-1, 360, 2, -1, 400, 0, 0};
    t[9].heading = 363;
    t[10] = {-1, 364, 3, -1, -1, 1, 0};
    t[11] = {-1, -1, 4, -1, -1, 0, 1};
    return t;
}

// Returns the shared record itself, so the fixture can reset it and Frame can feed it. Device 0 is
// used throughout: it is the menu device set in SetUp and the speed device given to each roll.
CGameInput& Record(int device) { return GetGameInputs().Record(GameInputs::kMenuGroup, device); }

struct Rolls : ::testing::Test {
    CNextGraphic graphic;
    CNextSceneManager scene;
    CNextTaskManager* tasks = nullptr;
    // The table is a member because a roll is given a pointer to its entries, which must stay
    // valid as long as the roll runs.
    std::vector<StaffRollEntry> table = Fixture();
    kit::MessageFontFiles font = kit::MakeMessageFont(16);
    // The button mask fed on each Frame. It stays in force until a test changes it, so holding a
    // button is one assignment.
    uint32_t held = 0;

    void SetUp() override {
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        ASSERT_TRUE(graphic.InitOnDevice(gfx::CreateNullDevice(64, 64), init));
        tasks = CNextTaskManager::Create(&scene, "rolls");
        kdcs::GetKDCSInfo().menuDevice = 0;
        // The input record, the ending selectors and the picture flag outlive a test, so they are
        // reset both here and in TearDown to keep one test's choices out of the next.
        Record(0) = CGameInput{};
        kdcs::GetStoryEndingSelectors() = {};
        kdcs::menu::EndingPictureFlag() = 1;
        // The 8-bit headings and roles.
        std::vector<std::string> narrow(400);
        // The index is the message number, and each text carries that number, so a drawn line
        // tells which entry it came from. Numbers below 357 stay empty.
        for (int n = 357; n < 400; ++n) narrow[static_cast<size_t>(n)] = "LABEL " + std::to_string(n);
        const kit::Bytes ascii = kit::WriteMessageTable(narrow);
        kdcs::GetAsciiMessageData().SetMessageFile(ascii.data(), ascii.size());
        kdcs::GetAsciiMessageData().Relocate();
    }
    void TearDown() override {
        // The test framework calls TearDown even when an assertion in SetUp has failed, and then
        // the manager may not exist yet. It is released before the graphic, to which the rolls
        // were given a pointer.
        if (tasks) tasks->Release();
        kdcs::ReleaseMessageTables();
        kdcs::GetStoryEndingSelectors() = {};
        kdcs::menu::EndingPictureFlag() = 1;
        Record(0) = CGameInput{};
        graphic.Release();
        NextShader::ReleasePool();
    }
    template <class T>
    T* Make(bool withPicture) {
        // The roll is made on the task manager, whose Run drives it in Frame. Everything it needs
        // is handed over before Initialise.
        auto* roll = new T(tasks, &scene, 100);
        roll->SetGraphic(&graphic);
        roll->SetSpeedDevice(0);
        if (withPicture) {
            const kit::Bytes dds = kit::Picture(8, 8, 0xFF336699u).ToDds();
            roll->HoldPicture(dds.data(), dds.size());
        } else {
            // Characters run from 0 to 13, so 14 selects nothing. The selector stays at 14 after
            // Make returns, and a test that goes on to make another roll must reset it.
            kdcs::GetStoryEndingSelectors().character = 14;  // no such ending
        }
        // The branch is dropped at compile time for the arcade roll, so that class need not have
        // HoldMessages or SetTable.
        if constexpr (std::is_same_v<T, StoryEndingManagerTask>) {
            std::vector<std::u16string> names;
            for (int n = 0; n < kit::kStaffNameTexts; ++n) names.push_back(kit::Utf8ToUtf16(kit::StaffNameText(n)));
            roll->HoldMessages(kit::WriteUnicodeMessageTable(names), font.texture, font.glyphs);
            roll->SetTable(table.data(), static_cast<int32_t>(table.size()));
        }
        const kit::Bytes layout = kit::WriteMenuLayoutPack(std::is_same_v<T, StoryEndingManagerTask>
                                                               ? kit::MakeStoryEndingLayout()
                                                               : kit::MakeArcadeEndingLayout());
        roll->HoldLayout(layout.data(), layout.size());
        // An EXPECT is used because the ASSERT macros work only in functions that return nothing.
        EXPECT_TRUE(roll->Initialise());
        return roll;
    }
    void Frame() {
        // The input is updated before the tasks run, so a change to held takes effect in the very
        // next Frame.
        Record(0).ShiftMasks();
        Record(0).UpdateMasks(held, false);
        tasks->Run();
    }
    static int Answer(EndingManagerBase* roll) {
        // Command 4 asks whether the roll is finished, and the reply comes back in the command: 0
        // while it plays, 1 once it is done. The -7 put in can be mistaken for neither.
        MenuCommand ask{4, 12, -7};
        roll->Command(&ask);
        return ask.answer;
    }
    static void Start(EndingManagerBase* roll, int skipLast) {
        // Command 3 starts the roll from its waiting state. A skipLast of 1 leaves out the closing
        // effect.
        MenuCommand start{3, 12, skipLast};
        roll->Command(&start);
    }
    // Frames until the roll answers finished; -1 past the limit.
    int FramesToFinish(EndingManagerBase* roll, int limit = 5000) {
        // The question follows the frame, so the count includes the frame on which the roll
        // finished. The limit turns a roll that never ends into a failed test instead of a hang.
        for (int n = 1; n <= limit; ++n) {
            Frame();
            if (Answer(roll)) return n;
        }
        return -1;
    }
};

TEST_F(Rolls, HoldingBitSixReachesTwentyOnThe28thFrameAndLettingGoFallsBackOnThe25th) {
    auto* roll = Make<StoryEndingManagerTask>(true);
    Frame();  // the items are set up
    Start(roll, 0);
    Frame();  // to state 2
    ASSERT_EQ(2, roll->GetState());
    held = 1u << 6;
    std::vector<float> speeds;
    // The speed is read after each frame, so speeds[26] belongs to the 27th. There 1.5 x 1.1^27 is
    // about 19.7; one more step would give 21.6 and is capped at 20.
    for (int i = 0; i < 28; ++i) Frame(), speeds.push_back(roll->Speed());
    EXPECT_LT(speeds[26], 20.0f) << "1.5 x 1.1^27 is still below the cap";
    EXPECT_FLOAT_EQ(20.0f, speeds[27]) << "the 28th frame";
    held = 0;
    speeds.clear();
    // The fall is quicker than the rise: dividing by 1.1 would take 28 frames from 20 down to 1.5,
    // and the test demands 25.
    for (int i = 0; i < 25; ++i) Frame(), speeds.push_back(roll->Speed());
    EXPECT_GT(speeds[23], 1.5f);
    EXPECT_FLOAT_EQ(1.5f, speeds[24]) << "the 25th frame";
    EXPECT_EQ(3, roll->GetState()) << "still rolling the names";
}

TEST_F(Rolls, SkipLastShortensBothRollsAndASecondStartPlaysAgain) {
    auto* story = Make<StoryEndingManagerTask>(true);
    auto* arcade = Make<ArcadeEndingManagerTask>(true);
    Frame();
    struct Run {
        EndingManagerBase* roll;
        int lastEffect;
    };
    // Both rolls sit on one manager, so Frame runs both; the one not started just waits. The
    // number is the index of each roll's closing effect, which differs between the two classes.
    for (const Run& r : {Run{story, 3}, Run{arcade, 2}}) {
        int frames[2] = {};
        // Both runs use the same object, so the second also shows that a finished roll can be
        // started again without being rebuilt.
        for (int skip : {0, 1}) {
            Start(r.roll, skip);
            EXPECT_EQ(0, Answer(r.roll)) << "a start clears the answer";
            frames[skip] = FramesToFinish(r.roll);
            ASSERT_GT(frames[skip], 0) << "skip " << skip;
            for (int i = 0; i < 5; ++i) Frame();
            EXPECT_EQ(1, Answer(r.roll)) << "the answer stands until the next start";
            EXPECT_EQ(1, r.roll->GetState()) << "waiting for a start";
        }
        // PlayEffect's result serves as the effect's length in frames. It is called after both
        // counts are taken because it sets the effect playing. For a length of 60, a difference of
        // 60 to 62 passes; the two frames allow for changes of state.
        const int last = r.roll->PlayEffect(r.lastEffect);
        EXPECT_GE(frames[0] - frames[1], last) << "skip-last leaves out the last effect";
        EXPECT_LE(frames[0] - frames[1], last + 2);
    }
}

TEST_F(Rolls, WithoutItsPictureARollStillPlaysWithThePictureItemHidden) {
    auto* story = Make<StoryEndingManagerTask>(false);
    EXPECT_EQ(nullptr, story->PictureFile()) << "an invalid selector names no picture";
    EXPECT_FALSE(story->HasPicture());
    EXPECT_TRUE(story->IsReady());
    Frame();
    EXPECT_FALSE(story->Item(0)->IsActive());
    // A result above 0 is the real check, since a roll that stalls for want of its picture would
    // give -1.
    Start(story, 1);
    EXPECT_GT(FramesToFinish(story), 0);

    // Make(false) left the selector at 14, which would leave the arcade rolls below without a
    // picture name.
    kdcs::GetStoryEndingSelectors() = {};
    for (int flag : {1, 0}) {
        kdcs::menu::EndingPictureFlag() = flag;
        auto* arcade = Make<ArcadeEndingManagerTask>(true);
        EXPECT_STREQ("ending_yusya.dds", arcade->PictureFile());
        Frame();
        EXPECT_EQ(flag == 1, arcade->Item(0)->IsActive()) << "flag " << flag;
        EXPECT_NE(nullptr, arcade->Item(0)->Sprite().GetPicture()) << "it holds the picture either way";
    }
}

TEST_F(Rolls, TheStoryRollDrawsHeadingsRolesAndFirstAndThirdNamesButNotTheSecond) {
    auto* roll = Make<StoryEndingManagerTask>(true);
    Frame();
    Start(roll, 0);
    std::vector<std::u16string> names;
    std::vector<std::string> labels;
    // The loop ends when the name section gives way to state 4. The cap of 3000 frames stops it if
    // that never happens, which the assertion after the loop reports.
    for (int i = 0; i < 3000 && roll->GetState() != 4; ++i) {
        Frame();
        // Lines are gathered on each frame of state 3 because the queue holds only what is on show
        // at the time. A line is therefore collected many times, which does no harm to a search
        // for its presence.
        if (roll->GetState() != 3) continue;
        const kdcs::ZQUnicodeFont* text = roll->NameText();
        for (int k = 0; k < text->LineCount(); ++k) names.push_back(text->Line(k)->text);
        for (CockpitFont* f : {roll->HeadingText(), roll->RoleText()})
            for (int k = 0; k < f->QueuedCount(); ++k) labels.push_back(f->GetLine(k)->text);
    }
    ASSERT_EQ(4, roll->GetState()) << "the text roll ended";
    auto seen = [&](const std::string& utf8) {
        const std::u16string t = kit::Utf8ToUtf16(utf8);
        return std::find(names.begin(), names.end(), t) != names.end();
    };
    // The numbers 0 to 4 are the fixture's first names and 400 is its one third name.
    for (int n : {0, 1, 2, 3, 4, 400}) EXPECT_TRUE(seen(kit::StaffNameText(n))) << n;
    EXPECT_FALSE(seen(kit::StaffNameText(300))) << "the second name stays undrawn";
    // Here 357 and 363 are headings and 358, 360 and 364 are roles; the two fonts' lines were put
    // into one list.
    for (int n : {357, 358, 360, 363, 364})
        EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), "LABEL " + std::to_string(n))) << n;
}

TEST(StaffTable, BlankEndsRisingLabelsAndNamesTheKitAndTheMessageSourceHave) {
    const StaffRollEntry* t = kdcs::menu::GetStaffRollTable();
    auto blank = [](const StaffRollEntry& e) {
        return e.heading < 0 && e.role < 0 && e.first < 0 && e.second < 0 && e.third < 0;
    };
    // Entries 0 to 10 and 176 to 181 are blank, so the text lies within 11 to 175 of the 182
    // entries.
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(blank(t[i])) << i;
    for (int i = 176; i < 182; ++i) EXPECT_TRUE(blank(t[i])) << i;
    kit::MessageSource source;
    std::string error;
    ASSERT_TRUE(kit::ReadMessageSource(KD_DATA_DIR "/text/messages.txt", source, &error)) << error;
    // Both counters start one below the first expected value, so the first entry found is checked
    // by the same +1 rule as the rest.
    int label = kdcs::menu::kStaffRollFirstLabel - 1, name = -1, seconds = 0;
    for (int i = 0; i < 182; ++i) {
        for (int16_t l : {t[i].heading, t[i].role}) {
            if (l < 0) continue;
            EXPECT_EQ(label + 1, l) << "labels rise one by one, entry " << i;
            label = l;
            // The label is used directly as an index into the second text list. A label passes
            // only with a text that is not empty and does not contain the words Staff roll.
            const std::string& text = source.texts[1][static_cast<size_t>(l)];
            EXPECT_TRUE(text.find("Staff roll") == std::string::npos && !text.empty()) << l << ": " << text;
        }
        if (t[i].first >= 0) {
            // First names must rise by one from 0 in table order. Second and third names are free
            // of that rule and need only a text.
            EXPECT_EQ(name + 1, t[i].first) << i;
            name = t[i].first;
        }
        for (int16_t n : {t[i].first, t[i].second, t[i].third}) {
            if (n >= 0) {
                EXPECT_FALSE(kit::StaffNameText(n).empty()) << "entry " << i << " name " << n;
            }
        }
        seconds += t[i].second >= 0;
    }
    // Ties the helper counts to the table: ten labels from 100 would end at 109, hence the -1. An
    // entry added without its neighbours renumbered breaks the rising checks above.
    EXPECT_EQ(kdcs::menu::kStaffRollFirstLabel + kdcs::menu::StaffRollLabelCount() - 1, label);
    EXPECT_EQ(kdcs::menu::StaffRollNameCount() - 1, name);
    EXPECT_LT(name, 300);
    EXPECT_GT(seconds, 0);
}

TEST(EndingPictures, SelectorsOutsideTheTableNameNoPicture) {
    // The first number is the character and the second the variant, 0 or 1. Character 13 is the
    // last one; the loop below steps just outside each end of both ranges.
    EXPECT_STREQ("ending_hime.dds", kdcs::menu::EndingPictureFile(1, 0));
    EXPECT_STREQ("story_hero.dds", kdcs::menu::EndingPictureFile(13, 1));
    EXPECT_STREQ("story_yusya.dds", kdcs::menu::EndingPictureFile(11, 1));
    for (auto [c, v] : {std::pair{-1, 0}, {14, 0}, {0, 2}, {3, -1}})
        EXPECT_EQ(nullptr, kdcs::menu::EndingPictureFile(c, v)) << c << ", " << v;
}

}  // namespace
