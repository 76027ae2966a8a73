// The stick history and the command matcher, driven by timelines: each row
// feeds per-frame masks through a player record and a fighter and lists the
// frames on which one predicate fires.
#include <gtest/gtest.h>

#include "input/GameInputHistory.h"
#include "input/GameInputTimeline.h"
#include "tests/input/InputTestSupport.h"

namespace {

using inputtest::Frames;
using inputtest::FramesText;

// Compares the frames on which input predicates fire with expected lists. CheckRows parses a
// timeline into one stick and button mask per frame, runs the masks through a record and a
// fighter, and filters the run by predicate; the History tests step a record by hand to look at
// single calls. Digits are raw stick positions on a numeric keypad, 5 being neutral, and "x5"
// holds a step for five frames. Frames count from 0, so in "5x5 2x2 3x2 6x1" the 6 falls on frame
// 5 + 2 + 2 = 9.
struct Row {
    const char* what;
    const char* timeline;
    // 1 is the +x side and 0 the -x side, both for where the fighter faces and for where its
    // target stands.
    int facing, target;
    // When true, commands are turned by the facing instead of the target's side.
    bool follow;
    // Motions are written in digits, with a charged direction in brackets. "+A" is a press, "-A" a
    // release, and "rep:5A" a repeat.
    const char* predicate;
    const char* frames;  // where it fires, e.g. "9-18"
};

void CheckRows(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Row& r = rows[i];
        std::vector<uint32_t> masks;
        std::string error;
        // A timeline that does not parse ends the whole check, since ASSERT returns from this
        // function. A wrong frame list is only noted, and the next row still runs.
        ASSERT_TRUE(ParseTimeline(r.timeline, &masks, &error)) << r.what << ": " << error;
        TimelineFighter fighter(r.facing, r.target, r.follow);
        const auto run = RunTimeline(masks, fighter);
        EXPECT_EQ(std::string(r.frames), FramesText(FramesWhere(run, r.predicate)))
            << r.what << ": \"" << r.timeline << "\" " << r.predicate << "\n"
            << FormatTimeline(run);
    }
}

// Facing 1 with the target on the same side, and a crossed-up fighter that
// still faces +x while its target stands on the -x side.
constexpr int F = 1, T = 1, X = 0;

// Limits are pinned from both sides. The closing 6 of 236 matches for 10 frames, 9 to 18; the 3
// before it may last 10 frames but not 11. A down charge needs 40 frames and a back charge 45,
// which 1, 4 and 7 can share: 15 + 15 + 15. The last row makes 50 one-frame steps, more than the
// ring holds, and the 6 follows on frame 50 + 3 + 2 + 2 = 57, so the match has to read across the
// wrap.
const Row kCommandRows[] = {
    {"quarter circle", "5x5 2x2 3x2 6x1", F, T, false, "236", "9"},
    {"held 6 counts against its budget", "5x5 2x2 3x2 6x12", F, T, false, "236", "9-18"},
    {"3 held 10 frames", "5x5 2x2 3x10 6x1", F, T, false, "236", "17"},
    {"3 held 11 frames", "5x5 2x2 3x11 6x1", F, T, false, "236", ""},
    {"stray neutral between 3 and 6", "5x5 2x2 3x2 5x1 6x1", F, T, false, "236", "10"},
    {"stray frames before 3 below the 2's limit", "5x5 2x2 5x4 3x2 6x1", F, T, false, "236", "13"},
    {"stray frames before 3 at the 2's limit", "5x5 2x2 5x5 3x2 6x1", F, T, false, "236", ""},
    {"backward quarter circle", "5x5 2x2 1x2 4x1", F, T, false, "214", "9"},
    {"dragon punch", "5x5 6x2 2x2 3x1", F, T, false, "623", "9"},
    {"2369", "5x2 2x2 3x2 6x2 9x1", F, T, false, "2369", "8"},
    {"2147", "5x2 2x2 1x2 4x2 7x1", F, T, false, "2147", "8"},
    {"23623", "5x2 2x2 3x2 6x2 2x2 3x1", F, T, false, "23623", "10"},
    {"21421", "5x2 2x2 1x2 4x2 2x2 1x1", F, T, false, "21421", "10"},
    {"2362369", "5x2 2x2 3x2 6x2 2x2 3x2 6x2 9x1", F, T, false, "2362369", "14"},
    {"half circle forward", "5x2 4x2 1x2 2x2 3x2 6x1", F, T, false, "41236", "10"},
    {"half circle back", "5x2 6x2 3x2 2x2 1x2 4x1", F, T, false, "63214", "10"},
    {"neutral, down, up", "5x5 2x3 8x1", F, T, false, "NDU", "8"},
    {"down charge 40", "5x2 2x40 8x1", F, T, false, "[2]8", "42"},
    {"down charge 39", "5x2 2x39 8x1", F, T, false, "[2]8", ""},
    {"back charge 45", "5x2 4x45 6x1", F, T, false, "[4]6", "47"},
    {"back charge 44", "5x2 4x44 6x1", F, T, false, "[4]6", ""},
    {"back charge over 1, 4 and 7", "5x2 1x15 4x15 7x15 6x1", F, T, false, "[4]6", "47"},
    // The whole history is turned to the target's side at the time of the
    // call, whatever the fighter faces.
    {"crossed up: stick 214 is 236", "5x5 2x2 1x2 4x1", F, X, false, "236", "9"},
    {"crossed up: stick 236 is 214", "5x5 2x2 3x2 6x1", F, X, false, "214", "9"},
    {"crossed up: stick 236 is no 236", "5x5 2x2 3x2 6x1", F, X, false, "236", ""},
    {"commands follow facing", "5x5 2x2 3x2 6x1", F, X, true, "236", "9"},
    {"facing -x, target -x", "5x5 2x2 1x2 4x1", 0, 0, false, "236", "9"},
    {"ring wraps past 48 entries",
     "4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 4 6 "
     "5x3 2x2 3x2 6x1",
     F, T, false, "236", "57"},
};

