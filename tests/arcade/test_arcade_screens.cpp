// The arcade run's screens on the null device, run through the sequence list
// from the kit's layout packs: the packs' shapes and pictures, each screen's
// timing and hand-over, skips and challengers, the typewriter, the fade
// task and the layout guards.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arcade/ArcadeScreens.h"
#include "arcade/MessageTask.h"
#include "app/BattleState.h"
#include "app/Fade.h"
#include "app/GameFlow.h"
#include "input/GameInput.h"
#include "records/GameOptions.h"
#include "app/GameState.h"
#include "app/GameServices.h"
#include "text/MessageData.h"
#include "records/ModeInfo.h"
#include "app/SequenceFactory.h"
#include "engine/NextFile.h"
#include "engine/NextGraphic.h"
#include "engine/NextSequence.h"
#include "engine/NextShader.h"
#include "engine/NextTask.h"
#include "tests/support/ServedArchive.h"
#include "tools/kit/ArcadeArt.h"
#include "tools/kit/MessageWriter.h"

namespace {

// The follower a screen hands over to: a screen that does nothing.
class Marker final : public CNextSequence {
public:
    explicit Marker(int32_t id) : id(id) {}
    void Run() override {}
    int32_t id;
};

// An id of -1 means that nothing was handed over. RunScreen starts from this default and tests the
// id to decide which frame ends its count.
struct HandOver {
    int32_t id = -1;
    uint32_t frame = 0;
};
// MakeMarker appends here whenever a sequence creates its follower. A non-empty list is what stops
// RunScreen, so it has to be cleared before another screen is run in the same test.
std::vector<HandOver> g_handOvers;
// Frame() raises this before the sequences run, so a hand-over made during the n-th frame carries
// n, not n - 1.
uint32_t g_frame = 0;

// A sequence creator is a plain function pointer and cannot carry data, so the id is baked in as a
// template argument. The marker it returns does nothing, which ends the chain of screens at the
// first hand-over.
template <int N>
CNextSequence* MakeMarker(void*) {
    g_handOvers.push_back({N, g_frame});
    return new Marker(N);
}

using MarkerMaker = CNextSequence* (*)(void*);
// Expands the integer sequence 0 to Count - 1 into one MakeMarker instance per id, in order, so
// the array index is the sequence id: entry 3 is MakeMarker<3>.
template <int... Ns>
constexpr std::array<MarkerMaker, sizeof...(Ns)> Makers(std::integer_sequence<int, Ns...>) {
    return {&MakeMarker<Ns>...};
}
const auto kMarkers = Makers(std::make_integer_sequence<int, SequenceId::Count>{});

// A battle load that finishes when the test says so.
class SlowLoad final : public CNextTask {
public:
    SlowLoad() : CNextTask(nullptr, nullptr, 0, "slow") {}
    // Answers true even while the load is unfinished; loaded_ is what marks completion, and it is
    // set on the first request made after the test raises ready.
    bool RequestLoad() override {
        if (ready) loaded_ = 1;
        return true;
    }
    void Step() override {}
    void OnDead() override {}
    bool ready = false;
};

// A side's cockpit whose count-down the test drives.
class FakeCockpitTask final : public ICockpitTask {
public:
    // The mode set here drives the queries below: 0 counts as score mode, and 5 as name entry when
    // nameEntry is raised as well. The count-down is independent of it and follows its own flag.
    void SetMode(int m) override { mode = m; }
    void SetEndFlag() override {}
    int32_t GetCountDownValue() const override { return countDown; }
    bool IsCountDownMode() const override { return countingDown; }
    bool IsScoreMode() const override { return mode == 0; }
    bool IsNameEntryMode() const override { return mode == 5 && nameEntry; }
    int mode = 0;
    int32_t countDown = -1;
    bool countingDown = false;
    bool nameEntry = false;
};
class FakeCockpit final : public ICockpitManager {
public:
    // Sides other than 0 and 1 get a null task, so an index out of range never reaches the
    // two-element array.
    ICockpitTask* GetTask(int side) override { return side == 0 || side == 1 ? &tasks[side] : nullptr; }
    void ResetTasks() override {}
    void SetVisible(int, int) override {}
    void SetWaitMessage(int flag) override { waitMessage = flag; }
    FakeCockpitTask tasks[2];
    int waitMessage = 0;
};

// The kit's packs, drawn once per test program.
const kit::MenuLayout& KitLayout(int kind) {
    // Handing out a reference is sound because std::map keeps its elements in place when others
    // are added. A test may hold one layout while asking for another kind.
    static std::map<int, kit::MenuLayout> layouts;
    auto it = layouts.find(kind);
    if (it == layouts.end()) it = layouts.emplace(kind, kit::MakeArcadeLayout(kind, kit::ArcadeTexts{})).first;
    return it->second;
}

// The bit is or-ed in, so several calls before one frame add up: pressEveryFrame holds D and Start
// down together this way.
void PressOn(int device, int32_t bit) {
    CGameInput& r = GetGameInputs().Record(GameInputs::kMenuGroup, device);
    r.raw.pressed |= InputBit(bit);
}
// Clears the whole pressed mask of every device in the menu group. Frame() calls this after the
// tasks have run, which limits a simulated press to a single frame.
void ReleaseAll() {
    for (int d = 0; d < GameInputs::kSlots; ++d) GetGameInputs().Record(GameInputs::kMenuGroup, d).raw.pressed = 0;
}

// Puts real screens into a world where every follower is a marker: the packs come from a served
// archive, the graphics from the null device, and the cockpit is a fake. The global state changed
// in SetUp is put back in TearDown, because later tests in the same program share it.
class Arcade : public ::testing::Test {
protected:
    void SetUp() override {
        CNextSequence::DeleteAll();
        NextGraphicInit init;
        init.renderWidth = 1280, init.renderHeight = 768, init.shadowSize = 64;
        ASSERT_TRUE(graphic_.InitOnDevice(gfx::CreateNullDevice(64, 64), init));
        CMenuResourceManager::SetGraphic(&graphic_);
        for (int kind : {1, 2, 3, 4, 5, 6, 8})
            archive_.Add("data/menu/menu_eng/" + kit::ArcadeLayoutFile(kind), kit::WriteMenuLayoutPack(KitLayout(kind)));
        // Static, so the picture is drawn and encoded once, although SetUp runs before every test
        // of the fixture.
        static const kit::Bytes notice = kit::MakeNoticePicture(kit::ArcadeTexts{}).ToDds();
        archive_.Add("data/menu/notice/notice.dds", notice);
        NextFile::SetRetryDelay(0);
        ASSERT_TRUE(archive_.Start());
        // The order matters: the request queues the read, WaitIdle lets it finish, and only then
        // can the setup be expected to answer 1.
        RequestCommonMenuResource();
        NextFile::WaitIdle();
        ASSERT_EQ(1, SetupCommonMenuResource());
        // The creators are saved in id order, so TearDown can put them back by index. From here
        // on, creating any sequence yields a marker unless a test registers a real screen over it.
        for (int id = 0; id < SequenceId::Count; ++id) {
            saved_.push_back(GetSequenceCreator(id));
            RegisterSequenceCreator(id, kMarkers[static_cast<size_t>(id)]);
        }
        appTasks_ = CNextTaskManager::Create(&drawList_, "app");
        g_handOvers.clear();
        g_frame = 0;
        // The state is reset first and filled afterwards, so that the fake cockpit and the device
        // numbers are what the screens find. Each side gets the device of its own number.
        GameState& game = GetGameState();
        game.Reset();
        game.cockpit = &cockpit_;
        game.creditManager = nullptr;
        game.selection[0].device = 0, game.selection[1].device = 1;
        // A copy of the options as they were before the test. TearDown writes it back, and the
        // table tests also use it to undo one row's settings before the next.
        options_ = GetGameOptions();
        ReleaseAll();
    }
    void TearDown() override {
        // The sequences go first, while the task manager, the common resource and the graphics
        // they may use still exist.
        CNextSequence::DeleteAll();
        for (int id = 0; id < SequenceId::Count; ++id) RegisterSequenceCreator(id, saved_[static_cast<size_t>(id)]);
        appTasks_->Release();
        ReleaseCommonMenuResource();
        // The manager holds a pointer to a member of this fixture, which is destroyed after the
        // test, so it must not outlive it. The same holds for the cockpit pointer below.
        CMenuResourceManager::SetGraphic(nullptr);
        GetGameState().cockpit = nullptr;
        GetGameState().Reset();
        GetGameOptions() = options_;
        ReleaseAll();
        graphic_.Release();
        NextShader::ReleasePool();
        NextFile::SetRetryDelay(1000);
    }

