// Stage objects and the stage classes: the battle's events, the script
// vocabulary, the reactions of the planet and the ship, and the stage's four
// random draws per frame.
#include "StageTestUtil.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "app/GameStateWords.h"
#include "app/TaskPriority.h"
#include "engine/NextModel.h"

using namespace stagetest;

namespace {

// Posts one event and flushes it at once, so a caller can check actionKey on the next line without
// running a frame. For type 10 a non-zero word means On and zero means Off. A type without a case
// posts nothing, but the flush still runs.
void Post(uint32_t type, int32_t word) {
    switch (type) {
        case 7: PostCharaEvent7(word); break;
        case 9: PostCharaEvent9(word, 0); break;
        case 10: word ? PostCharaEvent10On() : PostCharaEvent10Off(); break;
        case 15: PostCharaEvent15(word); break;
        default: break;
    }
    FlushCharaEvents();
}

TEST(StageObjects, EventsChangeActionsAsTheTableSays) {
    struct Case {
        const char* what;
        const char* before;  // action entered first ("" keeps Stand0)
        uint32_t type;
        // Its meaning depends on the type: for type 7 zero resets the object while 1 leaves it
        // alone, and for type 9 a 1 brings Win0.
        int32_t word;
        const char* after;
    } cases[] = {
        {"battle start resets", "Win0", 7, 0, "Stand0"},
        {"later round leaves", "Win0", 7, 1, "Win0"},
        {"round result", "", 9, 1, "Win0"},
        {"fall", "", 15, 0, "Down0"},
        {"fall after a win", "Win0", 15, 0, "Win0"},
        {"ignore-events keeps through results", "Deaf", 9, 1, "Deaf"},
        {"ignore-events keeps through falls", "Deaf", 15, 0, "Deaf"},
    };
    for (const Case& c : cases) {
        // A fresh stage for each case keeps the action or the flags left by one row from deciding
        // the outcome of the next.
        BuiltStage s(StageKind::Town, kit::WriteStage(TwoObjectStage()));
        BGCharaTask* bar = s.Object(1);
        ASSERT_NE(nullptr, bar);
        if (*c.before) bar->ChangeAction(c.before);
        // Runs the entered action's script once before the event arrives, so that the event meets
        // whatever state the script sets up.
        bar->RunScript();
        Post(c.type, c.word);
        EXPECT_EQ(c.after, Key(bar->actionKey)) << c.what;
    }
}

// Each kind is tried against both events, to show that it holds back one and lets the other
// through: 25 stops type 15 but not type 9, and 26 stops type 9 but not type 15.
TEST(StageObjects, IgnoreFlagsOfStateKinds25And26) {
    struct Case {
        int32_t kind;
        uint32_t type;
        const char* after;
    } cases[] = {{25, 15, "Stand0"}, {25, 9, "Win0"}, {26, 9, "Stand0"}, {26, 15, "Down0"}};
    for (const Case& c : cases) {
        BuiltStage s(StageKind::Town, kit::WriteStage(TwoObjectStage()));
        BGCharaTask* bar = s.Object(1);
        // All four values are zero and the events are still held back, so a non-zero value is not
        // needed for the kind to work.
        const int32_t zero[4] = {0, 0, 0, 0};
        bar->SetCharaStateValue(c.kind, 4, zero);
        // Type 9 needs word 1 here, since that is the word that leads to Win0 when nothing holds
        // the event back.
        Post(c.type, c.type == 9 ? 1 : 0);
        EXPECT_EQ(c.after, Key(bar->actionKey)) << c.kind << " " << c.type;
    }
}

TEST(StageObjects, VisibilityEventHidesAndShows) {
    BuiltStage s(StageKind::Town, kit::WriteStage(TwoObjectStage()));
    BGCharaTask* bar = s.Object(1);
    Post(10, 0);
    EXPECT_FALSE(bar->IsVisible());
    // The event changes the object's own visibility at once, while the model's enabled flag is
    // checked after a frame has run.
    s.Frame();
    EXPECT_FALSE(bar->GetModel()->IsEnabled());
    Post(10, 1);
    s.Frame();
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_TRUE(bar->GetModel()->IsEnabled());
}

TEST(StageObjects, BattleStartClearsBitsAndStageBitsAreShared) {
    BuiltStage s(StageKind::Town, kit::WriteStage(TwoObjectStage()));
    BGCharaTask* bar = s.Object(1);
    bar->ChangeAction("Bits");
    bar->RunScript();
    // Bit 3 alone may be set. If bit 40 were wrapped to 32 bits it would come out as bit 8 (40 -
    // 32), and this comparison would fail.
    EXPECT_EQ(1u << 3, bar->GetOwnBits());  // bit 40 ignored
    EXPECT_TRUE(s.stage->TestStageBit(4));
    // Object 1's script set stage bit 4, and object 0 reads the same bit, so the bits belong to
    // the stage and not to the object that set them.
    EXPECT_TRUE(s.Object(0)->TestStageBit(4));
    EXPECT_FALSE(bar->TestOwnBit(32));
    // A negative index must change nothing: the stage's bits still hold just bit 4 afterwards.
    bar->SetStageBit(-1, 1);
    EXPECT_EQ(1u << 4, s.stage->GetStageBits());
    Post(7, 0);
    EXPECT_EQ(0u, bar->GetOwnBits());
    EXPECT_EQ(0u, s.stage->GetStageBits());
}

// The counterpart of the Town case above: the same event, type 7 with word 0, takes the ship stage
// from Appear1 back to Stand0 but leaves stage bit 5 set, where the Town stage cleared its bits.
TEST(StageObjects, ShipResetKeepsTheStageBits) {
    BuiltStage s(StageKind::Ship, kit::WriteStage(TwoObjectStage()));
    s.stage->SetStageBit(5, 1);
    s.stage->ChangeAction("Appear1");
    Post(7, 0);
    EXPECT_EQ(1u << 5, s.stage->GetStageBits());
    EXPECT_EQ("Stand0", Key(s.stage->actionKey));
}

TEST(StageObjects, Stand10TakesTheStandHandler) {
    // The tasks here are made bare, without a BuiltStage, so the test sorts the action table
    // itself before looking up handlers.
    BGCharaTask::SortActionTable();
    BGStandTask t(nullptr, nullptr, 0);
    const CharaHandler stand = t.GetActionHandler("Stand0");
    ASSERT_NE(nullptr, stand);
    // Numbered variants share one handler whether the number has one digit or two, so Stand0,
    // Stand5 and Stand10 compare equal. A name without a handler gives null, as Jump shows.
    EXPECT_EQ(stand, t.GetActionHandler("Stand10"));
    EXPECT_EQ(stand, t.GetActionHandler("Stand5"));
    EXPECT_NE(stand, t.GetActionHandler("Down0"));
    EXPECT_EQ(nullptr, t.GetActionHandler("Jump"));
}

// Frames from entering "Down0" until the signal, for a fresh object.
template <class T>
int32_t FramesToSignal(T& t) {
    t.SelectActionHandler("Down0");
    // The count starts at 0 for a signal raised by the first call. After 100 calls without one the
    // loop gives up and the result is -1, which fails the range checks of the callers.
    for (int32_t f = 0; f < 100; ++f) {
        t.CallActionHandler();
        if (t.GetSignal()) return f;
    }
    return -1;
}

TEST(StageObjects, DownSignalsComeAfterTheirDelays) {
    BGCharaTask::SortActionTable();
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        RandomSeed(seed);
        BGStandTask stand(nullptr, nullptr, 0);
        // Read after the object is built, so the single draw counted below belongs to the action
        // and not to the constructor.
        const uint32_t before = GetRandomDrawCounter();
        const int32_t f = FramesToSignal(stand);
        EXPECT_EQ(before + 1, GetRandomDrawCounter());
        // Six delays can pass: 0, 3, 6, 9, 12 and 15.
        EXPECT_TRUE(f >= 0 && f < 18 && f % 3 == 0) << f;
        UsaTask usa(nullptr, nullptr, 0);
        const int32_t u = FramesToSignal(usa);
        // Here the upper end is included, so the delays that pass are 0, 2, 4, 6, 8 and 10.
        EXPECT_TRUE(u >= 0 && u <= 10 && u % 2 == 0) << u;
    }
    PlanetTask planet(nullptr, nullptr, 0);
    // The planet's delay is fixed: the signal comes on the 51st call, counted from 0, whatever the
    // seed was.
    EXPECT_EQ(50, FramesToSignal(planet));
}