TEST(Matcher, BuiltInCommands) { CheckRows(kCommandRows, std::size(kCommandRows)); }

// Both taps need a neutral between them, with no down position on the way. Ages count the current
// frame: a first tap begun on frame 3 is 12 frames old on frame 14 and still counts, while on
// frame 15 it is 13 and too old. The second tap itself fires for its first five frames, 8 to 12.
const Row kDoubleTapRows[] = {
    {"forward, neutral, forward", "5x3 6x2 5x3 6x1", F, T, false, "66", "8"},
    {"second tap held under 6 frames", "5x3 6x2 5x3 6x6", F, T, false, "66", "8-12"},
    {"first tap began 12 frames ago", "5x3 6x3 5x8 6x1", F, T, false, "66", "14"},
    {"first tap began 13 frames ago", "5x3 6x4 5x8 6x1", F, T, false, "66", ""},
    {"forward-up counts as the first tap", "5x3 9x2 5x3 6x1", F, T, false, "66", "8"},
    {"down touched in between", "5x3 6x2 2x1 5x2 6x1", F, T, false, "66", ""},
    {"down-forward touched in between", "5x3 6x2 3x1 5x1 6x1", F, T, false, "66", ""},
    {"no neutral in between", "5x3 6x2 9x1 6x1", F, T, false, "66", ""},
    {"back tap", "5x3 4x2 5x3 4x1", F, T, false, "44", "8"},
    // Double taps follow the facing, not the target.
    {"crossed up: forward is still +x", "5x3 6x2 5x3 6x1", F, X, false, "66", "8"},
    {"facing -x: stick left is forward", "5x3 4x2 5x3 4x1", 0, 0, false, "66", "8"},
};

TEST(Matcher, DoubleTaps) { CheckRows(kDoubleTapRows, std::size(kDoubleTapRows)); }

// One rotation needs four different main directions, in any order; a second needs three more. In
// the seven-position row the fourth begins on frame 2 + 3 * 2 = 8 and the seventh on 2 + 6 * 2 =
// 14. There "rot=1" stops and "rot=2" starts, so the predicate asks for an exact count, not a
// minimum.
const Row kRotationRows[] = {
    {"one rotation", "5x5 4x2 2x2 6x2 8x2", F, T, false, "rot=1", "11-12"},
    {"any order", "5x5 8x2 2x2 4x2 6x2", F, T, false, "rot=1", "11-12"},
    {"seven quadrant changes", "5x2 4x2 2x2 6x2 8x2 4x2 2x2 6x2", F, T, false, "rot=1", "8-13"},
    {"seven quadrant changes: two", "5x2 4x2 2x2 6x2 8x2 4x2 2x2 6x2", F, T, false, "rot=2", "14-15"},
    {"a pause of 12 frames", "5x5 4x2 2x2 6x12 8x2", F, T, false, "rot=1", "21-22"},
    {"a pause of 13 frames ends the count", "5x5 4x2 2x2 6x13 8x2", F, T, false, "rot=1", ""},
    {"diagonals are passed over", "5x5 4x2 1x1 2x2 3x1 6x2 9x1 8x2", F, T, false, "rot=1", "14-15"},
};

