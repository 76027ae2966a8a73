// The arcade ending on the null device from the kit's layout: the credits'
// finish 121 frames after the last line reaches the middle, the leave
// after 600 more, the clear reported to a recording achievement object;
// and the comic from a pack short of members, whose missing panels stay
// empty while the others run.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "records/GameOptions.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "app/SequenceFactory.h"
#include "records/UnlockRecord.h"
#include "arcade/ending/EndingSequence.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextSequence.h"
#include "engine/NextShader.h"
#include "tests/support/ServedArchive.h"
#include "tools/kit/EndingArt.h"
#include "tools/kit/GalleryArt.h"

namespace {

// Stands in for the ranking, so a test sees the hand-over without running that screen.
class Marker final : public CNextSequence {
public:
    void Run() override {}
};
// The id of the first sequence asked for, or -1 while the ending still runs; later requests leave
// it alone.
int32_t g_next = -1;
CNextSequence* MakeRankingMarker(void*) {
    if (g_next < 0) g_next = SequenceId::Ranking;
    return new Marker;
}

// Keeps clears and direct unlocks as text, in the order they arrive. The other calls are dropped,
// so they cannot show up in an expected list.
class RecordingAchievements final : public kdcs::IAchievement {
public:
    void UnlockByEvent(int, int) override {}
    void UnlockByClearKind(int kind, int player) override { calls.push_back("clear " + Pair(kind, player)); }
    void UnlockByWins(int, int) override {}
    void UnlockByTime(uint32_t, int) override {}
    void UnlockByCount(int, int) override {}
    void UnlockByPercent(float, int) override {}
    void Unlock(int achievement, int player) override { calls.push_back("unlock " + Pair(achievement, player)); }
    void Update() override {}
    static std::string Pair(int a, int b) { return std::to_string(a) + " " + std::to_string(b); }
    std::vector<std::string> calls;
};

class EndingScreen : public ::testing::Test {
protected:
    void SetUp() override {
        CNextSequence::DeleteAll();
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        ASSERT_TRUE(graphic_.InitOnDevice(gfx::CreateNullDevice(64, 64), init));
        CMenuResourceManager::SetGraphic(&graphic_);
        saved_ = GetSequenceCreator(SequenceId::Ranking);
        RegisterSequenceCreator(SequenceId::Ranking, MakeRankingMarker);
        g_next = -1;
        GetGameState().Reset();
        options_ = GetGameOptions();
        GetGameOptions().system.AutoSave() = 0;
        GetGameOptions().rules.difficulty = 3;
        kdcs::GetKDCSInfo().achievements = &achievements_;
    }
    // The sequences go first, while the graphic they draw with still exists. The achievement
    // pointer must be cleared because it points into this fixture, and the language is set back
    // because a test may have changed it.
    void TearDown() override {
        CNextSequence::DeleteAll();
        RegisterSequenceCreator(SequenceId::Ranking, saved_);
        kdcs::GetKDCSInfo().achievements = nullptr;
        kdcs::GetKDCSInfo().language = 1;
        CMenuResourceManager::SetGraphic(nullptr);
        GetGameState().Reset();
        GetGameOptions() = options_;
        graphic_.Release();
        NextShader::ReleasePool();
        NextFile::SetRetryDelay(1000);
    }
    void Serve(const kit::Bytes& comic) {
        archive_.Add("data/menu/menu_eng/ending.bin",
                     kit::WriteMenuLayoutPack(kit::MakeEndingLayout(kit::ArcadeTexts{})));
        archive_.Add("data/menu/ending_eng/ending_yusya.dds", kit::ToDxt1Dds(kit::Picture(64, 64, 0xFF804020u)));
        if (!comic.empty()) archive_.Add("data/menu/ending/ending_comic.bin", comic);
        // With no delay between retries, a request that has to be repeated does not hold up the
        // test; TearDown restores the delay.
        NextFile::SetRetryDelay(0);
        ASSERT_TRUE(archive_.Start());
    }
    CEndingSequence* Start() {
        auto* ending = static_cast<CEndingSequence*>(CEndingSequence::Create());
        CNextSequenceTop::Current()->InsertAfter(ending);
        return ending;
    }
    // One frame; the loader catches up before the main state.
    void Frame(CEndingSequence* ending) {
        CNextSequenceTop::Static().RunAll();
        // g_next is tested first: after the hand-over the ending is gone and its state must not be
        // read. Below state 2 it is still loading, and waiting for the loader keeps the frame
        // count independent of how fast files arrive.
        if (g_next < 0 && ending->GetState() < 2) NextFile::WaitIdle();
    }
    CNextGraphic graphic_;
    kdtest::ServedArchive archive_{"ending"};
    SequenceCreator saved_ = nullptr;
    GameOptions options_;
    RecordingAchievements achievements_;
};

TEST_F(EndingScreen, TheCreditsFinish121FramesAfterTheLastLineReachesTheMiddleThenTheRankingFollows) {
    Serve({});
    CEndingSequence* ending = Start();
    long middle = -1, finished = -1, frame = 0;
    std::string file;
    bool picture = false;
    for (; frame < 8000 && g_next < 0; ++frame) {
        Frame(ending);
        // The screen is gone once it has handed over.
        if (g_next >= 0) break;
        if (ending->GetState() != 2) continue;
        // Copied in every main frame because the ending no longer exists when the checks after the
        // loop run.
        file = ending->RequestedFile();
        picture = ending->Picture() != nullptr;
        const CMenuSpriteTask* last = ending->Item(CEndingSequence::kLastCredit);
        ASSERT_NE(nullptr, last);
        // Scroll falls below kScrollStart once the roll moves. Until then the last line's position
        // does not come from the roll and must not be taken for reaching the middle.
        const bool rolling = ending->Scroll() < CEndingSequence::kScrollStart;
        if (rolling && middle < 0 && last->WorldY() <= CEndingSequence::kMiddleY) middle = frame;
        if (finished < 0 && ending->CreditsFinished()) finished = frame;
    }
    EXPECT_EQ("data/menu/ending_eng/ending_yusya.dds", file);
    EXPECT_TRUE(picture);
    ASSERT_GT(middle, 0);
    // Both end frames count: reaching the middle in frame 1000 and finishing in frame 1120 would
    // give 1120 - 1000 + 1 = 121.
    EXPECT_EQ(121, finished - middle + 1) << "the 121st frame from the one that reached the middle";
    EXPECT_EQ(SequenceId::Ranking, g_next);
    // The loop left by break before its increment, so frame is still the frame of the hand-over.
    // The 40 frames on top leave room for the fade.
    EXPECT_GE(frame - finished, 600) << "600 frames after the finish, then the fade";
    EXPECT_LE(frame - finished, 600 + 40);
    EXPECT_EQ((std::vector<std::string>{"clear 3 0", "unlock 33 0"}), achievements_.calls)
        << "a score of 0 is a multiple of 100";
    EXPECT_EQ(0, GetGameState().ending) << "the ending is over";
}

TEST_F(EndingScreen, AComicPackShortOfMembersLeavesThoseAndItem0EmptyAndRunsTheRest) {
    // The pack holds members 0 to 14, so the pictures of 15 to 18 are missing.
    Serve(kit::MakeEndingComicPack(15));
    // Character 0 in costume 5 selects the comic; the choice is filled in before the sequence is
    // made.
    GetGameState().selection[0].character = 0;
    GetGameState().selection[0].colour = 5;
    GetGameState().side[0].score = 1234;
    // Cleared so that the secret found set at the end can only come from this run.
    GetUnlockRecord().Reset();
    CEndingSequence* ending = Start();
    for (int frame = 0; frame < 600 && ending->GetState() != 2; ++frame) Frame(ending);
    ASSERT_EQ(2, ending->GetState());
    // The loop stops as soon as state 2 is reported; one more frame lets the main state run before
    // its panels are counted.
    Frame(ending);
    EXPECT_TRUE(ending->IsComic());
    EXPECT_EQ(kComicPackPath, ending->RequestedFile());
    EXPECT_EQ(nullptr, ending->Picture()) << "member 17 is missing";
    EXPECT_EQ(19, ending->Panels()) << "every panel runs, with or without its picture";
    EXPECT_EQ(nullptr, ending->Item(0)->Sprite().GetPicture()) << "item 0 draws nothing";
    for (int frame = 0; frame < 500; ++frame) Frame(ending);
    EXPECT_GT(ending->Clock(), 400) << "the comic's clock runs";
    EXPECT_NE(0, GetUnlockRecord().Secret(32)) << "the character's unlock of the first group";
}

// In German the staff roll comes from the German layout folder and the
// comic from the German pack; the English files are not there to fall
// back on.
TEST_F(EndingScreen, ALanguageLoadsItsOwnStaffRollAndComic) {
    // The language picks the paths, so it is set before the ending starts. The files are added one
    // by one because Serve would add the English ones.
    kdcs::GetKDCSInfo().language = 2;
    archive_.Add("data/menu/menu_ger/ending.bin", kit::WriteMenuLayoutPack(kit::MakeEndingLayout(kit::ArcadeTexts{})));
    // Eighteen members are numbers 0 to 17, just enough for the picture checked below.
    archive_.Add("data/menu/ending/ending_comic_ger.bin", kit::MakeEndingComicPack(18));
    NextFile::SetRetryDelay(0);
    ASSERT_TRUE(archive_.Start());
    GetGameState().selection[0].character = 0;
    GetGameState().selection[0].colour = 5;
    CEndingSequence* ending = Start();
    for (int frame = 0; frame < 600 && ending->GetState() != 2; ++frame) Frame(ending);
    ASSERT_EQ(2, ending->GetState());
    Frame(ending);
    EXPECT_EQ("data/menu/ending/ending_comic_ger.bin", ending->RequestedFile());
    EXPECT_NE(nullptr, ending->Picture()) << "member 17 of the German pack";
    EXPECT_NE(nullptr, ending->Item(CEndingSequence::kLastCredit)) << "the German staff roll's items";
}

}  // namespace
