// Reading and checking think files, and the controller's level.
#include <cstring>
#include <string>
#include <vector>

#include "CpuTestUtil.h"
#include "records/TrainingInfo.h"
#include "app/GameState.h"
#include "records/ModeInfo.h"
#include "engine/NextDebug.h"

namespace {

using cputest::CpuTest;

// List 0 has two nodes on purpose: a list's start in the node array then differs from its number,
// and the tests can tell the two apart. Action 16 occurs in list 1 alone, so finding it proves
// that a start index points at the right node.
const char* kThreeLists = R"(
list 0
node weight=5 action=3
node weight=5 action=0
list 1
node weight=1 action=16
list 2
node weight=1 action=15 param=0
)";

// Stores v with the low byte first: 0x20545443 becomes 43 54 54 20, the text "CTT ". There is no
// bounds check, so the caller must make sure that at + 4 stays within the buffer.
void PutU32(kit::Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(CpuTest, AGoodFileIsBoundOnceAndMarked) {
    kit::Bytes bytes = cputest::Think(kThreeLists);
    ASSERT_EQ(0, std::memcmp(bytes.data(), "CTT ", 4));
    cpu::CpuThink& t = BindBytes(bytes);
    ASSERT_TRUE(t.HasLists());
    ASSERT_EQ(3u, t.Image().lists.size());
    EXPECT_EQ(0, t.ListStart(0));
    EXPECT_EQ(3, t.ListStart(1)) << "two nodes and the end node come first";
    EXPECT_EQ(16u, t.Image().nodes[static_cast<size_t>(t.ListStart(1))].action);
    // The table holds lists 0 to 2, so 3 is the first number past its end.
    EXPECT_EQ(-1, t.ListStart(3)) << "a list the table does not have is missing";
    EXPECT_EQ(t.Root(), t.ListOrRoot(7));
    // A second relocation changes nothing.
    const size_t nodes = t.Image().nodes.size();
    // If binding added the nodes to the image again, the count taken above would grow here.
    t.Relocate();
    EXPECT_EQ(nodes, t.Image().nodes.size());
}

// The hook below is a lambda without captures, so it can reach the lines only through a variable
// outside the struct. They outlive the capture and are cleared when the next one starts.
std::vector<std::string> g_debugLines;

// The debug output while it lives: on, and captured line by line.
struct DebugCapture {
    DebugCapture() {
        g_debugLines.clear();
        NextDebug::SetEnabled(true);
        NextDebug::SetHook([](const char* text) {
            g_debugLines.emplace_back(text);
            return 0;
        });
    }
    ~DebugCapture() {
        NextDebug::RestoreHook();
        NextDebug::SetEnabled(false);
    }
};

// A refused file stands the fighter and says so in one line that names the
// file and the reason.
TEST_F(CpuTest, BadHeadersLeaveTheControllerWithoutListsAndSayWhy) {
    const kit::Bytes good = cputest::Think(kThreeLists);
    // Each row damages one header field of a good file: the magic at byte 0, the table's offset at
    // 8 or the list count at 12. The header takes 16 bytes, so 15 is the longest file that is too
    // short; its value rewrites the magic already there, which leaves the length as the one fault.
    // 0xFFFFFFFF is -1 as a signed count, and a million lists would need 4,000,000 bytes of table.
    struct Case {
        const char* what;
        size_t size;
        size_t at;
        uint32_t value;
        const char* reason;
    } cases[] = {
        {"shorter than a header", 15, 0, 0x20545443u, "header"},
        {"another magic", good.size(), 0, 0x20585858u, "magic"},
        {"negative list count", good.size(), 12, 0xFFFFFFFFu, "negative"},
        {"list count past the file", good.size(), 12, 1000000u, "past the end"},
        {"table outside the file", good.size(), 8, 0xFFFFFF00u, "past the end"},
    };
    for (const Case& c : cases) {
        // The smaller of the two sizes keeps the end iterator inside the good file; just the
        // 15-byte row is really cut.
        kit::Bytes bytes(good.begin(), good.begin() + static_cast<long>(std::min(c.size, good.size())));
        if (c.at + 4 <= bytes.size()) PutU32(bytes, c.at, c.value);
        // Has to exist before BindBytes, since the message comes while the file is bound. A new
        // capture per row also empties the lines of the row before.
        DebugCapture capture;
        cpu::CpuThink& t = BindBytes(bytes);
        EXPECT_FALSE(t.HasLists()) << c.what;
        EXPECT_EQ(-1, t.SelectNode()) << c.what;
        t.Update();
        EXPECT_EQ(0u, RecordA().relative.held) << c.what << ": the fighter stands";
        // Counted after SelectNode and Update, so neither may add a second message. ASSERT stops
        // the test here, because the next lines read element 0.
        ASSERT_EQ(1u, g_debugLines.size()) << c.what;
        EXPECT_NE(std::string::npos, g_debugLines[0].find("data/cpu/yusya_think.bin")) << g_debugLines[0];
        EXPECT_NE(std::string::npos, g_debugLines[0].find(c.reason)) << g_debugLines[0];
    }
    // A file that reads but has no root list is used (it stands the
    // fighter) and said so; a good one says nothing.
    {
        DebugCapture capture;
        // A table without list 0 is still well formed, which is why this is a message of its own
        // and not one of the refusals above.
        BindBytes(cputest::Think("list 1\nnode weight=1 action=16\n"));
        ASSERT_EQ(1u, g_debugLines.size());
        EXPECT_NE(std::string::npos, g_debugLines[0].find("no root list")) << g_debugLines[0];
    }
    {
        DebugCapture capture;
        BindBytes(good);
        // The streamed text is evaluated only when the check fails, so element 0 is not read while
        // the vector is empty.
        EXPECT_TRUE(g_debugLines.empty()) << g_debugLines[0];
    }
}

TEST_F(CpuTest, BadListsCountAsMissingAndTheRootTakesTheirPlace) {
    const kit::Bytes good = cputest::Think(kThreeLists);
    struct Case {
        const char* what;
        int list;
        uint32_t offset;  // 0: cut the file instead
    } cases[] = {
        {"offset past the file", 1, 0x7FFFFFF0u},
        {"offset inside the header", 2, 4},
        {"last list not ended inside the file", 2, 0},
    };
    for (const Case& c : cases) {
        kit::Bytes bytes = good;
        // The table follows the 16-byte header with four bytes per list: list 1 has its offset at
        // byte 20, list 2 at byte 24. A row with offset 0 instead loses the file's last 8 bytes,
        // which takes the end away from list 2, the last one stored.
        if (c.offset) PutU32(bytes, 16 + 4 * static_cast<size_t>(c.list), c.offset);
        else bytes.resize(bytes.size() - 8);
        cpu::CpuThink& t = BindBytes(bytes);
        ASSERT_TRUE(t.HasLists()) << c.what;
        // One bad list must not cost the others: the root still starts at node 0.
        EXPECT_EQ(0, t.ListStart(0)) << c.what;
        // For the offset inside the header the test leaves open what ListStart gives, and asks
        // only that ListOrRoot turns to the root.
        if (c.offset != 4) {
            EXPECT_EQ(-1, t.ListStart(c.list)) << c.what;
        }
        EXPECT_EQ(t.Root(), t.ListOrRoot(c.list)) << c.what;
    }
}

TEST_F(CpuTest, AFileAlreadyMarkedIsCheckedLikeAnyOther) {
    kit::Bytes bytes = cputest::Think(kThreeLists);
    // Lowercase replaces the "CTT " that Think writes, so the file arrives looking as if it had
    // been bound before. The mark must not let the bad offset of list 1 through unchecked.
    std::memcpy(bytes.data(), "ctt ", 4);
    PutU32(bytes, 16 + 4, 0xFFFFFF00u);  // list 1 far outside
    cpu::CpuThink& t = BindBytes(bytes);
    ASSERT_TRUE(t.HasLists());
    EXPECT_EQ(-1, t.ListStart(1));
    EXPECT_EQ(0, t.ListStart(0));
}

TEST_F(CpuTest, ANodeNamingNoBuiltInActionNeverQualifies) {
    // Both nodes have a weight above zero, so it is the action number that rules them out.
    cpu::CpuThink& t = Bind("list 0\nnode weight=5 action=31\nnode weight=5 action=255\n");
    EXPECT_EQ(-1, t.SelectNode());
    // Choosing among no candidates must not use up a random number, or the draws that follow in a
    // battle would shift.
    EXPECT_EQ(0u, GetRandomDrawCounter()) << "nothing to draw from";
}

TEST_F(CpuTest, NextListNumbersOutsideTheTableContinueWithTheRoot) {
    cpu::CpuThink& t = Bind("list 0\nnode action=0 next=99\nnode action=0 next=-7\n");
    // Node 0 goes too high with 99 and node 1 below zero with -7, so both ends of the range check
    // are covered.
    t.StartNode(0);
    EXPECT_EQ(t.Root(), t.nextList);
    t.StartNode(1);
    EXPECT_EQ(t.Root(), t.nextList);
}

TEST(CpuLevel, ByModeDifficultyBattleAndRetries) {
    GameState& g = GetGameState();
    GameOptions& o = GetGameOptions();
    o.SetDefaults();
    // Retries count differently by mode: at difficulty 4 and battle 4, twenty of them halve mode
    // 1's 90 to 45, while in mode 10 two leave 70 and twenty leave 0. Mode 6 goes from 0 at
    // difficulty 0 to 60 at 3, and 9 is read as 4, which gives 100.
    struct Case {
        int32_t mode, difficulty, battle, retries, level;
    } cases[] = {
        {1, 4, 0, 0, 30},  {1, 4, 4, 0, 90},   {1, 4, 6, 0, 100}, {1, 4, 4, 20, 45},  // half with 20 retries
        {1, 4, 8, 0, 100}, {2, 2, 7, 0, 50},   {1, 0, 8, 0, 20},  {0, 0, 0, 0, 100},
        {6, 0, 0, 0, 0},   {6, 3, 0, 0, 60},   {6, 9, 0, 0, 100},  // difficulty clamped to 4
        {10, 4, 4, 2, 70}, {10, 4, 4, 20, 0},  {1, -3, 5, 0, 15},
    };
    for (const Case& c : cases) {
        // These are globals that keep their values between rows, so a row sets all four.
        // ComputeLevel(1) reads the progress of side 1, hence the index.
        g.mode = c.mode;
        o.rules.difficulty = c.difficulty;
        g.progress[1].battleIndex = c.battle;
        g.progress[1].continueCount = c.retries;
        EXPECT_EQ(c.level, cpu::CpuThink::ComputeLevel(1))
            << "mode " << c.mode << " difficulty " << c.difficulty << " battle " << c.battle << " retries "
            << c.retries;
    }
    g.mode = GameMode::TimeAttack;
    // The index counts from 0, so 12 is the thirteenth stage: 13 / 13 x 50 = 50. Index 5 gives 6 /
    // 13 x 50 = 23.08, cut to 23.
    kdcs::ta::GetTAInfo().stageIndex = 12;
    EXPECT_EQ(50, cpu::CpuThink::ComputeLevel(1));
    kdcs::ta::GetTAInfo().stageIndex = 5;
    EXPECT_EQ(23, cpu::CpuThink::ComputeLevel(1)) << "6 / 13 x 50";
    g.mode = GameMode::Survival;
    kdcs::sr::GetSrInfo().GetRecord()->valueA = 400;
    EXPECT_EQ(100, cpu::CpuThink::ComputeLevel(1)) << "a level from a record stays inside 0..100";
    // The globals outlive this test, so the records, mode and options are put back for the tests
    // that run after it.
    kdcs::ta::GetTAInfo().stageIndex = 0;
    kdcs::sr::GetSrInfo().GetRecord()->valueA = 0;
    g.mode = 0;
    o.SetDefaults();
}

// The training dummy's level comes from the dummy menu's level setting, at
// the round's start and after a change in the paused menu; a fighter that is
// not the dummy keeps the mode's level.
TEST_F(CpuTest, TheTrainingDummyTakesTheLevelOfItsMenu) {
    GetGameState().mode = GameMode::Training;
    TrainingInfo& training = GetTrainingInfo();
    training.SetDummyPlayer(0);
    struct Case {
        // A setting is worth 25 levels after it is held to 0..4: 3 gives 75, -1 gives 0 and 9
        // gives 100.
        int32_t setting, level;
    } cases[] = {{0, 0}, {1, 25}, {2, 50}, {3, 75}, {4, 100}, {-1, 0}, {9, 100}};
    for (const Case& c : cases) {
        training.SetCpuLevel(c.setting);
        // Binding stands for the round's start and fixes the level, so the mode, the dummy's side
        // and the setting must be in place before it.
        cpu::CpuThink& t = Bind("list 0\nnode action=0\n");
        EXPECT_EQ(c.level, t.level) << "setting " << c.setting << " at the round start";
        // Jumps to the far end of the scale, 4 after setting 0 and otherwise 0. The new value
        // reaches the level through the Update that follows, without another Bind.
        training.SetCpuLevel(c.setting == 0 ? 4 : 0);
        t.Update();
        EXPECT_EQ(c.setting == 0 ? 100 : 0, t.level) << "setting " << c.setting << " changed in the menu";
    }
    // The bound fighter stays on side 0, so making side 1 the dummy turns it into the player's own
    // fighter. Setting 4 must then leave its level alone, both at the bind and after Update.
    training.SetDummyPlayer(1);
    training.SetCpuLevel(4);
    cpu::CpuThink& t = Bind("list 0\nnode action=0\n");
    EXPECT_EQ(cpu::CpuThink::ComputeLevel(1), t.level) << "the player's side is not the dummy";
    t.Update();
    EXPECT_EQ(cpu::CpuThink::ComputeLevel(1), t.level);
    training.SetCpuLevel(2);
    GetGameState().mode = GameMode::Versus;
}

}  // namespace
