// Loading the sample fighter through the loader from served archives, and
// the fighter factory.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "actor/CollisionSet.h"
#include "actor/FighterServices.h"
#include "actor/KDScript.h"
#include "actor/MotionEvent.h"
#include "actor/PlayerManager.h"
#include "actor/PlayerTask.h"
#include "app/BattleState.h"
#include "engine/NextBone.h"
#include "engine/NextModel.h"
#include "engine/NextSoundBank.h"
#include "fighters/FighterModules.h"
#include "fighters/Yusya.h"
#include "scriptc/KrtParser.h"
#include "tests/support/ServedArchive.h"
#include "tools/mkfighter/SampleFighter.h"

namespace {

// The loader asks for the script under this path; served under another name it would count as
// missing.
const char kScriptPath[] = "data/chara/yusya/script/yusya.kro";

// Compiles the smallest useful script, one empty action. Compiler and preprocessor messages are
// gathered in one string, so a failed compile shows its reason in the test output.
kit::Bytes CompiledScript() {
    kit::Bytes object;
    std::string messages;
    krt::Reporter rep;
    rep.compile = [&messages](const char* m) { messages += m; };
    rep.preprocess = rep.compile;
    EXPECT_TRUE(krt::CompileText("Action \"Stand0\" {\nin {\n}\n}\n", object, rep)) << messages;
    return object;
}

// The sample fighter's files, those named in skip left out.
bool Serve(kdtest::ServedArchive& archive, const std::set<std::string>& skip = {}, bool withScript = true) {
    // A skipped name must match the full path. The first file that can't be added ends the set-up
    // with false, and the archive starts only after the last one is in.
    for (const fighter::OutputFile& f : fighter::Files())
        if (!skip.count(f.path) && !archive.Add(f.path, f.bytes)) return false;
    if (withScript && !archive.Add(kScriptPath, CompiledScript())) return false;
    return archive.Start();
}

// Drives the real loader: the fighters here are made by the manager's load stages, not placed by
// hand.
class LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        CharaChain::Reset();
        GetBattleState() = BattleState{};
        // Registration must come before a load, because the fighter stage creates its object from
        // the registered class.
        RegisterFighterModules();
        manager.reset(PlayerManagerTask::Create(nullptr, nullptr, PlayerManagerTask::kManagerLevel));
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override {
        // The fighters are the battle's tasks; here they go before the manager.
        for (int p = 0; p < 2; ++p) {
            // Deleting a null pointer does nothing, so slots whose load failed or that have no
            // companion need no check.
            delete manager->fighters[p].fighter;
            delete manager->fighters[p].companion;
        }
        manager.reset();
    }
    // Queues, waits for the loader, then runs the stages; the number of
    // Initialise calls up to the first true.
    int Load() {
        // The load has to be queued before the wait, or there would be nothing to wait for.
        // IsLoaded is already expected to be true before WaitIdle, so it is WaitIdle that makes
        // sure of the files.
        EXPECT_TRUE(manager->RequestLoad());
        EXPECT_TRUE(manager->IsLoaded());
        NextFile::WaitIdle();
        // A full load of two players takes 18 calls. The limit of 40 turns a load that never ends
        // into a result of -1 instead of a hang.
        for (int call = 1; call <= 40; ++call)
            if (manager->Initialise()) return call;
        return -1;
    }
    // The per-motion lists of a loaded record are compared with this count, so motions can be
    // added to the sample without editing the tests.
    static size_t MotionCount() { return fighter::Motions().size(); }

    std::unique_ptr<PlayerManagerTask> manager;
};