TEST(StageObjects, PlanetStageMakesItsOwnObjects) {
    kit::StageSpec spec = TwoObjectStage();
    // The two added objects follow the pair from TwoObjectStage, so they are found at indexes 2
    // and 3 below. Their names differ while the rest of their data is alike, and a different class
    // is expected for each.
    spec.objects.push_back({"planet", -1, -1, 0, kit::LandPlane(), {}});
    spec.objects.push_back({"pnusa", -1, -1, 0, kit::LandPlane(), {}});
    BuiltStage s(StageKind::Planet, kit::WriteStage(spec));
    ASSERT_EQ(4u, s.stage->Objects().size());
    EXPECT_NE(nullptr, dynamic_cast<BGStandTask*>(s.Object(0)));
    EXPECT_NE(nullptr, dynamic_cast<PlanetTask*>(s.Object(2)));
    EXPECT_NE(nullptr, dynamic_cast<UsaTask*>(s.Object(3)));
}

TEST(StageObjects, StageStepDrawsExactlyFourValues) {
    for (bool objects : {false, true}) {
        kit::StageSpec spec = objects ? TwoObjectStage() : kit::StageSpec{};
        // An empty spec has no stage script of its own, so one is compiled for it. The stage then
        // draws its four values with no object present, which shows that objects add no draws.
        if (!objects) spec.stageScript = Compile(kStageScript);
        BuiltStage s(StageKind::Town, kit::WriteStage(spec));
        for (int f = 0; f < 5; ++f) {
            const uint32_t before = GetRandomDrawCounter();
            s.Frame();
            EXPECT_EQ(before + 4, GetRandomDrawCounter()) << objects;
        }
    }
}