TEST(Matcher, StickRotations) { CheckRows(kRotationRows, std::size(kRotationRows)); }

// A pair fires while both presses lie within the last five frames: A on 0 and B on 2 give 2 to 4.
// Five presses on frames 0, 2, 4, 6 and 8 make a mash from 8 on; after frame 62 the first one no
// longer counts and four are left. In the restarted repeat, A goes up on 22 and down on 23, so the
// next repeats come on 23 + 20 = 43 and on 48.
const Row kButtonRows[] = {
    {"A and B on one frame", "5ABx7", F, T, false, "AB", "0-4"},
    {"B two frames after A", "5Ax2 5ABx5", F, T, false, "AB", "2-4"},
    {"B six frames after A", "5Ax6 5ABx2", F, T, false, "AB", ""},
    {"B and D", "5BDx2", F, T, false, "BD", "0-1"},
    {"mash: four presses", "5B 5 5B 5 5B 5 5B 5", F, T, false, "mashB=5", ""},
    {"mash: five presses", "5B 5 5B 5 5B 5 5B 5 5B 5", F, T, false, "mashB=5", "8-9"},
    {"mash: five presses of D", "5D 5 5D 5 5D 5 5D 5 5Dx2", F, T, false, "mashD=5", "8-9"},
    {"mash window is 64 frames", "5B 5 5B 5 5B 5 5B 5 5B 5x60", F, T, false, "mashB=5", "8-62"},
    {"A pressed", "5x2 5Ax3 5x2", F, T, false, "+A", "2"},
    {"A released", "5x2 5Ax3 5x2", F, T, false, "-A", "5"},
    // The record's own key repeat: the press frame, then 20, 25, 30, ...
    {"record repeat", "5Ax36", F, T, false, "rep:5A", "0 20 25 30 35"},
    {"a released frame restarts the delay", "5Ax22 5 5Ax26", F, T, false, "rep:5A", "0 20 23 43 48"},
    // Throw presses A and B together on its first frame only.
    {"Throw presses A", "5x2 5Tx4", F, T, false, "+A", "2"},
    {"Throw presses B", "5x2 5Tx4", F, T, false, "+B", "2"},
    // Heat Up presses the pair that is not held: A and C alone, B and D
    // while A is held.
    {"Heat Up alone presses A", "5x2 5Hx4", F, T, false, "+A", "2"},
    {"Heat Up alone presses C", "5x2 5Hx4", F, T, false, "+C", "2"},
    {"Heat Up alone does not press B", "5x2 5Hx4", F, T, false, "+B", ""},
    {"Heat Up with A held presses B", "5Ax2 5AHx4", F, T, false, "+B", "2"},
    {"Heat Up with A held presses D", "5Ax2 5AHx4", F, T, false, "+D", "2"},
    {"Heat Up with A held keeps A unpressed", "5Ax2 5AHx4", F, T, false, "+A", "0"},
};

TEST(Matcher, ButtonsTogetherMashRepeatAndMacroKeys) { CheckRows(kButtonRows, std::size(kButtonRows)); }

TEST(Matcher, BothRepeatLayersThroughTheDevice) {
    std::vector<uint32_t> masks;
    // A is down from frame 2 to 51 and up on 52. The motion then starts after five neutral frames:
    // 2 on 57, 3 on 59, 6 on 61.
    ASSERT_TRUE(ParseTimeline("5x2 5Ax50 5x5 2x2 3x2 6", &masks, nullptr));
    TimelineFighter fighter(1, 1);
    const auto run = RunTimelineThroughDevice(masks, fighter);
    // Both repeats are taken from the same hold, which shows that the device's timing and the
    // record's run independently.
    EXPECT_EQ("2 38 44 50", FramesText(FramesWhere(run, "dev:5A"))) << "device: 36 after the press, then every 6";
    EXPECT_EQ("2 22 27 32 37 42 47", FramesText(FramesWhere(run, "rep:5A"))) << "record: 20, then every 5";
    EXPECT_EQ("61", FramesText(FramesWhere(run, "236"))) << FormatTimeline(run);
    EXPECT_EQ("52", FramesText(FramesWhere(run, "-A")));
}