    // One frame: the sequences, then the application's tasks.
    void Frame() {
        // Counted before the sequences run, so that a hand-over made in this frame is stamped with
        // this frame's number.
        ++g_frame;
        CNextSequenceTop::Static().RunAll();
        appTasks_->Run();
        ReleaseAll();
    }
    // Makes the real screen of id and runs it until it hands over (or
    // limit frames). Answers the frames its main state lasted before the
    // hand-over (the loader's speed does not count).
    struct Run {
        // Both members keep -1 when their event did not occur: no follower was made, or the screen
        // never reached its main state.
        HandOver next;
        int64_t mainFrames = -1;
    };
    // Registers the real creator for one creation only, then drives the screen frame by frame. The
    // input callback runs before each frame of the main state and receives 0 the first time. The
    // loop ends on a hand-over, when the screen leaves the list, when it asks to end without a
    // follower, or at the limit.
    Run RunScreen(int32_t id, SequenceCreator real, const std::function<void(uint32_t, CNextSequence*)>& input,
                  uint32_t limit, void* argument = nullptr) {
        RegisterSequenceCreator(id, real);
        CNextSequence* screen = CreateSequence(id, argument);
        // The marker goes back at once, so a later request for the same id is recorded as a
        // hand-over and does not build a second real screen.
        RegisterSequenceCreator(id, kMarkers[static_cast<size_t>(id)]);
        EXPECT_NE(nullptr, screen);
        screen_ = screen;
        Run run;
        // Zero can stand for "not started yet" because g_frame is at least 1 once a frame has run.
        uint32_t mainStart = 0;
        for (uint32_t f = 0; f < limit && g_handOvers.empty(); ++f) {
            if (mainStart && input) input(g_frame - mainStart, screen);
            Frame();
            // A screen that ends may be gone by the end of the frame.
            if (!g_handOvers.empty() || !InList(screen)) break;
            // State 2 and above count as the main state. The frame in which it is first seen is
            // the zero point for the input callback and for mainFrames.
            if (!mainStart && screen->GetState() >= 2) mainStart = g_frame;
            // The frames run faster than the loader reads: a screen waiting
            // for its layout gets it before its next frame.
            if (!mainStart) NextFile::WaitIdle();
            // A screen may ask to end without naming a follower; stopping here leaves next.id at
            // -1 and does not run on to the limit.
            if (mainStart && screen->IsEndRequested() && g_handOvers.empty()) break;
        }
        // The first hand-over is the one that counts, should a frame produce several.
        if (!g_handOvers.empty()) run.next = g_handOvers.front();
        const uint32_t end = run.next.id >= 0 ? run.next.frame : g_frame;
        // The frame that entered the main state and the one that handed over are both left out.
        // With mainStart 10 and a hand-over in frame 133, the result is 133 - 10 - 1 = 122.
        if (mainStart) run.mainFrames = static_cast<int64_t>(end) - mainStart - 1;
        return run;
    }

    // Compares addresses and reads a sequence only after finding it in the list, so it can be
    // asked about a screen that has already been freed. A screen marked for deletion counts as
    // gone unless it has also asked to end.
    static bool InList(const CNextSequence* screen) {
        for (CNextSequence* s = CNextSequenceTop::Current()->GetNext(); s; s = s->GetNext())
            if (s == screen) return !s->IsDeleteRequested() || s->IsEndRequested();
        return false;
    }