TEST(StageObjects, MeshDisplayAndBoneEdges) {
    BuiltStage s(StageKind::Town, kit::WriteStage(TwoObjectStage()));
    BGCharaTask* bar = s.Object(1);
    bar->SetMeshDisplay(0, 0);
    EXPECT_EQ(0, bar->GetModel()->Mesh(0)->display);
    // Index -2 brings mesh 0 back to display 1, although the value passed is 0.
    bar->SetMeshDisplay(-2, 0);
    EXPECT_EQ(1, bar->GetModel()->Mesh(0)->display);
    bar->SetMeshDisplay(99, 0);
    // Index -3 with 0 acts on the object as a whole, which the check reads through IsVisible
    // rather than through a mesh.
    bar->SetMeshDisplay(-3, 0);
    EXPECT_FALSE(bar->IsVisible());
    // The nines make sure that the zeros checked below were written by the call and were not there
    // before.
    float p[3] = {9, 9, 9}, m[16];
    bar->GetBonePosition(2, p);
    EXPECT_EQ(0.0f, p[0] + p[1] + p[2]);
    bar->GetBoneMatrix(-1, m);
    // A bone index of -1 gives an identity matrix: the diagonal multiplies to 1, and the sampled
    // entries beside it add up to 0.
    EXPECT_EQ(1.0f, m[0] * m[5] * m[10] * m[15]);
    EXPECT_EQ(0.0f, m[1] + m[4] + m[12]);
    bar->SetMotionDuration(0);   // ignored
    bar->SetMotionDuration(-3);  // ignored
    EXPECT_EQ(1.0f, bar->GetClipPlayer().GetSpeed());
    bar->SetMotionDuration(10);
    // The speed is the clip's length over the wanted duration, so a clip of length 20 set to last
    // 10 would play at speed 2.
    EXPECT_FLOAT_EQ(bar->GetClipPlayer().CurrentClipLength() / 10.0f, bar->GetClipPlayer().GetSpeed());
    // The land has no clips: progress 0, not a division by 0.
    EXPECT_EQ(0.0f, s.Object(0)->GetMotionProgress());
}