TEST(History, ClearedHistoryMatchesNoHeldCommand) {
    CGameInput record;
    TimelineFighter fighter(1, 1);
    for (int i = 0; i < CGameInput::kHistorySize; ++i) {
        EXPECT_EQ(DirectionCode::Neutral, record.history[i].code) << i;
        // A full count makes unused entries look like one long rest, so the matcher cannot find a
        // motion in them.
        EXPECT_EQ(255, record.history[i].count) << i;
    }
    EXPECT_TRUE(FiredPredicates(record, fighter).empty());
}

TEST(History, HoldCountStopsAt255AndNewPositionsAdvanceTheRing) {
    CGameInput record;
    TimelineFighter fighter(1, 1);
    // The hold lasts longer than the count can show. It has to stop at 255; a byte that wrapped
    // would read 300 - 256 = 44 and make a long charge look short.
    for (int f = 0; f < 300; ++f) StepRecord(record, fighter, InputBit(InputBits::Down), false);
    // One change of position, from neutral to down, takes one new ring entry, however long it is
    // held.
    EXPECT_EQ(1, record.newest);
    EXPECT_EQ(DirectionCode::Down, record.HistoryAt(0).code);
    EXPECT_EQ(255, record.HistoryAt(0).count);
    StepRecord(record, fighter, InputBit(InputBits::Left) | InputBit(InputBits::Right) | InputBit(InputBits::Up),
               false);
    EXPECT_EQ(DirectionCode::LeftUp, record.HistoryAt(0).code) << "left wins over right";
    // A new position starts its own count at 1, so the 255 of the entry before is not carried
    // over.
    EXPECT_EQ(1, record.HistoryAt(0).count);
}

TEST(History, CodesAndElementKinds) {
    struct Case {
        uint32_t mask;
        // The high digit is the horizontal part (0 left, 1 right, 2 none), the low digit the
        // vertical part (0 none, 1 down, 2 up).
        uint16_t code;
        int numpadSide1, numpadSide0;
    };
    const uint32_t u = InputBit(InputBits::Up), d = InputBit(InputBits::Down);
    const uint32_t l = InputBit(InputBits::Left), r = InputBit(InputBits::Right);
    // Side 1 leaves left and right as they are, side 0 swaps them: left with down is 0x01 and
    // reads as 1 or as 3. Up wins over down and left over right, so opposite directions still give
    // one valid code.
    const Case cases[] = {
        {0, 0x20, 5, 5}, {l, 0x00, 4, 6}, {r, 0x10, 6, 4}, {d, 0x21, 2, 2}, {u, 0x22, 8, 8},
        {l | d, 0x01, 1, 3}, {r | u, 0x12, 9, 7}, {u | d, 0x22, 8, 8}, {l | r | d, 0x01, 1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, DirectionCodeFromMask(c.mask)) << std::hex << c.mask;
        EXPECT_EQ(c.numpadSide1, NumpadOfCode(TurnDirectionCode(c.code, 1))) << std::hex << c.code;
        EXPECT_EQ(c.numpadSide0, NumpadOfCode(TurnDirectionCode(c.code, 0))) << std::hex << c.code;
    }
    // Accepted numpad positions per kind, 1..9.
    const char* accepts[] = {"123456789", "5", "4", "1", "2", "3", "6", "9", "8", "7",
                             "123", "789", "456789", "147", "369"};
    // Indexed by numpad digit; entry 0 only fills the place before 1.
    const uint16_t codeOf[10] = {0, 0x01, 0x21, 0x11, 0x00, 0x20, 0x10, 0x02, 0x22, 0x12};
    // The kind is the index into accepts: 10 takes any down position, 13 the whole left column.
    // Exactly these digits must match, so accepting too much fails as well.
    for (uint16_t kind = 0; kind < 15; ++kind) {
        std::string got;
        for (int n = 1; n <= 9; ++n)
            if (MatchCommandElement(kind, codeOf[n], nullptr)) got += static_cast<char>('0' + n);
        EXPECT_EQ(std::string(accepts[kind]), got) << "kind " << kind;
    }
    bool end = false;
    EXPECT_FALSE(MatchCommandElement(15, 0x20, &end));
    EXPECT_FALSE(MatchCommandElement(0x80, 0x20, &end));
    // 0xFF matches and reports the end of a command through the flag, while 15 and 0x80 match
    // nothing.
    EXPECT_TRUE(MatchCommandElement(0xFF, 0x21, &end));
    EXPECT_TRUE(end);
}