    CNextGraphic graphic_;
    kdtest::ServedArchive archive_{"arcade"};
    std::vector<SequenceCreator> saved_;
    CNextSceneManager drawList_;
    CNextTaskManager* appTasks_ = nullptr;
    FakeCockpit cockpit_;
    GameOptions options_;
    CNextSequence* screen_ = nullptr;
};

// These wrappers give the Create functions the signature of a sequence creator. The intermission
// is the one that passes its argument on, since it receives the battle's load helper that way.
CNextSequence* RealNotice(void*) { return CNoticeSequence::Create(); }
CNextSequence* RealCharaIntro(void*) { return CMenuCharaIntro::Create(); }
CNextSequence* RealStageIntro(void*) { return CMenuStageIntro::Create(); }
CNextSequence* RealInterMission(void* a) { return CMenuInterMission::Create(a); }
CNextSequence* RealWinComment(void*) { return CMenuWinComment::Create(); }
CNextSequence* RealContinue(void*) { return CMenuContinue::Create(); }
CNextSequence* RealGameOver(void*) { return CMenuGameOver::Create(); }
CNextSequence* RealNewChallenger(void*) { return CMenuNewChallenger::Create(); }

// ---------------------------------------------------------------------------
// The kit's packs
// ---------------------------------------------------------------------------

TEST_F(Arcade, EveryKitPackHasItsScreensShapeAndEveryAddressedPicture) {
    // The expected number of compose entries for a kind, and the picture numbers that must be
    // found in its pack. The two longer picture lists are completed by the loops below.
    struct Case {
        int kind;
        size_t compose;
        std::vector<int32_t> pictures;
    } cases[] = {
        {1, 0, {}},
        {2, 67, {3, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 28}},
        {3, 103, {}},
        {4, 4, {}},
        {5, 12, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {6, 4, {}},
        {8, 2, {}},
    };
    // The index is the row's place in the table, not its kind: cases[2] is kind 3 and gets
    // pictures 7 to 109, while cases[1] is kind 2 and gets 29 to 69 without 49.
    for (int n = 7; n <= 109; ++n) cases[2].pictures.push_back(n);
    for (int n = 29; n <= 69; ++n)
        if (n != 49) cases[1].pictures.push_back(n);
    for (const Case& c : cases) {
        const kit::MenuLayout& layout = KitLayout(c.kind);
        const kit::Bytes pack = kit::WriteMenuLayoutPack(layout);
        CMenuResourceManager r;
        r.HoldBytes(c.kind, pack.data(), pack.size());
        EXPECT_EQ(1, r.Parse(&graphic_)) << "kind " << c.kind;
        EXPECT_EQ(0, r.CheckShape()) << "kind " << c.kind;
        EXPECT_EQ(c.compose, layout.compose.size()) << "kind " << c.kind;
        for (int32_t n : c.pictures) {
            int32_t rect[4] = {};
            EXPECT_TRUE(r.GetImage(n, nullptr, rect)) << "kind " << c.kind << " picture " << n;
            // The last two values of the rectangle are its size, so a picture that is listed but
            // empty fails here.
            EXPECT_GT(rect[2] * rect[3], 0) << "kind " << c.kind << " picture " << n;
        }
        for (const MenuSpriteItem& item : layout.items) EXPECT_LE(item.priority, 998) << "kind " << c.kind;
    }
    // Read as another screen's, a pack is refused, and what was read stays.
    const kit::Bytes stage = kit::WriteMenuLayoutPack(KitLayout(2));
    CMenuResourceManager wrong;
    // The stage pack is kind 2 but is announced as kind 4. Parse must answer 0, yet the 29 items
    // it had read are still there afterwards.
    wrong.HoldBytes(4, stage.data(), stage.size());
    EXPECT_EQ(0, wrong.Parse(&graphic_));
    EXPECT_EQ(29u, wrong.Data().Items().Count());
}

// ---------------------------------------------------------------------------
// Timing and hand-over, one table
// ---------------------------------------------------------------------------

TEST_F(Arcade, EachScreenLastsItsTimeAndHandsOverToItsFollower) {
    struct Case {
        const char* what;
        int32_t id;
        SequenceCreator real;
        std::function<void()> setup;
        std::function<void(uint32_t, CNextSequence*)> input;
        int32_t next;
        int64_t mainFrames;  // -1: not checked
    };
    // Both keys go down in every frame of the main state, so a screen that reacted to either would
    // end early and miss its expected count.
    auto pressEveryFrame = [](uint32_t, CNextSequence*) { PressOn(0, InputBits::D), PressOn(0, InputBits::Start); };
    // Presses D once, before the frame numbered at. The expected counts are one higher than that
    // number: a press at 30 is seen in the next frame and the hand-over follows one frame later,
    // which gives 31.
    auto decideAt = [](uint32_t at, int device) {
        return [at, device](uint32_t f, CNextSequence*) {
            if (f == at) PressOn(device, InputBits::D);
        };
    };
    auto mode = [](int32_t m) { return [m] { GetGameState().mode = m; }; };
    const Case cases[] = {
        // The notice: 121 frames of its timer, one frame fading out; keys change nothing.
        {"notice", SequenceId::Notice, RealNotice, nullptr, nullptr, SequenceId::CorpLogo, 122},
        {"notice, keys pressed", SequenceId::Notice, RealNotice, nullptr, pressEveryFrame, SequenceId::CorpLogo, 122},
        {"character intro", SequenceId::CharaIntro, RealCharaIntro, mode(1), nullptr, SequenceId::StageIntro, 600},
        {"character intro, skipped", SequenceId::CharaIntro, RealCharaIntro, mode(1), decideAt(30, 0),
         SequenceId::StageIntro, 31},
        {"stage intro", SequenceId::StageIntro, RealStageIntro, mode(1), nullptr, SequenceId::Battle, 420},
        {"stage intro, story", SequenceId::StageIntro, RealStageIntro, mode(10), nullptr, SequenceId::Story, 420},
        {"stage intro, side 1 skips in mode 5", SequenceId::StageIntro, RealStageIntro, mode(5), decideAt(40, 1),
         SequenceId::Battle, 41},
        {"stage intro, side 1 cannot skip in mode 1", SequenceId::StageIntro, RealStageIntro, mode(1),
         decideAt(40, 1), SequenceId::Battle, 420},
        {"new challenger", SequenceId::NewChallenger, RealNewChallenger, mode(3), nullptr, SequenceId::CharaSelect,
         240},
        {"game over, a skip in the first 180 frames is not taken", SequenceId::GameOver, RealGameOver, mode(1),
         decideAt(100, 0), SequenceId::Ranking, 962},
        {"game over, skipped after 180 frames", SequenceId::GameOver, RealGameOver, mode(1), decideAt(200, 0),
         SequenceId::Ranking, 201},
        {"game over, auto-save", SequenceId::GameOver, RealGameOver,
         [] { GetGameState().mode = 1, GetGameOptions().system.AutoSave() = 1; }, nullptr, SequenceId::AutoSave, -1},
        {"game over, story", SequenceId::GameOver, RealGameOver, mode(10), nullptr, SequenceId::Information, -1},
        {"win comment, the player won", SequenceId::WinComment, RealWinComment, mode(1), nullptr,
         SequenceId::StageIntro, -1},
        {"win comment, the player lost, continue on", SequenceId::WinComment, RealWinComment,
         [this] {
             // The side's count-down is what marks the player as the loser in these rows. The row
             // before leaves it off and goes on to the next stage.
             GetGameState().mode = 1, GetGameOptions().system.continuePlay = 1;
             cockpit_.tasks[0].countingDown = true;
         },
         nullptr, SequenceId::Continue, -1},
        {"win comment, the player lost, continue off", SequenceId::WinComment, RealWinComment,
         [this] {
             GetGameState().mode = 1, GetGameOptions().system.continuePlay = 0;
             cockpit_.tasks[0].countingDown = true;
         },
         nullptr, SequenceId::GameOver, -1},
        {"win comment, the player lost and bought a continue", SequenceId::WinComment, RealWinComment,
         [this] {
             // The continue flag is set here and continuePlay is left as the saved options have
             // it, so the purchase is what leads back to the character selection.
             GetGameState().mode = 1, GetGameState().progress[0].continueFlag = 1;
             cockpit_.tasks[0].countingDown = true;
         },
         nullptr, SequenceId::CharaSelect, -1},
        {"win comment, the route is finished", SequenceId::WinComment, RealWinComment,
         [] { GetGameState().mode = 1, GetGameState().progress[0].finished = 1; }, nullptr, SequenceId::Ending, -1},
        {"continue, the count-down is over", SequenceId::Continue, RealContinue, mode(1), nullptr,
         SequenceId::GameOver, -1},
        {"continue, bought", SequenceId::Continue, RealContinue,
         [this] {
             // Unlike the row before, the cockpit is still counting, at 9, so the screen ends
             // because of the purchase and not because the count ran out.
             GetGameState().mode = 1, GetGameState().progress[0].continueFlag = 1;
             cockpit_.tasks[0].countingDown = true, cockpit_.tasks[0].countDown = 9;
         },
         nullptr, SequenceId::CharaSelect, -1},
    };
    // SetUp runs once for the whole table, so each row clears the sequences, the hand-overs, the
    // game state, the options and the cockpit itself. Without that, the auto-save option of one
    // row would change the follower of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNextSequence::DeleteAll();
        g_handOvers.clear();
        GetGameState().Reset();
        GetGameState().cockpit = &cockpit_;
        GetGameState().selection[0].device = 0, GetGameState().selection[1].device = 1;
        GetGameOptions() = options_;
        cockpit_ = FakeCockpit{};
        // Runs after all the resets, so that its values survive them.
        if (c.setup) c.setup();
        // The limit lies well above the longest expected time of 962 frames. A screen that never
        // hands over ends with id -1 and fails the comparison.
        const Run run = RunScreen(c.id, c.real, c.input, 1500);
        EXPECT_EQ(c.next, run.next.id);
        if (c.mainFrames >= 0) {
            EXPECT_EQ(c.mainFrames, run.mainFrames);
        }
    }
}

// Pictures drawn with words: the staff roll in the language's layout
// folder, the notice and the comic beside the English file with the
// language's code.
TEST(ArcadeLanguageFiles, ThePicturesWithWordsComeFromTheChosenLanguage) {
    EXPECT_STREQ("data/menu/menu_ger", ArcadeLayoutFolder(ArcadeMenuKind::Ending, 2));
    EXPECT_STREQ("data/menu/menu_eng", ArcadeLayoutFolder(ArcadeMenuKind::Ending, 1));
    EXPECT_STREQ("data/menu/menu_kor", ArcadeLayoutFolder(ArcadeMenuKind::Ranking, 6)) << "the page titles";
    EXPECT_STREQ("data/menu/menu_eng", ArcadeLayoutFolder(ArcadeMenuKind::Cockpit, 2)) << "no words";
    // The language code goes in front of the extension. Language 1 keeps the plain name, as does
    // 7, which has no code. In the last row the dot belongs to a folder, so the code goes to the
    // end of the path and does not split "menu.v2".
    const struct {
        const char* path;
        int32_t language;
        const char* file;
    } kCases[] = {
        {"data/menu/notice/notice.dds", 1, "data/menu/notice/notice.dds"},
        {"data/menu/notice/notice.dds", 3, "data/menu/notice/notice_fra.dds"},
        {"data/menu/ending/ending_comic.bin", 0, "data/menu/ending/ending_comic_jpn.bin"},
        {"data/menu/ending/ending_comic.bin", 6, "data/menu/ending/ending_comic_kor.bin"},
        {"data/menu/ending/ending_comic.bin", 7, "data/menu/ending/ending_comic.bin"},
        {"data/menu.v2/notice", 2, "data/menu.v2/notice_ger"},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.file, ArcadeLanguageFile(c.path, c.language)) << c.path << " " << c.language;
}

// The route's final battle (battle index 8, its extra-battle word set):
// won, the route is finished and the win comment leads to the ending with
// the player's quote; lost, the run is over (the cockpit goes straight to
// its name entry and never counts down), yet the opponent is the winner,
// quotes his line at the player, and the table sends the run to game over
// even with continues on.
TEST_F(Arcade, TheFinalBattleWonLeadsToTheEndingAndLostToGameOverWithTheWinnersQuote) {
    struct Case {
        const char* what;
        bool won;
        int32_t next;
        int32_t quote;  // 15 x winner + loser: the player is 0, the final opponent 14
    };
    for (const Case& c : {Case{"won", true, SequenceId::Ending, 15 * 0 + 14},
                          Case{"lost", false, SequenceId::GameOver, 15 * 14 + 0}}) {
        SCOPED_TRACE(c.what);
        CNextSequence::DeleteAll();
        g_handOvers.clear();
        GetGameState().Reset();
        GetGameState().cockpit = &cockpit_;
        // Restored before continuePlay is switched on, so that both rows start from the same
        // options.
        GetGameOptions() = options_;
        GetGameOptions().system.continuePlay = 1;
        cockpit_ = FakeCockpit{};
        GameState& game = GetGameState();
        game.mode = GameMode::ArcadeSide0;
        game.selection[0].device = 0, game.selection[1].device = 1;
        game.selection[0].character = 0, game.selection[1].character = 14;
        PlayerProgress& p = game.progress[0];
        p.battleIndex = kRouteBattles - 1;
        p.maxWins = 1;
        p.finished = c.won ? 1 : 0;
        // The winning and losing sides pick the characters for the quote: won gives 15 x 0 + 14 =
        // 14, lost gives 15 x 14 + 0 = 210.
        GetBattleState().matchWinnerSide = c.won ? 0 : 1;
        GetBattleState().matchLoserSide = c.won ? 1 : 0;
        bool lost = !c.won;
        // Matches neither expected quote, so the check after the run also proves that the screen
        // reached its main state and the callback ran.
        int32_t quote = -1;
        const Run run = RunScreen(SequenceId::WinComment, RealWinComment,
                                  [&](uint32_t, CNextSequence* screen) {
                                      // The cast holds because RunScreen passes the screen that
                                      // RealWinComment made. Both values are read again before
                                      // every frame, so those from the last frame before the
                                      // hand-over remain.
                                      const auto* comment = static_cast<const CMenuWinComment*>(screen);
                                      lost = comment->PlayerLost();
                                      quote = comment->Quote();
                                  },
                                  1500);
        EXPECT_EQ(c.next, run.next.id);
        EXPECT_EQ(!c.won, lost);
        EXPECT_EQ(c.quote, quote);
    }
    // The fixture does not reset the battle state, so the test clears the sides it has set.
    GetBattleState().matchWinnerSide = GetBattleState().matchLoserSide = 0;
}

TEST_F(Arcade, TheStageIntroductionFixesOpponentAndStageOnItsFirstFrame) {
    GameState& game = GetGameState();
    game.mode = 1;
    // Starting the run fills the opponents and stages that are read below. The battle index is
    // moved to 2 afterwards, to pick a row other than the first.
    game.StartArcade(0);
    game.progress[0].battleIndex = 2;
    const int32_t opponent = game.progress[0].opponents[2], stage = game.progress[0].stages[2];
    // Driven by hand and not through RunScreen, because the choice has to be looked at after the
    // very first frame, before the layout has been loaded.
    RegisterSequenceCreator(SequenceId::StageIntro, RealStageIntro);
    auto* intro = static_cast<CMenuStageIntro*>(CreateSequence(SequenceId::StageIntro));
    Frame();
    EXPECT_EQ(opponent, game.selection[1].character);
    EXPECT_EQ(stage, game.nextStage);
    // The cockpit counts battles from 1, so index 2 is shown as battle 3.
    EXPECT_EQ(3, cockpit_.tasks[0].BattleNumber());
    // No stage has this number. If the screen chose again in a later frame, it would overwrite the
    // 99 and the checks below would fail.
    game.nextStage = 99;  // whatever happens later
    // Steps until the main state is reached, waiting for the loader each time. The bound of 10
    // frames keeps a failed load from hanging the test.
    for (int i = 0; i < 10 && intro->GetState() < 2; ++i) NextFile::WaitIdle(), Frame();
    Frame();
    EXPECT_EQ(99, game.nextStage) << "chosen once";
    EXPECT_EQ(99, intro->Stage());
    // A stage outside 0..11 shows stage 0's row.
    EXPECT_EQ(19, GetStageIntroRow(99).pictures[0]);
    EXPECT_EQ(540.0f, GetStageIntroRow(-1).mapX);
}

TEST_F(Arcade, AJoiningPlayerInterruptsTheStageIntroductionWithANewChallenger) {
    GameState& game = GetGameState();
    game.mode = 1;
    game.StartArcade(0);
    const Run run = RunScreen(SequenceId::StageIntro, RealStageIntro,
                              [](uint32_t f, CNextSequence*) {
                                  // Device 3 belongs to neither side yet. The press at 50 gives 51
                                  // main frames by the same count as a skip in the timing table.
                                  if (f == 50) PressOn(3, InputBits::Start);
                              },
                              600);
    EXPECT_EQ(SequenceId::NewChallenger, run.next.id);
    EXPECT_EQ(51, run.mainFrames);
    EXPECT_EQ(3, game.mode) << "mode 1 becomes 3 on the join";
    EXPECT_EQ(3, game.selection[1].device) << "the side takes the device that pressed";
}

// ---------------------------------------------------------------------------
// Intermission
// ---------------------------------------------------------------------------

TEST_F(Arcade, TheIntermissionWaitsForTheLoadHoldsItsPicturesAndSpellsTwoLineNames) {
    GameState& game = GetGameState();
    game.mode = 1;
    game.playing = 1;
    game.selection[0].character = 10, game.selection[1].character = 12;
    SlowLoad load;
    CNextTaskInitHelper helper;
    // The helper is the sequence's argument; through it the intermission learns which task it has
    // to wait for.
    helper.Add(&load);
    RegisterSequenceCreator(SequenceId::InterMission, RealInterMission);
    auto* im = static_cast<CMenuInterMission*>(CreateSequence(SequenceId::InterMission, &helper));
    Frame();
    ASSERT_EQ(2, im->GetState()) << "no loading of its own";
    ASSERT_EQ(104, im->ItemCount());
    PressOn(0, InputBits::D);  // skipped at once
    // Long enough to pass frame 280, where the pictures stop, and to show that the earlier skip
    // does not end the screen while the load is open.
    for (int f = 0; f < 300; ++f) Frame();
    ASSERT_TRUE(InList(im) && !im->IsEndRequested()) << "a skip waits for the load";
    EXPECT_TRUE(im->Item(40)->IsPaused()) << "the pictures hold still after 280 frames";
    // "Dark Knight" (11 letters) takes items 39 to 49 on two lines; "Odile"
    // on side 1 is no longer than six letters: one line.
    EXPECT_FALSE(im->Item(50)->IsActive()) << "letters past the name are off";
    EXPECT_TRUE(im->Item(39)->IsActive());
    EXPECT_TRUE(im->Item(49)->IsActive());
    load.ready = true;
    // A few frames are allowed between the load being ready and the screen ending. The list is
    // checked first in the condition, because the screen must not be read once it is gone.
    for (int f = 0; f < 5 && InList(im) && !im->IsEndRequested(); ++f) Frame();
    EXPECT_TRUE(!InList(im) || im->IsEndRequested());
    EXPECT_EQ(0, game.intermissionAborted);
    EXPECT_TRUE(g_handOvers.empty()) << "the battle behind it runs next";
}

TEST_F(Arcade, ALongNameIsSplitIntoTwoLinesThatKeepTheirPlaces) {
    RegisterSequenceCreator(SequenceId::InterMission, RealInterMission);
    GetGameState().selection[0].character = 14, GetGameState().selection[1].character = 13;
    // Without a helper there is no battle load to follow; this test looks at the placing of the
    // letters only.
    auto* im = static_cast<CMenuInterMission*>(CreateSequence(SequenceId::InterMission, nullptr));
    Frame();
    Frame();
    // "Dark Lord" (9 letters) is split after 5: "Dark " above, "Lord" below.
    CMenuResourceManager* common = GetCommonMenuResource();
    int32_t rect[4] = {};
    ASSERT_TRUE(common->GetImage(64, nullptr, rect));
    // The height of this letter picture is the distance expected between the two lines.
    const float h = static_cast<float>(rect[3]);
    // Letters take consecutive items from 39: the five of "Dark " with its space are 39 to 43, and
    // the four of "Lord" are 44 to 47, so 48 must be off.
    const float lineY = im->Item(39)->WorldY();
    EXPECT_FLOAT_EQ(lineY + h, im->Item(44)->WorldY()) << "the second line a letter's height lower";
    EXPECT_TRUE(im->Item(47)->IsActive());
    EXPECT_FALSE(im->Item(48)->IsActive());
    // The first line's letters sit where they would in the whole name.
    im->SpellName("Dark Lord", 65, 77, 0, 0);
    // The same name is spelled again, unsplit, from item 65. If the distance between the two first
    // letters also holds for the next four, the split has not changed the spacing of the first
    // line.
    const float shadow = im->Item(65)->WorldX() - im->Item(39)->WorldX();
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(shadow, im->Item(65 + i)->WorldX() - im->Item(39 + i)->WorldX()) << i;
    // The second line is centred on its own, on the name's anchor.
    const float anchor = im->Item(39)->GetEntry().x + kArcadeLayoutOffsetX;
    // An item's position is its centre, so half a width is taken off the first letter and added to
    // the last. The middle between these outer edges must be the anchor.
    const float left = im->Item(44)->WorldX() - static_cast<float>(im->Item(44)->GetRect().width) / 2;
    const float right = im->Item(47)->WorldX() + static_cast<float>(im->Item(47)->GetRect().width) / 2;
    EXPECT_FLOAT_EQ(anchor, (left + right) / 2);
}

// With the kit's pack, no two fighters share a large or small portrait or a
// title on either side (the Ninja, the Necromancer and the Dark Lord once
// wore the Hero's and the Dark Knight's); each picture is in the pack.
TEST_F(Arcade, EveryFighterHasHisOwnIntermissionPictures) {
    CMenuResourceManager* common = GetCommonMenuResource();
    ASSERT_NE(nullptr, common);
    // One set for each of the four uses, so a number may appear in two uses but not twice within
    // the same one.
    std::set<int32_t> seen[4];
    for (int32_t c = 0; c < kCharacterCount; ++c) {
        const int32_t pictures[4] = {GetCharaLayoutAnime(c), GetCharaLayoutAnime2(c), GetCharaTitlePicture(c, 0),
                                     GetCharaTitlePicture(c, 1)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(seen[k].insert(pictures[k]).second) << "fighter " << c << " shares picture " << pictures[k];
            int32_t rect[4] = {};
            EXPECT_TRUE(common->GetImage(pictures[k], nullptr, rect)) << c << " " << pictures[k];
            EXPECT_GT(rect[2] * rect[3], 0) << c << " " << pictures[k];
        }
    }
    // An older pack without them keeps the shared ones.
    ReleaseCommonMenuResource();
    // With the common resource released, the new pictures cannot be found and the lookups answer
    // the shared numbers instead of failing.
    EXPECT_EQ(21, GetCharaLayoutAnime(14));
    EXPECT_EQ(9, GetCharaLayoutAnime2(14));
    EXPECT_EQ(38, GetCharaTitlePicture(14, 1));
    EXPECT_EQ(30, GetCharaLayoutAnime(8));
}

// ---------------------------------------------------------------------------
// Small rules
// ---------------------------------------------------------------------------

TEST(ArcadeRules, QuotesAgainstOrByCharacter14AreAlwaysTheSpecificOne) {
    // Rows with character 14 expect 15 x winner + loser whatever the draw is. Between 3 and 4, a
    // draw of 0.5 gives the specific quote 15 x 3 + 4 = 49, while 0.1 gives a general one past the
    // specific block of 0 to 224: 231 for second 0, 232 for second 7.
    struct Case {
        int32_t w, l;
        float draw;
        uint32_t second;
        int32_t quote;
    } cases[] = {
        {14, 3, 0.0f, 0, 15 * 14 + 3}, {3, 14, 0.0f, 1, 15 * 3 + 14}, {3, 4, 0.5f, 1, 49},
        {3, 4, 0.1f, 0, 231},          {3, 4, 0.1f, 7, 232},          {0, 0, 0.9f, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.quote, ChooseWinQuote(c.w, c.l, c.draw, c.second)) << c.w << " " << c.l;
}

TEST(ArcadeRules, TheContinueSwirlNeverReachesTheCentre) {
    EXPECT_FLOAT_EQ(450.0f, ContinueSwirlRadius(0, 9));
    EXPECT_FLOAT_EQ(150.0f, ContinueSwirlRadius(720, 0)) << "the fraction is held at 1";
    // A count of -1, meaning no count-down, is held at the same smallest radius and does not
    // shrink it further.
    EXPECT_FLOAT_EQ(150.0f, ContinueSwirlRadius(600, -1));
    EXPECT_GT(ContinueSwirlRadius(1 << 20, 0), 0.0f);
    // Ten is not a single digit, so there is no picture for it and the answer is -1.
    EXPECT_EQ(-1, ContinueDigitPicture(10));
    EXPECT_EQ(13, ContinueDigitPicture(9));
}

TEST(ArcadeRules, SideQueriesFollowTheMode) {
    GameState& game = GetGameState();
    // This test has no fixture to restore the shared game state, so it saves the mode and puts it
    // back at the end.
    const int32_t saved = game.mode;
    struct Case {
        int32_t mode, player, opponent;
    } cases[] = {{1, 0, 1}, {2, 1, 0}, {3, 0, 1}, {4, 1, 0}, {7, 0, 1}};
    for (const Case& c : cases) {
        game.mode = c.mode;
        EXPECT_EQ(c.player, GetPlayerSideByMode()) << c.mode;
        EXPECT_EQ(c.opponent, GetOpponentSideByMode()) << c.mode;
    }
    // A number that is not a side still gives a valid one, 0.
    EXPECT_EQ(0, GetOtherSide(5));
    EXPECT_EQ(1, GetOtherSide(0));
    // Single-player arcade: start on device 3 counts for side 1, which has no device yet.
    game.mode = 1;
    game.selection[1].device = -1;
    GetGameInputs().Record(GameInputs::kMenuGroup, 3).raw.pressed = InputBit(InputBits::Start);
    EXPECT_TRUE(IsStartPressed(1));
    // Nothing else releases the key in this test; left down, it would be seen by whichever test
    // reads the device next.
    GetGameInputs().Record(GameInputs::kMenuGroup, 3).raw.pressed = 0;
    game.mode = saved;
}

// ---------------------------------------------------------------------------
// Typewriter
// ---------------------------------------------------------------------------

class Typewriter : public ::testing::Test {
protected:
    void SetUp() override {
        // After C++ escaping, the first message is the five characters A, B, backslash, n, C, and
        // the last is X followed by two backslashes. The typewriter tests count these stored
        // characters, not the ones finally drawn.
        const kit::Bytes table = kit::WriteUnicodeMessageTable({u"AB\\nC", u"Hello", u"There", u"X\\\\"});
        data_.Data().SetMessageFile(table.data(), table.size());
        data_.Data().Relocate();
        tasks_ = CNextTaskManager::Create(&scene_, "tw");
        GetGameState().mode = 1;
        task_ = CMessageTask::Create(tasks_, &scene_, 0);
        ASSERT_NE(nullptr, task_);
        task_->SetMessages(&data_);
    }
    void TearDown() override {
        tasks_->Release();
        // Releasing the manager has to destroy the task and also clear the global pointer to it,
        // or the next test would find a dead task.
        EXPECT_EQ(nullptr, GetMessageTask());
        GetGameState().mode = 0;
        for (int d = 0; d < GameInputs::kSlots; ++d) GetGameInputs().Record(GameInputs::kMenuGroup, d).raw.pressed = 0;
    }
    // Advances the task by one step and then reads how much of the newest line is revealed. The
    // answer is -1 for a whole line and -2 when the scene has no line, so each call also costs a
    // frame.
    int32_t Visible() {
        task_->Step();
        return task_->Scene().LineCount() ? task_->Scene().Line(0).visible : -2;
    }
    CMessageData data_;
    CNextSceneManager scene_;
    CNextTaskManager* tasks_ = nullptr;
    CMessageTask* task_ = nullptr;
};

TEST_F(Typewriter, RevealsAtItsSpeedAndHidesHalfAnEscape) {
    task_->Speed() = 0.5f;
    task_->AddLine(0);
    // Half a character per step, starting from nothing: the third step has reached 1.0 and shows
    // one. The eleventh reaches 5.0, the full length, which is reported as -1 and not as 5.
    const int32_t expect[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, -1};
    for (int32_t e : expect) EXPECT_EQ(e, Visible());
    char16_t out[16];
    // Three characters reach as far as the backslash but not the n that completes the escape, so A
    // and B are all that is copied.
    EXPECT_EQ(2u, CMessageScene::VisibleText(u"AB\\nC", 3, out, 16)) << "the lone backslash is hidden";
    EXPECT_EQ(3u, CMessageScene::VisibleText(u"X\\\\", -1, out, 16)) << "two backslashes both show";
    EXPECT_EQ(1u, CMessageScene::VisibleText(u"X\\\\", 2, out, 16)) << "but not the first alone";
}

TEST_F(Typewriter, AWholeLineStays302FramesThenTheTaskFinishes) {
    // Far more than the line's length, so one step completes it. The first frame still shows
    // nothing, which gives 1 + 302 = 303 frames in all.
    task_->Speed() = 100.0f;
    task_->AddLine(1);
    int whole = 0, frames = 0;
    while (!task_->IsFinished() && frames < 1000) {
        ++frames;
        if (Visible() == -1) ++whole;
    }
    EXPECT_EQ(302, whole) << "after one frame of nothing";
    EXPECT_EQ(303, frames);
}

TEST_F(Typewriter, ANotANumberSpeedShowsTheLineWholeAtOnce) {
    task_->Speed() = std::numeric_limits<float>::quiet_NaN();
    task_->AddLine(1);
    EXPECT_EQ(-1, Visible());
    // Turning the speed negative must not take back a line that is already whole.
    task_->Speed() = -1.0f;
    EXPECT_EQ(-1, Visible());
}

TEST_F(Typewriter, SkipRightsFollowTheModeAndADecideCompletesThenAdvances) {
    struct Case {
        int32_t mode;
        bool p1, p2;
    } cases[] = {{1, true, false}, {2, false, true}, {7, false, false}, {0, true, true}, {5, true, true}};
    for (const Case& c : cases) {
        GetGameState().mode = c.mode;
        // Create is called again while task_ is still alive, and task_ is then asked. The test
        // relies on the new mode reaching the existing task.
        CMessageTask::Create(tasks_, &scene_, 0);
        EXPECT_EQ(c.p1, task_->SkipAllowed(0)) << c.mode;
        EXPECT_EQ(c.p2, task_->SkipAllowed(1)) << c.mode;
    }
    GetGameState().mode = 1;
    CMessageTask::Create(tasks_, &scene_, 0);
    task_->SetMessages(&data_);
    // At this speed the five letters of "Hello" need about fifty steps, so a whole line on the
    // second step can only come from the key press.
    task_->Speed() = 0.1f;
    task_->AddLine(1);
    task_->AddLine(2);
    GetGameState().selection[0].device = 0;
    Visible();
    // Nothing clears the key here, since Frame() is not used, so the following steps see it as
    // pressed again. That is what serves as the second press below.
    GetGameInputs().Record(GameInputs::kMenuGroup, 0).raw.pressed = InputBit(InputBits::D);
    EXPECT_EQ(-1, Visible()) << "the first press completes the line";
    EXPECT_EQ(0u, task_->CurrentIndex());
    Visible();
    EXPECT_EQ(1u, task_->CurrentIndex()) << "the second moves on";
}

TEST_F(Typewriter, AChangeOfSpeakerKeepsTheEarlierLineDimmed) {
    task_->Speed() = 100.0f;
    // A line is added with the template as it stands at that moment. Both lines therefore share
    // the colour, while the speaker changes between them.
    task_->Template().speaker = 0;
    task_->Template().color = 0xFF102030u;
    task_->AddLine(1);
    task_->Template().speaker = 1;
    task_->AddLine(2);
    // A whole line leaves by itself after 303 steps, so 400 are enough; the guard ends the loop if
    // the task never advances.
    int guard = 0;
    while (task_->CurrentIndex() == 0 && guard++ < 400) task_->Step();
    task_->Step();
    ASSERT_EQ(2u, task_->Scene().LineCount());
    // The newest line is number 0, so the earlier speaker's line has moved to number 1.
    EXPECT_EQ(1, task_->Scene().Line(1).message);
    // Only the alpha byte is halved, from FF to 7F; the three colour bytes stay as the template
    // gave them.
    EXPECT_EQ(0x7F102030u, task_->Scene().Line(1).color) << "alpha 255 becomes 127";
}

// ---------------------------------------------------------------------------
// Fade task and layout guards
// ---------------------------------------------------------------------------

TEST(ArcadeFade, AFadeStartsOnTheStepItsDelayRunsOut) {
    CNextSceneManager list;
    CNextTaskManager* tasks = CNextTaskManager::Create(&list, "fade");
    CreateGlobalFade(tasks, &list);
    for (int32_t delay : {0, 5}) {
        // The starting colour differs from the fade's target of 0, so the step on which it changes
        // shows when the fade began. Alpha is masked out, because it moves during the fade.
        SetFadeColor(0x123456);
        CMenuFadeInOutTask* fade = CMenuFadeInOutTask::Create(tasks, 0);
        fade->FadeIn(30, 0x000000, delay);
        int steps = 0;
        while ((GetFadeColor() & 0xFFFFFFu) == 0x123456u && steps < 20) fade->Step(), ++steps;
        // With delay 0 the first step already starts the fade, and with delay 5 the sixth does.
        // The loop's limit of 20 lies above both.
        EXPECT_EQ(delay + 1, steps) << "delay " << delay;
        EXPECT_EQ(0u, GetFadeColor() & 0xFFFFFFu);
        // Ends this fade before the next round creates another under the same manager.
        fade->SetAlive(false);
    }
    tasks->Release();
}

TEST_F(Arcade, ParentsThatCloseACycleAreRefusedAndFollowTheirParentsScale) {
    CNextSceneManager scene;
    CNextTaskManager* tasks = CNextTaskManager::Create(&scene, "items");
    std::vector<CMenuSpriteTask*> items;
    // Item 0 has no parent, items 1 and 2 name each other, and item 3 hangs from item 1.
    const int32_t parents[] = {-1, 2, 1, 1};
    for (int i = 0; i < 4; ++i) {
        MenuSpriteItem e{};
        e.visible = 1, e.alpha = 1, e.scaleX = e.scaleY = 1, e.picture = -1;
        // The items stand 100 apart, item 1 at 200 and item 3 at 400, so the distance between
        // child and parent is 200.
        e.x = 100.0f * static_cast<float>(i + 1), e.y = 50;
        e.parent = parents[i];
        auto* t = new CMenuSpriteTask(tasks, &scene, 0);
        t->SetupArcade(nullptr, e);
        items.push_back(t);
    }
    // Linking waits until all the items exist, because item 1 names item 2, which is created after
    // it.
    for (CMenuSpriteTask* t : items) t->LinkArcadeParent(items);
    // 1 -> 2 -> 1 would never end: the second link is refused.
    EXPECT_EQ(items[2], items[1]->GetParent());
    EXPECT_EQ(nullptr, items[2]->GetParent());
    EXPECT_EQ(items[1], items[3]->GetParent());
    EXPECT_FLOAT_EQ(400.0f + kArcadeLayoutOffsetX, items[3]->WorldX()) << "the place stays";
    items[3]->SetInheritScale(true);
    items[1]->SetEntryScale(2.0f, 2.0f);
    for (CMenuSpriteTask* t : items) t->LateUpdate();
    // The parent's scale of 2 stretches the child's distance from 200 to 400; the parent's own
    // position is unaffected.
    EXPECT_FLOAT_EQ(items[1]->GetPositionX() + 2.0f * 200.0f, items[3]->GetPositionX());
    tasks->Release();
}

// The win comment may have run the count down before the continue screen
// shows it: the digit under the first one and its shadow show that count,
// not the 9 the layout was drawn with.
TEST_F(Arcade, TheContinueScreenOpeningOnALowCountShowsNoNineBehindIt) {
    GetGameState().mode = 1;
    GetGameState().cockpit = &cockpit_;
    cockpit_ = FakeCockpit{};
    // The count stands at 3 before the screen is created, so it is the first digit the screen
    // shows.
    cockpit_.tasks[0].countingDown = true, cockpit_.tasks[0].countDown = 3;
    RegisterSequenceCreator(SequenceId::Continue, RealContinue);
    auto* s = static_cast<CMenuSequence*>(CreateSequence(SequenceId::Continue));
    for (int i = 0; i < 200; ++i) NextFile::WaitIdle(), Frame();
    ASSERT_EQ(25, s->ItemCount());
    // Digits are cut from a picture by rectangle, so two items with equal rectangles show the same
    // digit, wherever they stand on the screen.
    const auto sameRect = [](const CMenuSpriteTask* a, const CMenuSpriteTask* b) {
        return a->GetRect().x == b->GetRect().x && a->GetRect().y == b->GetRect().y &&
               a->GetRect().width == b->GetRect().width && a->GetRect().height == b->GetRect().height;
    };
    EXPECT_TRUE(sameRect(s->Item(21), s->Item(19))) << "the digit under the 3";
    EXPECT_TRUE(sameRect(s->Item(21), s->Item(20))) << "the 3's shadow";
    cockpit_.tasks[0].countDown = 2;
    // The digit underneath must now differ from the one on top; a few frames give the screen time
    // to notice the new count.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(sameRect(s->Item(21), s->Item(19))) << "the 3 leaves as the 2 comes";
}

TEST_F(Arcade, AScreenAddressingWhatItsLayoutLacksDoesNothing) {
    GetGameState().mode = 1;
    RegisterSequenceCreator(SequenceId::NewChallenger, RealNewChallenger);
    auto* s = static_cast<CMenuSequence*>(CreateSequence(SequenceId::NewChallenger));
    for (int i = 0; i < 20 && s->GetState() < 2; ++i) NextFile::WaitIdle(), Frame();
    // With 23 items the last valid index is 22, so 23 is the first one past the end, and 200 and
    // 500 below lie far outside.
    ASSERT_EQ(23, s->ItemCount());
    EXPECT_EQ(nullptr, s->Item(23));
    EXPECT_EQ(0, s->PlayEffect(1));
    s->PlayItemAnime(200, 3);
    s->SetItemPicture(500, 1);
    s->PlayItemAnime(1, 99);  // a step naming no animation drives nothing
    // The frames after the calls matter as well: a bad index that had been stored would take
    // effect when the items are next stepped.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_NE(99u, s->Item(1)->AnimationIndex());
}

}  // namespace