TEST_F(LoadTest, MirrorMatchLoadsInNineStagesPerPlayerAndLinks) {
    kdtest::ServedArchive archive("mgr_mirror");
    ASSERT_TRUE(Serve(archive));
    manager->SetPlayerEntry(0, 0, 0, 0, 0);
    // Same character as player 1, which brings in the shared script file checked below.
    manager->SetPlayerEntry(1, 1, 0, 7, 0);
    // One stage per call: two players at nine stages each make 18.
    EXPECT_EQ(2 * PlayerManagerTask::kLoadStages, Load());
    ASSERT_TRUE(manager->IsReady());
    EXPECT_FALSE(manager->LoadFailed());

    PlayerTask* a = manager->GetFighter(0);
    PlayerTask* b = manager->GetFighter(1);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(nullptr, dynamic_cast<Yusya*>(a));
    // Opponent and target are separate links and both must be set in each direction.
    EXPECT_EQ(b, a->opponent);
    EXPECT_EQ(a, b->opponent);
    EXPECT_EQ(b, a->GetTarget());
    EXPECT_EQ(a, b->GetTarget());
    EXPECT_EQ(nullptr, manager->GetCompanion(0));
    EXPECT_TRUE(manager->modelManager.IsEnabled());

    const PlayerModelRecord& r1 = manager->resources[0].models[0];
    const PlayerModelRecord& r2 = manager->resources[1].models[0];
    ASSERT_NE(nullptr, r1.model);
    ASSERT_NE(nullptr, r2.model);
    ASSERT_NE(nullptr, r1.script);
    ASSERT_NE(nullptr, r2.script);
    EXPECT_NE(r1.script, r2.script) << "each fighter runs its own script object";
    // Player 2's script object points into player 1's file buffer, so that buffer has to stay
    // alive as long as either script is in use.
    EXPECT_EQ(r1.scriptFile.data, r2.script->Data().image) << "built on player 1's compiled file";
    for (const PlayerModelRecord* r : {&r1, &r2}) {
        EXPECT_EQ(MotionCount(), r->attackSets.size());
        EXPECT_EQ(MotionCount(), r->bodySets.size());
        EXPECT_EQ(MotionCount(), r->motionEvents.size());
        ASSERT_NE(nullptr, r->model->Kinetic().GetData());
        EXPECT_EQ(MotionCount(), r->model->Kinetic().GetData()->GetMotionCount());
        // Each motion needs its own collision sets, and a body set must cover every bone of the
        // model.
        for (size_t m = 0; m < MotionCount(); ++m) {
            ASSERT_NE(nullptr, r->attackSets[m]) << m;
            EXPECT_EQ(fighter::kBoneCount, int(r->bodySets[m]->GetBoneCount())) << m;
        }
    }
    // The sample's packs carry sounds; headless the banks still count them.
    ASSERT_NE(nullptr, manager->resources[0].seBank);
    EXPECT_EQ(fighter::kEffectSounds, manager->resources[0].seBank->GetSoundCount());
    for (int n = 0; n < PlayerResource::kVoiceBanks; ++n) ASSERT_NE(nullptr, manager->resources[1].voiceBanks[n]);
    // A character without a companion leaves record 1 empty.
    const PlayerModelRecord& none = manager->resources[0].models[1];
    EXPECT_EQ(nullptr, none.model);
    EXPECT_EQ(nullptr, none.script);
    EXPECT_TRUE(none.attackSets.empty());
    EXPECT_EQ(nullptr, manager->resources[0].effectFactory);
    EXPECT_NE(nullptr, manager->resources[0].think) << "every fighter has a computer opponent";
    EXPECT_TRUE(manager->Initialise()) << "a finished load stays finished";
}

TEST_F(LoadTest, ColourSevenLoadsTheFilesOfColourFive) {
    kdtest::ServedArchive archive("mgr_colour");
    std::set<std::string> skip;
    // Removes the model from every colour folder but p6. A folder is numbered one above its
    // colour, so colour 7, drawn as 5, reads p6 and colour 4 reads the missing p5.
    for (int v = 1; v <= 7; ++v)
        if (v != 6) skip.insert("data/chara/yusya/model/p" + std::to_string(v) + "/yusya.nxb");
    ASSERT_TRUE(Serve(archive, skip));
    manager->SetPlayerEntry(0, 0, 0, 7, 0);  // variant 5: folder p6
    manager->SetPlayerEntry(1, 1, 0, 4, 0);  // folder p5: not served
    // A missing model doesn't shorten the load: player 2 still passes through all nine stages.
    EXPECT_EQ(18, Load());
    EXPECT_NE(nullptr, manager->resources[0].models[0].model);
    EXPECT_EQ(nullptr, manager->resources[1].models[0].model);
    EXPECT_NE(nullptr, manager->GetFighter(1)) << "a fighter without a model still runs";
}

TEST_F(LoadTest, MissingMotionPackAndScriptLeaveTheFighterWithoutThem) {
    kdtest::ServedArchive archive("mgr_missing");
    // Leaves out the motion pack by name and the script by the last argument; both players lose
    // them, since they share the character.
    ASSERT_TRUE(Serve(archive, {"data/chara/yusya/motion/mot.bin"}, false));
    manager->SetPlayerEntry(0, 0, 0, 0, 0);
    manager->SetPlayerEntry(1, 1, 0, 1, 0);
    EXPECT_EQ(18, Load());
    EXPECT_FALSE(manager->LoadFailed());
    for (int p = 0; p < 2; ++p) {
        const PlayerModelRecord& r = manager->resources[p].models[0];
        EXPECT_NE(nullptr, r.model);
        EXPECT_EQ(nullptr, r.script);
        EXPECT_TRUE(r.attackSets.empty());
        // Asking for a set from an empty list answers null, so callers must check the result.
        EXPECT_EQ(nullptr, r.AttackSet(0));
        EXPECT_NE(nullptr, manager->GetFighter(p));
    }
}

