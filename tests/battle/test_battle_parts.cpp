// The battle's smaller parts: the light's events, the menu cursor stack,
// the button icons, the null pause menu and fixed collision sphere, and the
// battle screen's tables (stage music, skip sides, demo picks, hand-over).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "actor/CharaEvent.h"
#include "actor/DummyCollision.h"
#include "app/BattleState.h"
#include "app/GameState.h"
#include "text/MessageData.h"
#include "app/MenuCursorStack.h"
#include "records/ModeInfo.h"
#include "app/SequenceFactory.h"
#include "records/StoryInfo.h"
#include "records/UnlockRecord.h"
#include "battle/BattleNames.h"
#include "battle/ButtonIcons.h"
#include "battle/GameLight.h"
#include "battle/PauseMenu.h"
#include "battle/StoryBranchBattleInfo.h"
#include "battle/VSMain.h"
#include "engine/NextRandom.h"
#include "tests/support/Utf8Cases.h"
#include "engine/NextSequence.h"
#include "engine/NextTask.h"
#include "tools/kit/MessageWriter.h"

namespace {

// Works with two sets of lights: the task's own, reached through Own(), and the graphics lights
// given by SetTarget(). Most checks ask which of the two an event has changed.
TEST(BattleLight, ColourChannelsAndEvents) {
    EXPECT_EQ(128u, GameLight::ChannelByte(0.5f));
    EXPECT_EQ(255u, GameLight::ChannelByte(1.5f));
    EXPECT_EQ(0u, GameLight::ChannelByte(-0.5f));
    EXPECT_EQ(0u, GameLight::ChannelByte(std::nanf("")));
    // The arguments are red, green, blue and alpha, while the packed value has alpha in its top
    // byte: 0.5 red becomes 80 and lands just below the FF of the alpha.
    EXPECT_EQ(0xFF80FF00u, GameLight::Argb(0.5f, 1.0f, 0.0f, 1.0f));

    GameLight light(nullptr, nullptr, 0);
    CNextLightManager target;
    light.SetTarget(&target);
    EXPECT_EQ(0xFFFFFFFFu, light.Own().Light(0).ambientArgb);
    EXPECT_EQ(180.0f, light.Own().Light(0).position.y);

    const uint32_t colourKind[4] = {0, 0, 1, 1};  // kind 1: light 0's diffuse, on the task's own lights
    const float red[3] = {1.0f, 0.0f, 0.0f};
    // The light is not chained to an actor, so the broadcast does not reach it. The same words are
    // then put into an event by hand and passed straight to OnCharaEvent: four selector words
    // first, the colour floats from word 4 on.
    BroadcastCharaEvent(colourKind, red);  // no actor chained: nothing
    CharaEvent e;
    e.type = CharaEventType::Light;
    for (int i = 0; i < 4; ++i) e.words[i] = colourKind[i];
    for (int i = 0; i < 3; ++i) e.SetF(4 + i, red[i]);
    light.OnCharaEvent(e);
    EXPECT_EQ(0xFFFF0000u, light.Own().Light(0).diffuseArgb);
    EXPECT_NE(0xFFFF0000u, target.Light(0).diffuseArgb) << "the graphics lights are left alone";

    // Word 2 picks the property and word 3 the set of lights. Words 5 and 6 still hold the zeros
    // of the red colour, so the position sent is (7, 0, 0).
    e.SetI(2, 3);  // light 0's position
    e.SetI(3, 0);  // on the graphics lights
    e.SetF(4, 7.0f);
    light.OnCharaEvent(e);
    EXPECT_EQ(7.0f, target.Light(0).position.x);
    e.SetI(2, 12);
    e.SetF(4, 99.0f);
    light.OnCharaEvent(e);
    EXPECT_EQ(7.0f, target.Light(0).position.x) << "kind 12 does nothing";

    // A point light event has its own layout: the position in words 1 to 3 and four colour
    // channels in words 7 to 10. It goes to light 2 of the graphics lights, where each 0.5 becomes
    // the byte 80.
    CharaEvent point;
    point.type = CharaEventType::PointLight;
    point.SetF(1, 1.0f);
    point.SetF(2, 2.0f);
    point.SetF(3, 3.0f);
    for (int i = 7; i <= 10; ++i) point.SetF(i, 0.5f);
    light.OnCharaEvent(point);
    EXPECT_EQ(0x80808080u, target.Light(2).diffuseArgb);
    EXPECT_EQ(3.0f, target.Light(2).position.z);

    // The earlier events left light 0 of the two sets different: red only on the task's own, the
    // position (7, 0, 0) only on the graphics one. Red and y = 180 on the target therefore show
    // that the reset overwrote it.
    CharaEvent reset;
    reset.type = CharaEventType::RoundReset;
    light.OnCharaEvent(reset);
    EXPECT_EQ(0xFFFF0000u, target.Light(0).diffuseArgb) << "the round reset copies the task's lights";
    EXPECT_EQ(180.0f, target.Light(0).position.y);
}

TEST(MenuCursor, StackOperations) {
    MenuCursorStack m;
    EXPECT_EQ(1, m.count[0]) << "count 1 on every level when new";
    EXPECT_EQ(1, m.count[31]);
    m.SetItemCount(3);
    m.SetCursor(2);
    m.Next();
    EXPECT_EQ(0, m.GetCursor()) << "2 wraps to 0";
    EXPECT_EQ(1, m.changed);
    m.Prev();
    EXPECT_EQ(2, m.GetCursor()) << "0 wraps to 2";
    // Lowering the count pulls the cursor back to count - 1, which is why 0 items give -1 here and
    // why cursor 5 with 2 items becomes 1 further down.
    m.SetItemCount(0);
    EXPECT_EQ(-1, m.GetCursor()) << "a count of 0 moves any cursor to -1";
    // SetCursor does not apply that limit: it accepts 0 although the level has no items, and this
    // gives Next and Prev a defined start.
    m.SetCursor(0);
    m.Next();
    EXPECT_EQ(0, m.GetCursor()) << "count 0: Next stays at 0";
    m.Prev();
    EXPECT_EQ(-1, m.GetCursor()) << "count 0: Prev gives -1";
    m.SetItemCount(6);
    m.SetCursor(5);
    m.SetItemCount(2);
    EXPECT_EQ(1, m.GetCursor());
    // There are 32 levels, 0 to 31, so 40 pushes run past the end and the depth must hold at 31.
    // The 40 pops below test the lower end in the same way.
    for (int i = 0; i < 40; ++i) m.Push();
    EXPECT_EQ(31, m.depth);
    m.SetCursor(4);
    m.Push();
    EXPECT_EQ(31, m.depth) << "stays at 31";
    EXPECT_EQ(0, m.GetCursor()) << "and that level is cleared again";
    EXPECT_EQ(0, m.changed);
    for (int i = 0; i < 40; ++i) m.Pop();
    EXPECT_EQ(0, m.depth);
}

TEST(ButtonIcons, CellRectangles) {
    struct Case {
        int32_t n, left, top;
    };
    // The sheet has 8 icons of 64 pixels to a row, so left = n % 8 * 64 and top = n / 8 * 64: icon
    // 23 is column 7, row 2, at (448, 128). The rectangle is filled in even though the returned
    // texture is null.
    for (const Case& c : {Case{0, 0, 0}, Case{7, 448, 0}, Case{8, 0, 64}, Case{9, 64, 64}, Case{23, 448, 128}}) {
        IconRect r;
        EXPECT_EQ(nullptr, GetButtonIconRect(c.n, &r)) << "no texture loaded";
        EXPECT_EQ(c.left, r.left) << c.n;
        EXPECT_EQ(c.top, r.top) << c.n;
        EXPECT_EQ(64, r.width);
        EXPECT_EQ(64, r.height);
    }
    FreeButtonIcons();
    FreeButtonIcons();  // twice is harmless
}

TEST(NullObjects, PauseMenuDummyAndFixedSphere) {
    CNextTaskManager* tasks = CNextTaskManager::Create(nullptr, "pause");
    ASSERT_NE(nullptr, tasks);
    IPauseMenu* menu = PauseMenuDummy::Create(tasks, nullptr);
    ASSERT_NE(nullptr, menu);
    menu->Open(0);
    menu->SetFighter(nullptr);
    for (int i = 0; i < 3; ++i) tasks->Run();
    EXPECT_EQ(0, menu->IsActive());
    EXPECT_EQ(0, menu->GetResult());
    tasks->Release();

    CDummyCollision c;
    // Nine different values show which field each getter reads: GetBonePosition returns position,
    // GetPrevBonePosition returns offset, and GetOffset returns sizes.
    c.position = {1, 2, 3};
    c.offset = {4, 5, 6};
    c.sizes = {7, 8, 9};
    c.Radius = 2.5f;
    EXPECT_EQ(nullptr, c.GetMotion());
    EXPECT_EQ(1u, c.GetBoneCount());
    // Bone 3 lies beyond the reported count of 1 and still has to give the same answers as bone 0.
    for (uint32_t bone : {0u, 3u}) {
        for (float frame : {0.0f, 12.0f}) {
            EXPECT_EQ(2.5f, c.GetRadius(bone, frame));
            float x = 0, y = 0, z = 0;
            c.GetOffset(bone, frame, &x, &y, &z);
            EXPECT_EQ(7.0f, x);
            EXPECT_EQ(9.0f, z);
        }
        EXPECT_EQ(2.0f, c.GetBonePosition(bone).y);
        EXPECT_EQ(6.0f, c.GetPrevBonePosition(bone).z);
    }
    EXPECT_EQ(0.0f, c.GetFrame());
}

TEST(BattleTables, StageMusic) {
    // Indexed by stage. Two pieces serve two stages each: 2 for stages 1 and 10, and 5 for stages
    // 4 and 11.
    const int32_t expected[12] = {7, 2, 1, 8, 5, 3, 9, 6, 4, 11, 2, 5};
    for (int s = 0; s < 12; ++s) EXPECT_EQ(expected[s], VSMain::StageMusic(s)) << s;
    EXPECT_EQ(-1, VSMain::StageMusic(-1));
    EXPECT_EQ(-1, VSMain::StageMusic(12)) << "a stage outside 0..11 reads no music";
}

// The end of a story battle: lost, the next scene plays the "L" scene; won,
// the next scene follows, unless _BattleNext queued a battle, which is then
// fought against the queued opponent on its stage, a scene number later.
TEST(BattleTables, AStoryBattleHandsItsOutcomeToTheNextScene) {
    // Both objects are shared by the whole process, so they are reset here and again at the end,
    // to keep a queued battle or a result from leaking into other tests.
    StoryInfo& info = GetStoryInfo();
    StorySessionWords& session = GetStorySession();
    info.Reset();
    session.Reset();
    EXPECT_EQ(SequenceId::Story, VSMain::AfterStoryBattle(false, 0));
    EXPECT_EQ(0, session.battleWon);
    EXPECT_EQ(SequenceId::Story, VSMain::AfterStoryBattle(true, 0));
    EXPECT_EQ(1, session.battleWon);

    info.scene = 2;
    info.chainedPending = 1, info.chainedOpponent = 7, info.chainedColour = 3, info.chainedStage = 5;
    EXPECT_EQ(SequenceId::Story, VSMain::AfterStoryBattle(false, 0)) << "a lost battle drops the chain's turn";
    EXPECT_EQ(1, info.chainedPending);
    // Winning uses up the queued battle: the pending flag is cleared, the scene goes from 2 to 3,
    // and opponent, colour and stage are copied out. The second argument is the human's side, so
    // with 1 the opponent goes into selection[0].
    EXPECT_EQ(SequenceId::Battle, VSMain::AfterStoryBattle(true, 1));
    EXPECT_EQ(0, info.chainedPending);
    EXPECT_EQ(3, info.scene);
    EXPECT_EQ(7, info.opponent);
    EXPECT_EQ(5, GetGameState().nextStage);
    EXPECT_EQ(7, GetGameState().selection[0].character) << "the opponent takes the side the human does not play";
    EXPECT_EQ(3, GetGameState().selection[0].colour);
    EXPECT_EQ(SequenceId::Story, VSMain::AfterStoryBattle(true, 1)) << "the chain is fought once";
    info.Reset();
    session.Reset();
}

TEST(BattleTables, SkipAndPauseSides) {
    // The expected values are bit masks: 1 for side 0, 2 for side 1, 3 for both and 0 for neither.
    // With the player on side 1, the modes that follow the player expect 2. The setting is shared,
    // so it is put back to 0 at the end.
    kdcs::GetKDCSInfo().playerSide = 1;
    struct Case {
        int32_t kind, mode, sides;
    };
    const Case cases[] = {
        {VSMain::kDemo, 5, 0}, {VSMain::kBattle, 0, 0}, {VSMain::kBattle, 1, 1}, {VSMain::kBattle, 2, 2},
        {VSMain::kBattle, 3, 3}, {VSMain::kBattle, 5, 3}, {VSMain::kBattle, 7, 3}, {VSMain::kBattle, 6, 2},
        {VSMain::kBattle, 9, 2}, {VSMain::kBattle, 11, 2}, {VSMain::kBattle, 12, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.sides, VSMain::SkipSides(c.kind, c.mode)) << c.mode;
    kdcs::GetKDCSInfo().playerSide = 0;
}

TEST(BattleTables, DemoPicksCountTheirDraws) {
    // A reset record leaves colours 5 and 6 locked, which is what limits the colour picks below to
    // 0 to 4.
    GetUnlockRecord().Reset();
    for (uint32_t seed = 1; seed < 40; ++seed) {
        RandomSeed(seed);
        SetRandomDrawCounter(0);
        const int32_t a = VSMain::PickDemoCharacter(-1);
        // Passing the first pick excludes it from the second. The -1 used for the first matches no
        // character and so excludes nothing.
        const int32_t b = VSMain::PickDemoCharacter(a);
        EXPECT_NE(a, b);
        for (int32_t c : {a, b}) {
            EXPECT_TRUE(c >= 0 && c <= 13 && c != 8 && c != 11) << c;
            EXPECT_LT(VSMain::PickDemoColour(c), 5) << "colours 5 and 6 locked";
        }
        int32_t extra[2];
        VSMain::DrawExtraValues(extra);
        EXPECT_NE(extra[0], extra[1]);
        EXPECT_TRUE(extra[0] >= 0 && extra[0] < 3 && extra[1] >= 0 && extra[1] < 3);
        // Replay the draws to count them: each pick draws until it fits.
        RandomSeed(seed);
        // The replay has to follow the order of the calls above, or the same seed would be
        // consumed differently: two characters, two colours, then the two extra values.
        uint32_t draws = 0;
        auto next = [&] {
            ++draws;
            return RandomUInt32();
        };
        for (int32_t exclude : {-1, a}) {
            for (;;) {
                // Of the 14 remainders, 8 and 11 are refused, as is the excluded character. Each
                // refusal costs one more draw, so the total differs from seed to seed.
                const int32_t c = static_cast<int32_t>(next() % 14);
                if (c != 8 && c != 11 && c != exclude) break;
            }
        }
        for (int k = 0; k < 2; ++k)
            while (next() % 7 >= 5) {
            }
        // The first extra value always takes one draw; the second is drawn again for as long as it
        // equals the first.
        const uint32_t e0 = next() % 3;
        while (next() % 3 == e0) {
        }
        EXPECT_EQ(draws, GetRandomDrawCounter()) << "seed " << seed;
    }
}

// The next screen by mode, match result, abort and exit kind.
TEST(BattleTables, HandOver) {
    struct Case {
        const char* what;
        bool demo;
        int32_t mode, result, abort, exitKind;
        int32_t expected;
    };
    // The exit kind matters together with an abort, and its meaning depends on the mode: kind 3
    // leads to 4 in mode 5, to 7 in mode 9 and to 30 in mode 10.
    const Case cases[] = {
        {"demo over", true, 0, 0, 0, 0, 6},
        {"demo ended early", true, 0, 0, 1, 0, 4},
        {"no mode", false, 0, 1, 0, 0, 6},
        {"arcade won", false, 1, 1, 0, 0, 12},
        {"two players", false, 5, 2, 0, 0, 12},
        {"two players drawn", false, 5, 8, 0, 0, 16},
        {"versus", false, 6, 1, 0, 0, 7},
        {"survival won", false, 8, 1, 0, 0, 11},
        {"survival lost", false, 8, 2, 0, 0, 26},
        {"training", false, 9, 0, 1, 3, 7},
        {"story", false, 10, 1, 0, 0, 25},
        {"time attack lost", false, 11, 2, 0, 0, 15},
        {"pause: character select", false, 5, 0, 1, 2, 7},
        {"pause: leave", false, 5, 0, 1, 3, 4},
        {"story: leave", false, 10, 0, 1, 3, 30},
    };
    for (const Case& c : cases) {
        GameState& game = GetGameState();
        game.Reset();
        // Set after Reset(), which would otherwise wipe it, and before the sequence is created.
        game.mode = c.mode;
        kdcs::GetKDCSInfo().playerSide = 0;
        InitBattleState();
        BattleState& b = GetBattleState();
        b.matchResult = c.result;
        // Result 2 makes side 1 the winner and every other result side 0, draws included. The
        // player is on side 0, so 1 reads as a win and 2 as a loss.
        b.matchWinnerSide = c.result == 2 ? 1 : 0;
        b.matchLoserSide = 1 - b.matchWinnerSide;
        CNextSequence* s = c.demo ? VSMain::CreateAlt() : VSMain::Create();
        ASSERT_NE(nullptr, s);
        auto* battle = static_cast<VSMain*>(s);
        // No battle is played. The abort words are set directly and the hand-over is asked for at
        // once, so each row tests only the decision.
        battle->SetAbortForTest(c.abort, c.exitKind);
        EXPECT_EQ(c.expected, battle->NextSequenceId()) << c.what;
        CNextSequence::DeleteAll();
    }
    GetGameState().Reset();
    InitBattleState();
}

}  // namespace

// The new-path notice: each letter drops in two frames after the one before,
// rests and falls; the task goes once the last letter has fallen, and a long
// message shows its first 32 letters only.
TEST(StoryBranchNotice, LettersPlayInTurnAndTheTaskEnds) {
    // A letter's life has three parts: frames 0 to 9 drop it from -20 to -1, 10 to 37 rest at full
    // alpha, and 38 to 47 fall from 1 to 20. At 47 the alpha is already 0, as it is outside the
    // range.
    const CockpitEffect drop = StoryBranchBattleInfo::LetterAt(0);
    EXPECT_EQ(-20, drop.y);
    EXPECT_FLOAT_EQ(0.1f, drop.alpha);
    EXPECT_EQ(-1, StoryBranchBattleInfo::LetterAt(9).y);
    EXPECT_FLOAT_EQ(1.0f, StoryBranchBattleInfo::LetterAt(10).alpha);
    EXPECT_FLOAT_EQ(1.0f, StoryBranchBattleInfo::LetterAt(37).alpha);
    EXPECT_EQ(1, StoryBranchBattleInfo::LetterAt(38).y);
    EXPECT_EQ(20, StoryBranchBattleInfo::LetterAt(47).y);
    for (int32_t f : {-1, 47, 48}) EXPECT_FLOAT_EQ(0.0f, StoryBranchBattleInfo::LetterAt(f).alpha) << f;

    for (const std::string& message : {std::string("ABC"), std::string(40, 'W')}) {
        // The table is filled with dummy texts up to the notice's index, so that the message sits
        // exactly where the notice looks it up.
        std::vector<std::string> texts(StoryBranchBattleInfo::kMessage + 1, "x");
        texts[StoryBranchBattleInfo::kMessage] = message;
        const kit::Bytes file = kit::WriteMessageTable(texts);
        // The table is passed as an address and a size, so file stays in scope until Clear() at
        // the end of the pass.
        kdcs::GetAsciiMessageData().SetMessageFile(file.data(), file.size());
        ASSERT_EQ(texts.size(), kdcs::GetAsciiMessageData().Build(nullptr));

        CNextSceneManager list;
        CNextTaskManager* tasks = CNextTaskManager::Create(nullptr, "branch");
        ASSERT_NE(nullptr, tasks);
        StoryBranchBattleInfo* info = StoryBranchBattleInfo::Create(tasks, &list);
        ASSERT_NE(nullptr, info);
        const int letters = std::min<int>(static_cast<int>(message.size()), StoryBranchBattleInfo::kMaxLetters);
        // The last letter starts (letters - 1) delays after the first and then needs its full run.
        // The 40-letter message counts as 32, which gives 31 delays.
        const int32_t life = (letters - 1) * StoryBranchBattleInfo::kLetterDelay + StoryBranchBattleInfo::kLetterFrames;
        for (int32_t frame = 0; frame < life; ++frame) {
            tasks->Run();
            ASSERT_EQ(frame + 1, info->Frame());
            const CockpitFont::Line* line = info->Text()->GetLine(0);
            ASSERT_NE(nullptr, line);
            ASSERT_EQ(message.substr(0, letters), line->text);
            // Each letter's age is the frame minus twice its index: at frame 4, letter 0 is at 4,
            // letter 2 at 0 and letter 3 at -2.
            if (frame == 4) {
                // Letter 0 at its third key, letter 2 at its first, later ones unseen.
                EXPECT_EQ(-6, line->effects[0].y);
                EXPECT_EQ(-20, line->effects[2].y);
                // "ABC" has no fourth letter, so this check is for the long message only.
                if (letters > 3) {
                    EXPECT_FLOAT_EQ(0.0f, line->effects[3].alpha);
                }
            }
        }
        EXPECT_NE(nullptr, list.GetNext()) << "still showing its last letter";
        // The text must still be listed after the last counted frame and gone two runs later. From
        // here on only the list is read, since info may no longer exist.
        tasks->Run();
        tasks->Run();
        EXPECT_EQ(nullptr, list.GetNext()) << "the notice ended and took its text away";
        tasks->Release();
        kdcs::GetAsciiMessageData().Clear();
    }
}

// The players' names over their plates: each malformed byte and each
// character past the 16-bit plane is one '?', never a cut name.
TEST(BattleNames, MalformedNamesShowAQuestionMarkForEachBadByte) {
    BattleNameText names;
    for (const kdtest::Utf8Case& c : kdtest::Utf8Cases()) {
        std::u16string want;
        // A character past 0xFFFF would need two 16-bit units, so it becomes a single '?', just
        // like the replacement character that marks a bad byte.
        for (char32_t code : c.replaced) want.push_back(code == 0xFFFD || code > 0xFFFF ? u'?' : static_cast<char16_t>(code));
        // Every case writes to the same slot, so anything left over from a longer earlier name
        // would show up in the comparison.
        names.SetName(0, c.bytes.c_str());
        EXPECT_EQ(want, std::u16string(names.Name(0))) << c.what;
    }
    // A name is cut at 50 characters: of the 60 given, the last 10 are dropped.
    names.SetName(1, std::string(60, 'x').c_str());
    EXPECT_EQ(std::u16string(50, u'x'), std::u16string(names.Name(1)));
}