TEST(StageObjects, ShipMobFollowsTheCaptain) {
    kit::StageSpec spec = TwoObjectStage();
    // The name decides the class: with MOA the second object is made as a ShipMobTask, which the
    // dynamic_cast below confirms.
    spec.objects[1].name = "MOA";
    struct Case {
        const char* what;
        // Character 7 is the captain. For type 15 the word is the side that falls, and for type 9
        // words 1 and 2 name the winner, side 0 or side 1. With 3 against 7, word 1 means that the
        // captain on side 1 lost, hence Lose0, and word 2 gives Win0. Two captains get the plain
        // reactions, Down0 and Win0.
        int32_t chara0, chara1;
        uint32_t type;
        int32_t word;
        const char* after;
    } cases[] = {
        {"captain falls", 7, 3, 15, 0, "Down1"},
        {"mirror captain falls", 7, 7, 15, 0, "Down0"},
        {"other falls", 3, 7, 15, 0, "Down0"},
        {"mirror win", 7, 7, 9, 1, "Win0"},
        {"captain loses", 3, 7, 9, 1, "Lose0"},
        {"captain wins", 3, 7, 9, 2, "Win0"},
        {"draw", 7, 3, 9, 7, "Lose0"},
        {"side outside", 7, 3, 15, 5, "Down0"},
    };
    for (const Case& c : cases) {
        BuiltStage s(StageKind::Ship, kit::WriteStage(spec));
        ASSERT_NE(nullptr, dynamic_cast<ShipMobTask*>(s.Object(1))) << c.what;
        EXPECT_NE(nullptr, dynamic_cast<ShipCharaTask*>(s.Object(0)));
        INextTaskManager* fm = CNextTaskManager::Create(nullptr, "F");
        PlayerManagerTask* players = PlayerManagerTask::Create(fm, nullptr, 0);
        ASSERT_NE(nullptr, players);
        PlayerTask* f0 = new PlayerTask(c.chara0, fm, nullptr, TaskPriority(100));
        PlayerTask* f1 = new PlayerTask(c.chara1, fm, nullptr, TaskPriority(100));
        f0->AddLink(f1);
        f1->AddLink(f0);
        players->fighters[0].fighter = f0;
        players->fighters[1].fighter = f1;
        GetBattleState().playerManager = players;
        Post(c.type, c.word);
        EXPECT_EQ(c.after, Key(s.Object(1)->actionKey)) << c.what;
        // The global pointer and the fighter slots are emptied before the task manager is
        // released. The stage is torn down later, at the end of the loop body, and must not find
        // pointers left from this case.
        GetBattleState().playerManager = nullptr;
        players->fighters[0].fighter = players->fighters[1].fighter = nullptr;
        fm->Release();
    }
    // Without a player manager (a story script's stage) the last branches.
    BuiltStage s(StageKind::Ship, kit::WriteStage(spec));
    // Without a manager there is no side to ask about, so the mob answers as it does in the mirror
    // cases. Both events go to the same object, which also shows that Down0 does not hold back the
    // result.
    Post(15, 0);
    EXPECT_EQ("Down0", Key(s.Object(1)->actionKey));
    Post(9, 1);
    EXPECT_EQ("Win0", Key(s.Object(1)->actionKey));
    EXPECT_FALSE(s.Object(1)->IsDancerAppearing());
}

TEST(StageObjects, GobDisplayIsFalseInStory) {
    BuiltStage s(StageKind::Town, kit::WriteStage(TwoObjectStage()));
    // A reference to the global mode, so writes here reach the code under test. The old value is
    // put back at the end, and since the checks are EXPECTs a failing one does not skip that.
    int32_t& gameMode = GameStateMode();
    const int32_t mode = gameMode;
    gameMode = GameMode::Versus;
    EXPECT_TRUE(s.Object(1)->IsGobDisplayed());
    s.stage->gobDisplay = 0;
    EXPECT_FALSE(s.Object(1)->IsGobDisplayed());
    s.stage->gobDisplay = 1;
    gameMode = GameMode::Story;
    EXPECT_FALSE(s.Object(1)->IsGobDisplayed());
    gameMode = mode;
}

}  // namespace