TEST(History, ChargeWindowLimitsTheOvershoot) {
    // 6 held, then at least 20 frames of back, ending within 20 + 5.
    const CommandElement command[] = {
        {CommandKind::Forward | CommandKind::Held, 10, 0},
        {CommandKind::AnyBack, 10, 0},
        {CommandKind::AnyBack | CommandKind::Charge | CommandKind::ChargeWindow, 20, 5},
        {CommandKind::End, 0, 0},
    };
    struct Case {
        const char* timeline;
        bool matches;
    };
    // 1 and 4 both count as back, and their frames add up: 12 + 14 = 26 is one over the window, 20
    // + 5 = 25 just fits.
    const Case cases[] = {
        {"5x2 4x20 6", true}, {"5x2 4x25 6", true}, {"5x2 4x26 6", false},
        {"5x2 4x19 6", false}, {"5x2 1x12 4x14 6", false}, {"5x2 1x20 4x5 6", true},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> masks;
        ASSERT_TRUE(ParseTimeline(c.timeline, &masks, nullptr));
        CGameInput record;
        TimelineFighter fighter(1, 1);
        // All frames are stepped before the match, so the command is tested once, on the frame
        // where the 6 arrives.
        for (uint32_t m : masks) StepRecord(record, fighter, m, false);
        EXPECT_EQ(c.matches, MatchCommand(record, fighter, command)) << c.timeline;
    }
}

TEST(History, RawBackAndForwardUseTheInputSide) {
    // The input side is the target's side, taken at the history step.
    CGameInput record;
    TimelineFighter crossed(1, 0);
    StepRecord(record, crossed, InputBit(InputBits::Left), false);
    EXPECT_EQ(0, crossed.InputSide());
    EXPECT_TRUE(IsForwardHeldRaw(record, crossed)) << "stick left towards a target on the left";
    EXPECT_FALSE(IsBackHeldRaw(record, crossed));
    // The same stick gives opposite answers: the raw check turns it by input side 0, where left is
    // forward, and the relative mask by facing 1, where left is back.
    EXPECT_TRUE(IsBackHeld(record, crossed)) << "the relative mask follows the facing";

    TimelineFighter alone(0, 2);  // no target: the facing stands in
    StepRecord(record, alone, InputBit(InputBits::Left), false);
    EXPECT_EQ(0, alone.InputSide());
}

TEST(History, ReleasedAfterHoldAndClearButtons) {
    CGameInput record;
    TimelineFighter fighter(1, 1);
    std::vector<uint32_t> masks;
    ASSERT_TRUE(ParseTimeline("5Dx20 5", &masks, nullptr));
    for (uint32_t m : masks) StepRecord(record, fighter, m, false);
    // The limit is inclusive: D was held for exactly 20 frames, so 20 passes and 21 does not.
    EXPECT_TRUE(IsButtonDReleasedAfterHold(record, fighter, 20));
    EXPECT_FALSE(IsButtonDReleasedAfterHold(record, fighter, 21));

    StepRecord(record, fighter, InputBit(InputBits::A) | InputBit(InputBits::C) | InputBit(InputBits::B), false);
    // A and C are both taken out of the held and pressed masks and B stays, although the call
    // returns only A.
    EXPECT_EQ(InputBit(InputBits::A), ClearButtonsAC(record, fighter));
    EXPECT_EQ(InputBit(InputBits::B), record.relative.held);
    EXPECT_EQ(InputBit(InputBits::B), record.relative.pressed);
}

TEST(Timeline, RejectsBadSteps) {
    std::vector<uint32_t> masks;
    std::string error;
    // In turn: no such direction, an unknown letter, a missing count, a count of zero, a negative
    // count, a count without a step, and a doubled x.
    for (const char* bad : {"0", "6Q", "6x", "6x0", "6x-2", "x3", "6xx2"}) {
        EXPECT_FALSE(ParseTimeline(bad, &masks, &error)) << bad;
        EXPECT_NE(std::string::npos, error.find("bad step")) << bad;
    }
    // Spaces and line breaks both separate steps. The counts 3 + 2 + 1 give six masks, so index 3
    // is the first 3AB and index 5 the single 6.
    ASSERT_TRUE(ParseTimeline("  2x3 3ABx2\n6  ", &masks, &error));
    ASSERT_EQ(6u, masks.size());
    EXPECT_EQ("2", MaskText(masks[0]));
    EXPECT_EQ("3AB", MaskText(masks[3]));
    EXPECT_EQ("6", MaskText(masks[5]));
}

}  // namespace