TEST_F(LoadTest, CorruptMotionPackIsRefused) {
    kdtest::ServedArchive archive("mgr_corrupt");
    // Adds the files by hand because one has to be altered on the way; the script is not served
    // here.
    for (const fighter::OutputFile& f : fighter::Files()) {
        kit::Bytes bytes = f.bytes;
        if (f.path.find("mot.bin") != std::string::npos) bytes.resize(12);  // table cut short
        ASSERT_TRUE(archive.Add(f.path, bytes));
    }
    ASSERT_TRUE(archive.Start());
    manager->SetPlayerEntry(0, 0, 0, 0, 0);
    // Only one player is entered, so nine calls finish the load. The damaged pack leaves the lists
    // empty without stopping the fighter from being made.
    EXPECT_EQ(9, Load());
    EXPECT_TRUE(manager->resources[0].models[0].attackSets.empty());
    EXPECT_NE(nullptr, manager->GetFighter(0));
}

TEST_F(LoadTest, CharacterWithoutAClassFailsTheSetUp) {
    kdtest::ServedArchive archive("mgr_noclass");
    ASSERT_TRUE(Serve(archive));
    manager->SetPlayerEntry(0, 0, 0, 0, 0);
    // Changes the global class table, so it must come after the registration in SetUp and be
    // undone below.
    RegisterFighterClass(8, nullptr, nullptr);  // every character has one: take 8's away
    manager->SetPlayerEntry(1, 1, 8, 0, 0);
    // Player 1 takes 9 calls and player 2 fails at its eighth stage, so call 17 is the first to
    // return true. True means the load is over, not that it succeeded; LoadFailed and IsReady tell
    // the two apart.
    EXPECT_EQ(9 + 8, Load()) << "stops at player 2's fighter stage";
    // Puts the class back at once, so later tests find a complete table.
    RegisterFighterModules();
    EXPECT_TRUE(manager->LoadFailed());
    EXPECT_FALSE(manager->IsReady());
    EXPECT_EQ(nullptr, manager->GetFighter(1));
    EXPECT_TRUE(manager->Initialise());
    manager->ResolveThrowClash();  // a fighter-less player is skipped
    manager->ResolveSimultaneousHits();
}

TEST(FighterFactory, AnswersByCharacter) {
    CharaChain::Reset();
    RegisterFighterModules();
    // The factories hand over ownership of a plain pointer, which is why each result goes into a
    // unique_ptr.
    std::unique_ptr<PlayerTask> yusya(CreateFighter(0, nullptr, nullptr, 0));
    ASSERT_NE(nullptr, yusya);
    EXPECT_EQ(0, yusya->kindNo);
    EXPECT_EQ(3, yusya->GetCharaRank());
    EXPECT_EQ(26, yusya->GetHeatUpEffectParam());
    EXPECT_EQ(9, yusya->GetCharaKindValue());
    EXPECT_EQ(8.0f, yusya->GetCharaFactor());
    EXPECT_EQ(6, yusya->GetReservedValue());
    EXPECT_EQ(1, yusya->GetMaxJumpCount());
    // The two values just outside the roster of 0 to 14.
    for (int32_t c : {-1, 15}) EXPECT_EQ(nullptr, CreateFighter(c, nullptr, nullptr, 0)) << c;
    // A companion is refused for two reasons: -1 and 15 are no characters, while 0 and 5 are
    // characters that have none.
    for (int32_t c : {-1, 0, 5, 15}) EXPECT_EQ(nullptr, CreateCompanion(c, nullptr, nullptr, 0)) << c;
    std::unique_ptr<PlayerTask> dog(CreateCompanion(11, nullptr, nullptr, 0));
    EXPECT_NE(nullptr, dog) << "Necro comes with his dog";
    std::unique_ptr<PlayerModel> model(CreateFighterModel(3));
    EXPECT_NE(nullptr, model);
    EXPECT_EQ(nullptr, CreateFighterModel(15));
    EXPECT_EQ(nullptr, CreateCompanionModel(0));
}

}  // namespace
