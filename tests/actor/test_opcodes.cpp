// Opcode conformance: every opcode and sub-kind, compiled from one line of
// source, bound and run on a recording actor, against the field changes and
// calls it must make.
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "ActorTestUtil.h"

using namespace actortest;

namespace {

// Bundles the recorders of one row, so that the captureless lambdas in the table can reach objects
// that exist only inside the test. It holds references and owns nothing, and the two actors die
// with the iteration that made them, so a Ctx must not be kept beyond it. A setup changes the
// actors through it before the pass, and the check reads the same objects afterwards.
struct Ctx {
    RecordingActor& a;
    // The actor linked to a. Rows check it for two things: that an opcode aimed at the target
    // changed it, and that one aimed at the runner did not, as when _ForceStop(0x2, 5) must leave
    // its hitStop at 0.
    RecordingActor& t;
    // Takes the calls that go to the effect services instead of to the actor. A setup can also
    // steer the script through it: with contains set to true, _WaitSignal kind 2 goes on waiting,
    // while a recorder left as constructed lets kind 1 pass.
    RecordingEffects& fx;
    RecordingCamera& cam;
};

using Fn = std::function<void(Ctx&)>;

// One conformance case: script text, the state to prepare and the result to verify. Where two
// statements must work together they share a row, as a restart request does with the _Motion that
// uses it up: the start frames 10 and 20 are logged as 0 and 0, and motionRestart is back at 0.
// With separate rows the request would be lost, since each row gets new actors.
struct Row {
    const char* label;
    // May hold several statements parted by newlines. The wait rows end with _SetAttackID(7) as a
    // probe: attackId still at -1 means that the pass stopped before it, 7 means that the wait let
    // the script through. The _Jump rows put 1 before the label and 2 after it, so the value also
    // tells which stretch ran.
    const char* line;
    // Rows with true here are left out of HandlersLeaveTheImageUnchanged, where the lines of many
    // rows share one list and a wait, an action change or Terminate could keep later lines from
    // running. A new row that can pause, jump or change the action therefore needs true.
    bool loop;  // in the loop list (waits and jumps) rather than the in list
    // Runs after ChangeAction and before the pass, so its values are the ones the handler meets.
    // Rows use it where a default would hide the effect: the row for _Direction(1) first sets
    // facing to 0, because an actor already facing 1 would pass even if the handler did nothing.
    // It is called for every row, so it must not be an empty Fn.
    Fn setup;
    // Called after one RunScript. It may drive the actor further, as the row for _Jump(5, 0) does:
    // the first pass ends at the label with attackId still -1, and only after a second RunScript
    // does it read 2. Where a handler must do nothing, the check looks at a field or log that a
    // wrong handler would have touched.
    Fn check;
};

// Gives the bit pattern of a float as an integer, for integer fields that receive a float's raw
// bits. _AtkSet3(0, 1.5, 2.5, 3.5, 0) must leave 0x3FC00000 in atkParamK[0], where a plain
// conversion would leave 1. The form can differ within one array: _AtkSet4(2, 5, 1.5, 2.5, 7, 0)
// stores bits in atkParamO[0] and [1] but the plain integer 7 in [2].
int32_t Bits(float f) {
    int32_t i;
    // Copying the four bytes is defined behaviour, whereas reading the float through an int32_t
    // pointer would break the aliasing rules.
    std::memcpy(&i, &f, 4);
    return i;
}
// Searches the string logs of the effect and camera recorders; actors are asked through their own
// Logged member. The whole entry must match, argument text included, but its position and the
// number of times it occurs are ignored, so a handler that called twice would still pass. Rows
// that care about order or extra calls compare the whole log instead, as _AtkSetFlag(2, 0x30)
// does: the Set call first, then the Merge call, and nothing else.
bool Logged(const std::vector<std::string>& log, const std::string& s) {
    for (const auto& l : log)
        if (l == s) return true;
    return false;
}

// Scripts give angles in degrees while the rotation fields hold radians, so 90 becomes this value.
// Rows compare it with EXPECT_FLOAT_EQ because the converted number need not round to exactly this
// constant. They also fix the signs: _PhysicSetParam kind 1 turns axis 1 negative when the actor
// faces right and axis 2 negative when it faces left, and the _PhysicAddParam rows cover the
// opposite facings, where both stay positive.
constexpr float kRad90 = 1.5707963f;
// Rows without preparation use this instead of an empty Fn, since calling an empty std::function
// throws std::bad_function_call. It is built at start-up, and so is kRows, which copies it. Within
// one source file such objects are built in the order of their definitions, so kNone has to stay
// above the table.
const Fn kNone = [](Ctx&) {};

// The macro is variadic because the preprocessor splits its argument at commas outside
// parentheses, even inside braces: a body with const int w[] = {17, 20, 18, 21, 19} arrives in
// pieces, and __VA_ARGS__ joins them again. The same splitting is why a braced vector of two
// strings handed to EXPECT_EQ sits in extra parentheses. An ASSERT in a body returns from the
// lambda only, so the rest of that check is skipped and the test moves on to the next row.
#define CHECK(...) [](Ctx& c) { (void)c; __VA_ARGS__; }
// Expands to the same text as CHECK; the separate name only shows on which side of the pass the
// statements run. The lambdas capture nothing, so a body can use c and file-level names but no
// locals of the test. The cast to void is for bodies that never mention c, such as the
// _ScreenShake check.
#define SETUP(...) [](Ctx& c) { (void)c; __VA_ARGS__; }

const Row kRows[] = {
    // base values
    {"BaseSetValue 0", "_BaseSetValue(0, 750.9, 0, 0, 0);", false, kNone, CHECK(EXPECT_EQ(750, c.a.ParamI(0)))},
    {"BaseSetValue 1", "_BaseSetValue(1, 1.5, 0, 0, 0);", false, kNone, CHECK(EXPECT_EQ(1.5f, c.a.ParamF(1)))},
    {"BaseSetValue 2", "_BaseSetValue(2, 2.5, 0, 0, 0);", false, kNone, CHECK(EXPECT_EQ(2.5f, c.a.ParamF(2)))},
    {"BaseSetValue 3", "_BaseSetValue(3, 4, 7, 0, 0);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetMeshDefaultDisplay(4,7)")))},
    {"BaseSetValue 4", "_BaseSetValue(4, 0.25, 0, 0, 0);", false, kNone,
     CHECK(EXPECT_EQ(0.25f, c.a.ParamF(13)); EXPECT_EQ(0.25f, c.a.ParamF(14)))},
    {"BaseSetValue 5", "_BaseSetValue(5, 1, 2, 0, 0);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetMeshPointSample(1,2)")))},
    {"BaseSetValue 6", "_BaseSetValue(6, 1, 2, 0, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetMeshOption(1,2)")))},
    {"BaseSetValue 7", "_BaseSetValue(7, 1, 2, 0, 0);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetMeshPassDefault(1,2)")))},
    {"BaseSetValue 8", "_BaseSetValue(8, 1, 2, 0, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetMeshPass(1,2)")))},
    {"BaseSetValue 9", "_BaseSetValue(9, 0.75, 0, 0, 0);", false, kNone,
     CHECK(EXPECT_EQ(0.75f, c.a.ParamF(14)); EXPECT_EQ(0.0f, c.a.ParamF(13)))},
    {"BaseSetValue 10", "_BaseSetValue(10, 3.5, 0, 0, 0);", false, kNone, CHECK(EXPECT_EQ(3.5f, c.a.ParamF(16)))},
    {"BaseSetValue 11", "_BaseSetValue(11, 3, 0, 0, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetModelVariant(3)")))},
    {"BaseSetValue 12", "_BaseSetValue(12, 2.9, 0, 0, 0);", false, kNone, CHECK(EXPECT_EQ(2, c.a.ParamI(3)))},
    {"BaseSetValue 12 beyond the guts table", "_BaseSetValue(12, 7, 0, 0, 0);", false, kNone,
     CHECK(EXPECT_EQ(4, c.a.ParamI(3)))},
    {"BaseSetValue 13", "_BaseSetValue(13, 4.5, 0, 0, 0);", false, kNone, CHECK(EXPECT_EQ(4.5f, c.a.ParamF(15)))},
    {"BaseSetValue other", "_BaseSetValue(99, 1.5, 0, 0, 0);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetBaseValueEx(99,1.5)")))},
    {"SetBasePushCollision 0", "_SetBasePushCollision(0, 3, 9, 0.5, 7);", false, kNone,
     CHECK(EXPECT_EQ(3.0f, c.a.ParamF(28)); EXPECT_EQ(9.0f, c.a.ParamF(27)); EXPECT_EQ(0.5f, c.a.ParamF(29));
           EXPECT_EQ(0.0f, c.a.ParamF(36)))},
    {"SetBasePushCollision 1", "_SetBasePushCollision(1, 3, 7, 0.5, 7);", false, kNone,
     CHECK(EXPECT_EQ(3.0f, c.a.ParamF(31)); EXPECT_EQ(7.0f, c.a.ParamF(30)); EXPECT_EQ(0.5f, c.a.ParamF(32)))},
    {"SetBasePushCollision 2", "_SetBasePushCollision(2, 3, 6, 0.5, 2);", false, kNone,
     CHECK(EXPECT_EQ(3.0f, c.a.ParamF(34)); EXPECT_EQ(6.0f, c.a.ParamF(33)); EXPECT_EQ(0.5f, c.a.ParamF(35));
           EXPECT_EQ(2.0f, c.a.ParamF(36)))},
    {"SetBasePushCollision other", "_SetBasePushCollision(3, 3, 6, 0.5, 2);", false, kNone,
     CHECK(for (int i = 27; i < 37; ++i) EXPECT_EQ(0.0f, c.a.ParamF(i)) << i)},
    {"SetBaseWalkSpeed", "SetBaseWalkSpeed(0.06, 0.05);", false, kNone,
     CHECK(EXPECT_EQ(0.06f, c.a.ParamF(4)); EXPECT_EQ(0.05f, c.a.ParamF(5)))},
    {"SetBaseDash", "SetBaseDash(1, 2, 3, 4);", false, kNone,
     CHECK(for (int i = 0; i < 4; ++i) EXPECT_EQ(float(i + 1), c.a.ParamF(6 + i)))},
    {"SetBaseBackStep", "SetBaseBackStep(1, 2, 3);", false, kNone,
     CHECK(for (int i = 0; i < 3; ++i) EXPECT_EQ(float(i + 1), c.a.ParamF(10 + i)))},
    {"SetBaseJump 0", "_SetBaseJump(1, 2, 3, 4, 5, 0);", false, kNone,
     CHECK(const int w[] = {17, 20, 18, 21, 19}; for (int i = 0; i < 5; ++i) EXPECT_EQ(float(i + 1), c.a.ParamF(w[i])))},
    {"SetBaseJump 1", "_SetBaseJump(1, 2, 3, 4, 5, 1);", false, kNone,
     CHECK(const int w[] = {22, 25, 23, 26, 24}; for (int i = 0; i < 5; ++i) EXPECT_EQ(float(i + 1), c.a.ParamF(w[i])))},
    // action changes
    {"NextActionSet self", "NextActionSet(\"Z\", 0);", true, kNone,
     CHECK(EXPECT_EQ(ActionKey("Z"), c.a.actionKey); EXPECT_EQ(ActionKey("T"), c.a.prevActionKey))},
    {"NextActionSet target", "NextActionSet(\"Z\", 1);", true, kNone,
     CHECK(EXPECT_EQ(ActionKey("Z"), c.t.nextActionKey); EXPECT_EQ(ActionKey("T"), c.a.actionKey))},
    {"NextActionRandSet modulus 1 self", "NextActionRandSet(\"Z\", 1, 0);", true, kNone,
     CHECK(EXPECT_EQ(ActionKey("Z"), c.a.actionKey); EXPECT_EQ(1u, GetRandomDrawCounter()))},
    {"NextActionRandSet modulus 0 draws, changes nothing", "NextActionRandSet(\"Z\", 0, 0);", true, kNone,
     CHECK(EXPECT_EQ(ActionKey("T"), c.a.actionKey); EXPECT_EQ(1u, GetRandomDrawCounter()))},
    {"NextActionRandSet target", "NextActionRandSet(\"Z\", 1, 1);", true, kNone,
     CHECK(EXPECT_EQ(ActionKey("Z"), c.t.nextActionKey); EXPECT_EQ(ActionKey("T"), c.a.actionKey))},
    // motion and waits
    {"Motion", "_Motion(3, 10, 20, 1);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetMotion(3,1)")); EXPECT_TRUE(c.a.Logged("SetMotionStartFrame(10,20)")))},
    {"Motion after a restart request", "_SetCharaState(1, 1, 0, 0, 0);\n_Motion(3, 10, 20, 0);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetMotionStartFrame(0,0)")); EXPECT_EQ(0, c.a.scriptState.motionRestart))},
    {"MotionLength 0", "_MotionLength(0, 12.7);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetMotionDuration(12)")))},
    {"MotionLength 1", "_MotionLength(1, 3);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("AddMotionDuration(3)")))},
    {"MotionLength 2", "_MotionLength(2, 0.5);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetMotionSpeed(0.5)")))},
    {"MotionLength other", "_MotionLength(3, 0.5);", false, kNone, CHECK(EXPECT_TRUE(c.a.log.empty()))},
    {"FrameWait not yet", "_FrameWait(5, 0);\n_SetAttackID(7);", true, SETUP(c.a.motionFrame = 4.0f),
     CHECK(EXPECT_EQ(-1, c.a.attackId))},
    {"FrameWait passed", "_FrameWait(5, 0);\n_SetAttackID(7);", true, SETUP(c.a.motionFrame = 6.0f),
     CHECK(EXPECT_EQ(7, c.a.attackId); EXPECT_EQ(6.0f, c.a.scriptState.frameMark))},
    {"FrameWaitPer not yet", "_FrameWaitPer(0.5, 0);\n_SetAttackID(7);", true, SETUP(c.a.motionProgress = 0.4f),
     CHECK(EXPECT_EQ(-1, c.a.attackId))},
    {"FrameWaitPer passed", "_FrameWaitPer(0.5, 0);\n_SetAttackID(7);", true,
     SETUP(c.a.motionProgress = 0.6f; c.a.motionFrame = 9.0f),
     CHECK(EXPECT_EQ(7, c.a.attackId); EXPECT_EQ(9.0f, c.a.scriptState.frameMark))},
    {"WaitMotion waiting", "WaitMotion();\n_SetAttackID(7);", true, SETUP(c.a.motionEnd = false),
     CHECK(EXPECT_EQ(-1, c.a.attackId))},
    {"WaitMotion ended", "WaitMotion();\n_SetAttackID(7);", true, kNone, CHECK(EXPECT_EQ(7, c.a.attackId))},
    {"WaitCount", "WaitCount(2);\n_SetAttackID(7);", true, kNone,
     CHECK(EXPECT_EQ(-1, c.a.attackId); EXPECT_EQ(2, c.a.scriptState.waitCount))},
    {"WaitSignal 0", "_WaitSignal(0, 0, 0);\n_SetAttackID(7);", true, SETUP(c.a.scriptState.signal = 1),
     CHECK(EXPECT_EQ(7, c.a.attackId))},
    {"WaitSignal 0 waiting", "_WaitSignal(0, 0, 0);\n_SetAttackID(7);", true, kNone, CHECK(EXPECT_EQ(-1, c.a.attackId))},
    {"WaitSignal 1", "_WaitSignal(1, 3, 4);\n_SetAttackID(7);", true, kNone,
     CHECK(EXPECT_EQ(7, c.a.attackId); EXPECT_TRUE(Logged(c.fx.log, "Contains(3,4,0)")))},
    {"WaitSignal 2 waiting", "_WaitSignal(2, 3, 4);\n_SetAttackID(7);", true, SETUP(c.fx.contains = true),
     CHECK(EXPECT_EQ(-1, c.a.attackId); EXPECT_TRUE(Logged(c.fx.log, "Contains(3,4,1)")))},
    {"WaitSignal 3 in hit-stop", "_WaitSignal(3, 0, 0);\n_SetAttackID(7);", true, SETUP(c.a.hitStop = 2),
     CHECK(EXPECT_EQ(-1, c.a.attackId))},
    {"WaitSignal 3", "_WaitSignal(3, 0, 0);\n_SetAttackID(7);", true, kNone, CHECK(EXPECT_EQ(7, c.a.attackId))},
    {"WaitSignal 4 never", "_WaitSignal(4, 0, 0);\n_SetAttackID(7);", true, kNone, CHECK(EXPECT_EQ(-1, c.a.attackId))},
    {"WaitSignal 5 side 1 held", "_WaitSignal(5, 0, 0);\n_SetAttackID(7);", true, SETUP(c.a.side = 1),
     CHECK(EXPECT_EQ(-1, c.a.attackId))},
    {"WaitSignal 5 released", "_WaitSignal(5, 0, 0);\n_SetAttackID(7);", true,
     SETUP(c.a.side = 1; GetBattleState().introDone[0] = 1), CHECK(EXPECT_EQ(7, c.a.attackId))},
    {"WaitSignal 6 consumes", "_WaitSignal(6, 0, 0);\n_SetAttackID(7);", true, SETUP(c.a.hitLanded = 1),
     CHECK(EXPECT_EQ(7, c.a.attackId); EXPECT_EQ(0, c.a.hitLanded))},
    {"WaitSignal 7 consumes", "_WaitSignal(7, 0, 0);\n_SetAttackID(7);", true, SETUP(c.a.wasHit = 1),
     CHECK(EXPECT_EQ(7, c.a.attackId); EXPECT_EQ(0, c.a.wasHit))},
    {"WaitSignal 8", "_WaitSignal(8, 1, 2);\n_SetAttackID(7);", true, SETUP(c.a.sePlaying = true),
     CHECK(EXPECT_EQ(7, c.a.attackId))},
    {"WaitSignal other never", "_WaitSignal(9, 0, 0);\n_SetAttackID(7);", true, kNone, CHECK(EXPECT_EQ(-1, c.a.attackId))},
    // world
    {"ScreenShake", "_ScreenShake(1, 2.5, 3.5, 4);", false, kNone,
     CHECK(ASSERT_EQ(1u, GetCharaEventCount()); const CharaEvent* e = GetCharaEvent(0); EXPECT_EQ(1u, e->type);
           EXPECT_EQ(1, e->I(0)); EXPECT_EQ(2.5f, e->F(1)); EXPECT_EQ(3.5f, e->F(2)); EXPECT_EQ(4, e->I(3)))},
    {"ChangeCamera 0 self", "_ChangeCamera(0, 3, 4, 5, 0);", false, kNone,
     CHECK(ASSERT_EQ(1u, GetCharaEventCount()); const CharaEvent* e = GetCharaEvent(0); EXPECT_EQ(4u, e->type);
           EXPECT_EQ(3, e->I(0)); EXPECT_EQ(5, e->I(1)); EXPECT_EQ(4, e->I(2)); EXPECT_EQ(&c.a, e->actor))},
    {"ChangeCamera 0 link", "_ChangeCamera(0, 3, 4, 5, 1);", false, kNone,
     CHECK(ASSERT_EQ(1u, GetCharaEventCount()); EXPECT_EQ(&c.t, GetCharaEvent(0)->actor))},
    {"ChangeCamera 1", "_ChangeCamera(1, 1, 2, 3, 0);", false, kNone,
     CHECK(ASSERT_EQ(1u, GetCharaEventCount()); const CharaEvent* e = GetCharaEvent(0); EXPECT_EQ(5u, e->type);
           EXPECT_EQ(&c.a, e->actor); EXPECT_EQ(0u, e->words[0]); EXPECT_EQ(3.0f, e->F(3)))},
    {"ChangeCamera 2", "_ChangeCamera(2, 1, 2, 3, 0);", false, kNone,
     CHECK(ASSERT_EQ(1u, GetCharaEventCount()); const CharaEvent* e = GetCharaEvent(0); EXPECT_EQ(6u, e->type);
           EXPECT_EQ(1.0f, e->F(0)); EXPECT_EQ(3.0f, e->F(2)))},
    {"ChangeCamera 3", "_ChangeCamera(3, 1, 2, 3, 0);", false, kNone, CHECK(EXPECT_TRUE(Logged(c.cam.log, "Mode(1,2,3)")))},
    {"ChangeCamera 4 facing right", "_ChangeCamera(4, 1, 2, 3, 0);", false, kNone,
     CHECK(EXPECT_TRUE(Logged(c.cam.log, "OffsetA(-1,2,3)")))},
    {"ChangeCamera 5 facing left", "_ChangeCamera(5, 1, 2, 3, 0);", false, SETUP(c.a.facing = 0),
     CHECK(EXPECT_TRUE(Logged(c.cam.log, "OffsetB(1,2,3)")))},
    {"ForceStop 0x1", "_ForceStop(0x1, 5);", false, kNone, CHECK(EXPECT_EQ(5, c.t.hitStop); EXPECT_EQ(0, c.a.hitStop))},
    {"ForceStop 0x2", "_ForceStop(0x2, 5);", false, kNone, CHECK(EXPECT_EQ(5, c.a.hitStop); EXPECT_EQ(0, c.t.hitStop))},
    {"ForceStop 0x4", "_ForceStop(0x4, 5);", false, kNone,
     CHECK(EXPECT_EQ(1, c.t.hitStopNextSet); EXPECT_EQ(5, c.t.hitStopNext))},
    {"ForceStop 0x8", "_ForceStop(0x8, 5);", false, kNone,
     CHECK(EXPECT_EQ(1, c.a.hitStopNextSet); EXPECT_EQ(5, c.a.hitStopNext))},
    {"SetLight own side", "_SetLight(0, 2, 3, 4, 1.5, 2.5, 3.5);", false, SETUP(c.a.side = 1),
     CHECK(EXPECT_EQ(0u, GetCharaEventCount()); ASSERT_EQ(1u, c.t.events.size()); const CharaEvent& e = c.t.events[0];
           EXPECT_EQ(12u, e.type); EXPECT_EQ(1, e.I(0)); EXPECT_EQ(2, e.I(1)); EXPECT_EQ(4, e.I(3));
           EXPECT_EQ(3.5f, e.F(6)); EXPECT_EQ(1u, c.a.events.size()))},
    {"SetLight other side", "_SetLight(1, 2, 3, 4, 1.5, 2.5, 3.5);", false, SETUP(c.a.side = 1),
     CHECK(ASSERT_EQ(1u, c.t.events.size()); EXPECT_EQ(0, c.t.events[0].I(0)))},
    {"SetLight literal", "_SetLight(7, 2, 3, 4, 1.5, 2.5, 3.5);", false, kNone,
     CHECK(ASSERT_EQ(1u, c.t.events.size()); EXPECT_EQ(7, c.t.events[0].I(0)))},
    {"SendMessage", "_SendMessage(3, 1.5, 0, 0, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("OnScriptMessage(3,1.5)")))},
    {"SetAttackID", "_SetAttackID(9);", false, kNone, CHECK(EXPECT_EQ(9, c.a.attackId))},
    {"SECommon", "SECommon(5);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("PlaySECommon(5)")))},
    {"SESelf", "SESelf(1, 2, 3, 4);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("PlaySESelf(1,2,3,4)")))},
    // effects
    {"Effect own", "_Effect(12, 0);", false, SETUP(c.a.side = 1; c.a.facing = 0; c.a.actionFlag.Set(0x4000000)),
     CHECK(ASSERT_TRUE(c.a.Logged("CreateEffect(12)")); const EffectEvent& e = c.a.lastEffect; EXPECT_EQ(1, e.side);
           EXPECT_EQ(0, e.facing); EXPECT_EQ(500, e.priSub); EXPECT_EQ(&c.a, e.owner); EXPECT_EQ(&c.a, e.ownerTask);
           EXPECT_EQ(&c.a.effects, e.ownerList); EXPECT_EQ(1, e.drawFlag))},
    {"Effect common", "_Effect(12, 1);", false, kNone,
     CHECK(EXPECT_TRUE(Logged(c.fx.log, "SpawnCommon(12)")); EXPECT_FALSE(c.a.Logged("CreateEffect(12)")))},
    {"EffectStack 0", "_EffectStack(0);", false, SETUP(c.a.placementA.baseType = 3),
     CHECK(EXPECT_EQ(3, c.a.placementB.baseType))},
    {"EffectStack 1", "_EffectStack(1);", false, SETUP(c.a.placementB.baseType = 4),
     CHECK(EXPECT_EQ(4, c.a.placementA.baseType))},
    {"EffectStack 2", "_EffectStack(2);", false, SETUP(c.a.placementA.baseType = 3; c.a.placementA.event.delay = 9),
     CHECK(EXPECT_EQ(6, c.a.placementA.baseType); EXPECT_EQ(0, c.a.placementA.event.delay))},
    {"EffectPosBase", "_EffectPosBase(2, 5, 0x3);", false, kNone,
     CHECK(EXPECT_EQ(2, c.a.placementA.baseType); EXPECT_EQ(5, c.a.placementA.baseBone);
           EXPECT_EQ(3u, c.a.placementA.offsetFlags))},
    {"EffectPos facing left", "_EffectPos(10, 5, 2, 0x7);", false, SETUP(c.a.facing = 0),
     CHECK(const float* p = c.a.placementA.event.position; EXPECT_EQ(-10.0f, p[0]); EXPECT_EQ(5.0f, p[1]);
           EXPECT_EQ(2.0f, p[2]))},
    {"EffectPos 0x10 keeps the sign", "_EffectPos(10, 5, 2, 0x11);", false, SETUP(c.a.facing = 0),
     CHECK(EXPECT_EQ(10.0f, c.a.placementA.event.position[0]); EXPECT_EQ(0.0f, c.a.placementA.event.position[1]))},
    {"EffectPos link facing for base type 1", "_EffectPos(10, 0, 0, 0x1);", false,
     SETUP(c.a.placementA.baseType = 1; c.t.facing = 0), CHECK(EXPECT_EQ(-10.0f, c.a.placementA.event.position[0]))},
    {"EffectDir", "_EffectDir(90, 45, 30, 0x5);", false, kNone,
     CHECK(const float* r = c.a.placementA.event.rotation; EXPECT_FLOAT_EQ(kRad90, r[0]); EXPECT_EQ(0.0f, r[1]);
           EXPECT_FLOAT_EQ(30 * 0.017453292f, r[2]))},
    {"EffectDirMatrix", "_EffectDirMatrix(1, 4.7);", false, kNone,
     CHECK(EXPECT_EQ(1, c.a.placementA.orientKind); EXPECT_EQ(4, c.a.placementA.orientBone))},
    {"EffectSpeed", "_EffectSpeed(2, 3, 4, 0x7);", false, SETUP(c.a.facing = 0),
     CHECK(const float* v = c.a.placementA.event.velocity; EXPECT_EQ(-2.0f, v[0]); EXPECT_EQ(3.0f, v[1]);
           EXPECT_EQ(4.0f, v[2]))},
    {"EffectScale", "_EffectScale(2, 3, 4, 0x5);", false, kNone,
     CHECK(const float* s = c.a.placementA.event.scale; EXPECT_EQ(2.0f, s[0]); EXPECT_EQ(1.0f, s[1]);
           EXPECT_EQ(4.0f, s[2]))},
    {"EffectScreenRot", "_EffectScreenRot(0.5);", false, kNone, CHECK(EXPECT_EQ(0.5f, c.a.placementA.event.screenRot))},
    {"EffectScreenOffset", "_EffectScreenOffset(1, 2, 0x2);", false, kNone,
     CHECK(EXPECT_EQ(0.0f, c.a.placementA.event.screenOffset[0]); EXPECT_EQ(2.0f, c.a.placementA.event.screenOffset[1]))},
    {"EffectBasePoint", "_EffectBasePoint(1, 2, 3, 0x7);", false, kNone,
     CHECK(EXPECT_EQ(3.0f, c.a.placementA.event.basePoint[2]))},
    {"EffectScreenView", "_EffectScreenView(5);", false, kNone, CHECK(EXPECT_EQ(1, c.a.placementA.event.screenView))},
    {"EffectFrame", "_EffectFrame(3);", false, kNone, CHECK(EXPECT_EQ(3, c.a.placementA.event.timeSwitch))},
    {"EffectDirFlag 0", "_EffectDirFlag(0);", false, SETUP(c.a.placementA.event.facing = 0),
     CHECK(EXPECT_EQ(1, c.a.placementA.event.facing))},
    {"EffectDirFlag 1", "_EffectDirFlag(1);", false, kNone, CHECK(EXPECT_EQ(0, c.a.placementA.event.facing))},
    {"EffectKill first", "_EffectKill(4, 0, 1, 2);", false, kNone, CHECK(EXPECT_TRUE(Logged(c.fx.log, "FindAndNotify(4,2,1)")))},
    {"EffectKill second", "_EffectKill(4, 1, 0, 2);", false, kNone,
     CHECK(EXPECT_TRUE(Logged(c.fx.log, "FindAndNotify2(4,2,0)")))},
    {"EffectExParam", "_EffectExParam(2, 1.5);", false, kNone, CHECK(EXPECT_EQ(1.5f, c.a.placementA.event.exParam[2]))},
    {"EffectExParam out of range", "_EffectExParam(4, 1.5);", false, kNone,
     CHECK(for (float v : c.a.placementA.event.exParam) EXPECT_EQ(0.0f, v))},
    {"EffectColor by channels", "_EffectColor(0, 1, 0.5, 0, 1, 1, 0x6);", false, kNone,
     CHECK(EXPECT_EQ(0xFF7F00FFu, c.a.placementA.event.colour[0]); EXPECT_EQ(0xFF000000u, c.a.placementA.event.colour[1]))},
    {"EffectColorHex", "_EffectColorHex(1, 0x11223344, 0xF);", false, kNone,
     CHECK(EXPECT_EQ(0x11223344u, c.a.placementA.event.colour[1]))},
    {"EffectColor bad index", "_EffectColor(2, 1, 1, 1, 1, 1, 0xF);", false, kNone,
     CHECK(EXPECT_EQ(0xFFFFFFFFu, c.a.placementA.event.colour[0]); EXPECT_EQ(0xFF000000u, c.a.placementA.event.colour[1]))},
    {"EffectSetTime 0", "_EffectSetTime(0, 7);", false, kNone, CHECK(EXPECT_EQ(7, c.a.placementA.event.timeSwitch))},
    {"EffectSetTime 1", "_EffectSetTime(1, 7);", false, kNone, CHECK(EXPECT_EQ(7, c.a.placementA.event.fadeIn))},
    {"EffectSetTime 2", "_EffectSetTime(2, 7);", false, kNone, CHECK(EXPECT_EQ(7, c.a.placementA.event.fadeOut))},
    {"EffectSetTime 3", "_EffectSetTime(3, 7);", false, kNone, CHECK(EXPECT_EQ(7, c.a.placementA.event.length))},
    {"EffectSetTime 4", "_EffectSetTime(4, 7);", false, kNone, CHECK(EXPECT_EQ(7, c.a.placementA.event.delay))},
    {"EffectHitParam", "_EffectHitParam(3);", false, kNone, CHECK(EXPECT_EQ(3, c.a.placementA.event.hitParam))},
    {"EffectSetPri 0", "_EffectSetPri(0, 2);", false, kNone, CHECK(EXPECT_EQ(20000, c.a.placementA.event.priority))},
    {"EffectSetPri 1", "_EffectSetPri(1, 2);", false, kNone, CHECK(EXPECT_EQ(2, c.a.placementA.event.priSub))},
    {"EffectSetPri 2", "_EffectSetPri(2, 2);", false, kNone, CHECK(EXPECT_EQ(2, c.a.placementA.event.priOffset))},
    {"EffectSetPri 3", "_EffectSetPri(3, 2);", false, kNone, CHECK(EXPECT_EQ(2, c.a.placementA.event.priGroup))},
    {"EffectSetAttach", "_EffectSetAttach(1, 2, 3, 4, 0xA);", false, kNone,
     CHECK(const EffectEvent& e = c.a.placementA.event; EXPECT_EQ(0, e.attachA); EXPECT_EQ(2, e.attachB);
           EXPECT_EQ(0, e.attachC); EXPECT_EQ(4, e.attachD))},
    {"EffectSetOffset", "_EffectSetOffset(1, 2, 3, 0x7);", false, kNone,
     CHECK(EXPECT_EQ(2.0f, c.a.placementA.event.offset2[1]))},
    {"EffectSetDispAll", "_EffectSetDispAll(1, 0);", false, kNone, CHECK(EXPECT_TRUE(Logged(c.fx.log, "BroadcastA(1)")))},
    {"EffectSetDispAlways", "_EffectSetDispAlways(5);", false, kNone, CHECK(EXPECT_EQ(5, c.a.placementA.event.dispAlways))},
    {"Particle", "Particle();", false, kNone, CHECK(EXPECT_TRUE(c.a.log.empty()); EXPECT_TRUE(c.fx.log.empty()))},
    // after-images
    {"ZanzoStart", "_ZanzoStart(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13.5);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("ZanzoStart(1,8,13.5)")))},
    {"ZanzoFlag", "_ZanzoFlag(1, 2, 3);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("ZanzoFlag(1,2,3)")))},
    {"ZanzoOffset", "_ZanzoOffset(1, 2, 3, 4, 5, 6.5);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("ZanzoOffset(1,2,6.5)")))},
    // physics: set
    {"PhysicSet 0 0", "_PhysicSetParam(0, 0, 0, 5);", false, kNone, CHECK(EXPECT_EQ(5.0f, c.a.position[0]))},
    {"PhysicSet 0 1", "_PhysicSetParam(0, 1, 0, 5);", false, kNone, CHECK(EXPECT_EQ(5.0f, c.a.position[1]))},
    {"PhysicSet 0 2 on target", "_PhysicSetParam(0, 2, 1, 5);", false, kNone,
     CHECK(EXPECT_EQ(5.0f, c.t.position[2]); EXPECT_EQ(0.0f, c.a.position[2]))},
    {"PhysicSet 1 0", "_PhysicSetParam(1, 0, 0, 90);", false, kNone, CHECK(EXPECT_FLOAT_EQ(kRad90, c.a.rotation[0]))},
    {"PhysicSet 1 1 facing right", "_PhysicSetParam(1, 1, 0, 90);", false, kNone,
     CHECK(EXPECT_FLOAT_EQ(-kRad90, c.a.rotation[1]))},
    {"PhysicSet 1 2 facing left", "_PhysicSetParam(1, 2, 0, 90);", false, SETUP(c.a.facing = 0),
     CHECK(EXPECT_FLOAT_EQ(-kRad90, c.a.rotation[2]))},
    {"PhysicSet 2 0 facing left", "_PhysicSetParam(2, 0, 0, 2);", false, SETUP(c.a.facing = 0),
     CHECK(EXPECT_EQ(-2.0f, c.a.velocity[0]))},
    {"PhysicSet 2 1", "_PhysicSetParam(2, 1, 0, 3);", false, kNone, CHECK(EXPECT_EQ(3.0f, c.a.velocity[1]))},
    {"PhysicSet 2 2", "_PhysicSetParam(2, 2, 0, 4);", false, kNone, CHECK(EXPECT_EQ(4.0f, c.a.velocity[2]))},
    {"PhysicSet 2 3", "_PhysicSetParam(2, 3, 0, 0.75);", false, kNone, CHECK(EXPECT_EQ(0.75f, c.a.gravity))},
    {"PhysicSet 2 4 facing left", "_PhysicSetParam(2, 4, 0, 1.5);", false, SETUP(c.a.facing = 0),
     CHECK(EXPECT_EQ(-1.5f, c.a.pushBack))},
    {"PhysicSet 2 5", "_PhysicSetParam(2, 5, 0, 0.25);", false, kNone, CHECK(EXPECT_EQ(0.25f, c.a.pushBackDecay))},
    {"PhysicSet 2 6", "_PhysicSetParam(2, 6, 0, 0.125);", false, kNone, CHECK(EXPECT_EQ(0.125f, c.a.accelX))},
    {"PhysicSet 3 0", "_PhysicSetParam(3, 0, 0, 5);", false, SETUP(c.t.position[0] = 20; c.t.facing = 0),
     CHECK(EXPECT_EQ(15.0f, c.a.position[0]))},
    {"PhysicSet 3 1", "_PhysicSetParam(3, 1, 0, 2);", false, SETUP(c.t.position[1] = 3),
     CHECK(EXPECT_EQ(5.0f, c.a.position[1]))},
    {"PhysicSet 3 2", "_PhysicSetParam(3, 2, 0, 2);", false, SETUP(c.t.position[2] = 3),
     CHECK(EXPECT_EQ(5.0f, c.a.position[2]))},
    // physics: add
    {"PhysicAdd 0 0 along the facing", "_PhysicAddParam(0, 0, 0, 5);", false,
     SETUP(c.a.position[0] = 10; c.a.facing = 0), CHECK(EXPECT_EQ(5.0f, c.a.position[0]))},
    {"PhysicAdd 0 1", "_PhysicAddParam(0, 1, 0, 5);", false, SETUP(c.a.position[1] = 1),
     CHECK(EXPECT_EQ(6.0f, c.a.position[1]))},
    {"PhysicAdd 1 1 facing left", "_PhysicAddParam(1, 1, 0, 90);", false, SETUP(c.a.facing = 0),
     CHECK(EXPECT_FLOAT_EQ(kRad90, c.a.rotation[1]))},
    {"PhysicAdd 1 2 facing right", "_PhysicAddParam(1, 2, 0, 90);", false, kNone,
     CHECK(EXPECT_FLOAT_EQ(kRad90, c.a.rotation[2]))},
    {"PhysicAdd 2 0", "_PhysicAddParam(2, 0, 0, 2);", false, SETUP(c.a.velocity[0] = 1),
     CHECK(EXPECT_EQ(3.0f, c.a.velocity[0]))},
    {"PhysicAdd 2 1", "_PhysicAddParam(2, 1, 0, 2);", false, SETUP(c.a.velocity[1] = 1),
     CHECK(EXPECT_EQ(3.0f, c.a.velocity[1]))},
    {"PhysicAdd 2 4", "_PhysicAddParam(2, 4, 0, 2);", false, SETUP(c.a.facing = 0),
     CHECK(EXPECT_EQ(-2.0f, c.a.pushBack))},
    {"PhysicAdd 3 0 nothing", "_PhysicAddParam(3, 0, 0, 5);", false, kNone, CHECK(EXPECT_EQ(0.0f, c.a.position[0]))},
    // attacks
    {"AttackParam", "_AttackParam(0x2000, 2, 10, 0, 0);", false, SETUP(c.a.actionFlag.Set(0x1)),
     CHECK(EXPECT_EQ(2, c.a.attack.level); EXPECT_EQ(0x2000u, c.a.attack.flags); EXPECT_EQ(10.0f, c.a.attack.power);
           EXPECT_EQ(2, c.a.counterAttack.level); EXPECT_TRUE(c.a.actionFlag.Test(0x20));
           EXPECT_FALSE(c.a.actionFlag.Test(0x1)))},
    {"AttackParam counter record only", "_AttackParam(0, 3, 10, 0, 1);", false, kNone,
     CHECK(EXPECT_EQ(0, c.a.attack.level); EXPECT_EQ(3, c.a.counterAttack.level); EXPECT_FALSE(c.a.actionFlag.Test(0x20)))},
    {"AttackParam level beyond the table", "_AttackParam(0, 9, 10, 0, 0);", false, kNone,
     CHECK(EXPECT_EQ(4, c.a.attack.level))},
    {"AttackRenew", "_AttackRenew();", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x20)))},
    {"AtkSetFlag 0 on", "_AtkSetFlag(0, 1);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x20)))},
    {"AtkSetFlag 0 off", "_AtkSetFlag(0, 0);", false, SETUP(c.a.actionFlag.Set(0x20); c.a.hitLandedInAction = 1),
     CHECK(EXPECT_FALSE(c.a.actionFlag.Test(0x20)); EXPECT_EQ(0, c.a.hitLandedInAction))},
    {"AtkSetFlag 1 nothing", "_AtkSetFlag(1, 0xFF);", false, kNone, CHECK(EXPECT_TRUE(c.a.log.empty()))},
    {"AtkSetFlag 2", "_AtkSetFlag(2, 0x30);", false, kNone,
     CHECK(EXPECT_EQ((std::vector<std::string>{"SetAttackFlagWord0(30,0)", "MergeAttackFlagWord0(30,0)"}), c.a.log))},
    {"AtkSetFlag 3", "_AtkSetFlag(3, 0x30);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetAttackFlagWord3(30,0)")))},
    {"AtkSetFlag 4", "_AtkSetFlag(4, 0x30);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("MergeAttackFlagWord1(30,0)")))},
    {"AtkSetFlag 5", "_AtkSetFlag(5, 0x30);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetAttackFlagWord2(30,0)")))},
    {"AtkSetFlag 6", "_AtkSetFlag(6, 0x30);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("MergeAttackFlagWord0(30,1)")))},
    {"AtkSetFlag 7", "_AtkSetFlag(7, 0x30);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetAttackFlagWord1(30,1)")))},
    {"AtkSetFlag 8", "_AtkSetFlag(8, 0x30);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("MergeAttackFlagWord2(30,1)")))},
    {"AtkSetFlag 9", "_AtkSetFlag(9, 0x3);", false, kNone, CHECK(EXPECT_EQ(3, c.a.attackSweep))},
    {"AtkSetFlag 10", "_AtkSetFlag(10, 0);", false,
     SETUP(c.a.scriptMarks[0] = c.a.scriptMarks[1] = 1; c.a.hitLanded = 1),
     CHECK(EXPECT_EQ(0, c.a.scriptMarks[0]); EXPECT_EQ(0, c.a.scriptMarks[1]); EXPECT_EQ(0, c.a.hitLanded))},
    {"AtkSetFlag 11", "_AtkSetFlag(11, 0x30);", false, kNone,
     CHECK(EXPECT_EQ(std::vector<std::string>{"MergeAttackFlagWord0(30,0)"}, c.a.log))},
    {"AtkSetFlag 12", "_AtkSetFlag(12, 0x30);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("MergeAttackFlagWord1(30,0)")))},
    {"AtkSetFlag 13", "_AtkSetFlag(13, 0x30);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("MergeAttackFlagWord2(30,0)")))},
    {"AtkSet1 0 both", "_AtkSet1(0, 0.5, 0);", false, kNone,
     CHECK(EXPECT_EQ(0.5f, c.a.attack.stunFactor); EXPECT_EQ(0.5f, c.a.counterAttack.stunFactor))},
    {"AtkSet1 0 counter only", "_AtkSet1(0, 0.5, 1);", false, kNone,
     CHECK(EXPECT_EQ(0.0f, c.a.attack.stunFactor); EXPECT_EQ(0.5f, c.a.counterAttack.stunFactor))},
    {"AtkSet1 1", "_AtkSet1(1, 1.5, 0);", false, kNone, CHECK(EXPECT_EQ(1.5f, c.a.attack.knockSpeed[0]))},
    {"AtkSet1 2", "_AtkSet1(2, 1.5, 0);", false, kNone, CHECK(EXPECT_EQ(1.5f, c.a.attack.reactionFactor))},
    {"AtkSet1 3", "_AtkSet1(3, 7.9, 0);", false, kNone, CHECK(EXPECT_EQ(7, c.a.attack.atkParamA))},
    {"AtkSet1 4", "_AtkSet1(4, 3.5, 0);", false, kNone, CHECK(EXPECT_EQ(3.5f, c.a.reach))},
    {"AtkSet1 5", "_AtkSet1(5, 7, 0);", false, kNone, CHECK(EXPECT_EQ(7, c.a.attack.atkParamC))},
    {"AtkSet1 6", "_AtkSet1(6, 7, 0);", false, kNone, CHECK(EXPECT_EQ(7, c.a.attack.atkParamG))},
    {"AtkSet1 7", "_AtkSet1(7, 0.5, 0);", false, kNone, CHECK(EXPECT_EQ(0.5f, c.a.attack.atkParamH))},
    {"AtkSet1 8", "_AtkSet1(8, 71, 0);", false, kNone, CHECK(EXPECT_EQ(71, c.a.attack.atkParamM))},
    {"AtkSet1 9 halves", "_AtkSet1(9, 0.5, 0);", false, SETUP(c.a.attack.atkParamM = 71),
     CHECK(EXPECT_EQ(35, c.a.attack.atkParamM))},
    {"AtkSet1 10", "_AtkSet1(10, 7, 0);", false, kNone, CHECK(EXPECT_EQ(7, c.a.attack.atkParamB))},
    {"AtkSet1 11", "_AtkSet1(11, 2, 0);", false, SETUP(c.a.attack.knockSpeed[0] = 1.5f),
     CHECK(EXPECT_EQ(3.0f, c.a.attack.knockSpeed[0]))},
    {"AtkSet1 12", "_AtkSet1(12, 2, 0);", false, kNone, CHECK(EXPECT_EQ(2.0f, c.a.attack.knockSpeed[1]))},
    {"AtkSet1 13", "_AtkSet1(13, 2, 0);", false, SETUP(c.a.attack.knockSpeed[1] = 1.5f),
     CHECK(EXPECT_EQ(3.0f, c.a.attack.knockSpeed[1]))},
    {"AtkSet1 14", "_AtkSet1(14, 4, 0);", false, kNone, CHECK(EXPECT_EQ(0.25f, c.a.attack.atkParamD))},
    {"AtkSet1 14 by zero", "_AtkSet1(14, 0, 0);", false, SETUP(c.a.attack.atkParamD = 0.125f),
     CHECK(EXPECT_EQ(0.125f, c.a.attack.atkParamD))},
    {"AtkSet1 15", "_AtkSet1(15, 0.5, 0);", false, kNone, CHECK(EXPECT_EQ(0.5f, c.a.attack.atkParamI))},
    {"AtkSet1 16 18 19", "_AtkSet1(16, 1, 0);\n_AtkSet1(18, 2, 0);\n_AtkSet1(19, 4, 0);", false, kNone,
     CHECK(EXPECT_EQ(1, c.a.attack.atkParamQ[0]); EXPECT_EQ(2, c.a.attack.atkParamQ[1]);
           EXPECT_EQ(4, c.a.attack.atkParamQ[3]))},
    {"AtkSet1 17", "_AtkSet1(17, 2.5, 0);", false, SETUP(c.a.attack.atkParamB = 10),
     CHECK(EXPECT_EQ(12, c.a.attack.atkParamB))},
    {"AtkSet1 20", "_AtkSet1(20, 5, 0);", false, kNone, CHECK(EXPECT_EQ(5, c.a.attack.atkParamT))},
    {"AtkSet1 21", "_AtkSet1(21, 5, 0);", false, kNone, CHECK(EXPECT_EQ(1, c.a.attack.atkParamQ[2]))},
    {"AtkSet1 22", "_AtkSet1(22, 5, 0);", false, kNone, CHECK(EXPECT_EQ(1, c.a.attack.atkParamS))},
    {"AtkSet2 0", "_AtkSet2(0, 5, -1, 0);", false, SETUP(c.a.attack.stunFrames[1] = 9),
     CHECK(EXPECT_EQ(5, c.a.attack.stunFrames[0]); EXPECT_EQ(9, c.a.attack.stunFrames[1]);
           EXPECT_EQ(5, c.a.counterAttack.stunFrames[0]); EXPECT_EQ(9, c.a.counterAttack.stunFrames[1]))},
    {"AtkSet2 3", "_AtkSet2(3, 5, 6, 1);", false, kNone,
     CHECK(EXPECT_EQ(0, c.a.attack.stunFrames[2]); EXPECT_EQ(5, c.a.counterAttack.stunFrames[2]);
           EXPECT_EQ(6, c.a.counterAttack.stunFrames[3]))},
    {"AtkSet2 1", "_AtkSet2(1, 5, 6, 0);", false, kNone,
     CHECK(EXPECT_EQ(5, c.a.attack.atkParamE); EXPECT_EQ(6, c.a.attack.atkParamF); EXPECT_EQ(6, c.a.counterAttack.atkParamF))},
    {"AtkSet2 2", "_AtkSet2(2, 1, 2, 0);", false, SETUP(c.a.attack.atkParamE = 10; c.a.counterAttack.atkParamE = 20),
     CHECK(EXPECT_EQ(11, c.a.attack.atkParamE); EXPECT_EQ(21, c.a.counterAttack.atkParamE); EXPECT_EQ(2, c.a.attack.atkParamF))},
    {"AtkSet2 4", "_AtkSet2(4, 1, 2, 0);", false, SETUP(c.a.attack.stunFrames[0] = 10),
     CHECK(EXPECT_EQ(11, c.a.attack.stunFrames[0]); EXPECT_EQ(2, c.a.attack.stunFrames[1]);
           EXPECT_EQ(0, c.a.counterAttack.stunFrames[0]))},
    {"AtkSet2 2 saturates", "_AtkSet2(2, 5, -5, 0);", false,
     SETUP(c.a.attack.atkParamE = INT32_MAX - 1; c.a.attack.atkParamF = INT32_MIN + 1),
     CHECK(EXPECT_EQ(INT32_MAX, c.a.attack.atkParamE); EXPECT_EQ(INT32_MIN, c.a.attack.atkParamF))},
    {"AtkSet2 4 saturates", "_AtkSet2(4, 5, -5, 0);", false,
     SETUP(c.a.attack.stunFrames[0] = INT32_MAX; c.a.attack.stunFrames[1] = INT32_MIN),
     CHECK(EXPECT_EQ(INT32_MAX, c.a.attack.stunFrames[0]); EXPECT_EQ(INT32_MIN, c.a.attack.stunFrames[1]))},
    {"AtkSet2 5", "_AtkSet2(5, 1, 2, 1);", false, kNone,
     CHECK(EXPECT_EQ(1, c.a.counterAttack.stunFrames[2]); EXPECT_EQ(0, c.a.attack.stunFrames[2]))},
    {"AtkSet2 6", "_AtkSet2(6, 2, 7, 0);", false, kNone, CHECK(EXPECT_EQ(7, c.a.attack.atkParamU[2]))},
    {"AtkSet2 6 out of range", "_AtkSet2(6, 5, 7, 0);", false, kNone,
     CHECK(for (int v : c.a.attack.atkParamU) EXPECT_EQ(0, v); for (int v : c.a.attack.atkParamR) EXPECT_EQ(0, v))},
    {"AtkSet2 7", "_AtkSet2(7, -1, -2, 0);", false, SETUP(c.a.attack.atkParamR[1] = 4),
     CHECK(EXPECT_EQ(-1, c.a.attack.atkParamR[0]); EXPECT_EQ(4, c.a.attack.atkParamR[1]))},
    {"AtkSet3 0", "_AtkSet3(0, 1.5, 2.5, 3.5, 0);", false, kNone,
     CHECK(EXPECT_EQ(Bits(1.5f), c.a.attack.atkParamK[0]); EXPECT_EQ(Bits(3.5f), c.a.counterAttack.atkParamK[2]))},
    {"AtkSet3 1", "_AtkSet3(1, 1, 0.5, 0, 0);", false, kNone,
     CHECK(EXPECT_EQ(int32_t(0xFFFF8000u), c.a.attack.atkParamL))},
    {"AtkSet4 0 record", "_AtkSet4(0, 1, 2, 3, 0, 0);", false, kNone,
     CHECK(EXPECT_EQ(3.0f, c.a.attack.reactionVector[2]); EXPECT_EQ(0.0f, c.a.reactionVector[2]))},
    {"AtkSet4 0 own", "_AtkSet4(0, 1, 2, 3, 1, 0);", false, kNone,
     CHECK(EXPECT_EQ(3.0f, c.a.reactionVector[2]); EXPECT_EQ(0.0f, c.a.attack.reactionVector[2]))},
    {"AtkSet4 1", "_AtkSet4(1, 2, 2, 2, 0, 0);", false, SETUP(c.a.attack.reactionVector[1] = 1.5f),
     CHECK(EXPECT_EQ(3.0f, c.a.attack.reactionVector[1]))},
    {"AtkSet4 2", "_AtkSet4(2, 5, 1.5, 2.5, 7, 0);", false, kNone,
     CHECK(EXPECT_EQ(5, c.a.attack.atkParamN); EXPECT_EQ(Bits(1.5f), c.a.attack.atkParamO[0]);
           EXPECT_EQ(Bits(2.5f), c.a.attack.atkParamO[1]); EXPECT_EQ(7, c.a.attack.atkParamO[2]))},
    {"ThrowInfo", "_ThrowInfo(2, 1.5, 2.5, 3, \"A\", \"B\", \"C\");", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetThrowInfo(2,1.5,2.5,3,A,B,C)")))},
    {"ThrowInfo relative", "_ThrowInfo(-1, 4, 5, 0, \"A\", \"B\", \"C\");", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetThrowInfoRelative(4,5,A,B)")))},
    // actor state
    {"Direction 0", "_Direction(0);", false, kNone, CHECK(EXPECT_EQ(0, c.a.facing))},
    {"Direction 1", "_Direction(1);", false, SETUP(c.a.facing = 0), CHECK(EXPECT_EQ(1, c.a.facing))},
    {"Direction 2", "_Direction(2);", false, kNone, CHECK(EXPECT_EQ(0, c.a.facing))},
    {"Direction 3", "_Direction(3);", false, SETUP(c.t.facing = 0), CHECK(EXPECT_EQ(0, c.a.facing))},
    {"Direction 4", "_Direction(4);", false, SETUP(c.a.side = 1), CHECK(EXPECT_EQ(0, c.a.facing))},
    {"Direction 5", "_Direction(5);", false, SETUP(c.t.position[0] = -5), CHECK(EXPECT_EQ(0, c.a.facing))},
    {"Direction 6", "_Direction(6);", false, SETUP(c.t.facing = 1), CHECK(EXPECT_EQ(0, c.a.facing))},
    {"ActFlag 0", "_ActFlag(0, 1);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x4000)))},
    {"ActFlag 1 on", "_ActFlag(1, 1);", false, SETUP(c.a.actionFlag.Set(0x420); c.a.hitLanded = 1),
     CHECK(EXPECT_EQ(0u, c.a.actionFlag.Get()); EXPECT_EQ(0, c.a.hitLanded))},
    {"ActFlag 1 off", "_ActFlag(1, 0);", false, SETUP(c.a.actionFlag.Set(0x420); c.a.hitLanded = 1),
     CHECK(EXPECT_EQ(0u, c.a.actionFlag.Get()); EXPECT_EQ(1, c.a.hitLanded))},
    {"ActFlag 2", "_ActFlag(2, 0);", false, kNone, CHECK(EXPECT_TRUE(c.t.actionFlag.Test(0x8000)))},
    {"ActFlag 3", "_ActFlag(3, 1);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x10)))},
    {"ActFlag 4 on clears the exclusion", "_ActFlag(4, 1);", false, SETUP(c.a.actionFlag.Set(0x100000)),
     CHECK(EXPECT_FALSE(c.a.actionFlag.Test(0x100000)))},
    {"ActFlag 4 off sets it", "_ActFlag(4, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x100000)))},
    {"ActFlag 5", "_ActFlag(5, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.jumpFlag.Test(0x1)))},
    {"ActFlag 6", "_ActFlag(6, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x200000)))},
    {"ActFlag 7", "_ActFlag(7, 1);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x2000000)))},
    {"ActFlag 8 on", "_ActFlag(8, 1);", false, SETUP(c.a.actionFlag.Set(0x200)), CHECK(EXPECT_EQ(0x100u, c.a.actionFlag.Get()))},
    {"ActFlag 8 off", "_ActFlag(8, 0);", false, SETUP(c.a.actionFlag.Set(0x300)), CHECK(EXPECT_EQ(0x200u, c.a.actionFlag.Get()))},
    {"ActFlag 9", "_ActFlag(9, 1);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x8000000)))},
    {"ActFlag 10", "_ActFlag(10, 1);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x20000000)))},
    {"ActFlag 11", "_ActFlag(11, 1);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x40000000)))},
    {"ActFlag 12", "_ActFlag(12, 1);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x1)))},
    {"RootToPos self", "_RootToPos(1, 0, 2, 3, 4);", false, SETUP(c.a.position[0] = 10),
     CHECK(EXPECT_EQ(1u, c.a.xLocked); EXPECT_EQ(8.0f, c.a.lockedX); EXPECT_EQ(3.0f, c.a.lockedY); EXPECT_EQ(4.0f, c.a.lockedZ))},
    {"RootToPos target", "_RootToPos(1, 1, 2, 0, 0);", false, SETUP(c.t.position[0] = 20; c.a.facing = 0),
     CHECK(EXPECT_EQ(22.0f, c.a.lockedX))},
    {"RootToPos off", "_RootToPos(0, 0, 0, 0, 0);", false, SETUP(c.a.xLocked = 1), CHECK(EXPECT_EQ(0u, c.a.xLocked))},
    {"SetCharaState 0", "_SetCharaState(0, 5, 0, 0, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetMotionParam(5)")))},
    {"SetCharaState 1", "_SetCharaState(1, 1, 0, 0, 0);", false, kNone, CHECK(EXPECT_EQ(1, c.a.scriptState.motionRestart))},
    {"SetCharaState 2 to the target", "_SetCharaState(2, 0, 0, 0, 0);", false,
     SETUP(c.a.position[0] = 4; c.a.attack.reactionFactor = 0.5f; c.a.actionFlag.Set(0x20); c.t.receivedHit.valid = 1),
     CHECK(EXPECT_EQ(1, c.t.storedHit.valid); EXPECT_EQ(&c.a, c.t.storedHit.other); EXPECT_EQ(4.0f, c.t.storedHit.contactA[0]);
           EXPECT_EQ(0, c.t.receivedHit.valid); EXPECT_EQ(0.5f, c.t.reactionFactor); EXPECT_FALSE(c.a.actionFlag.Test(0x20)))},
    {"SetCharaState 7", "_SetCharaState(7, 0, 0, 0, 0);", false, kNone,
     CHECK(EXPECT_EQ(0, c.t.storedHit.valid); EXPECT_EQ(&c.a, c.t.storedHit.other); EXPECT_TRUE(c.t.branchFlag.Test(0x20000)))},
    {"SetCharaState 11 to self", "_SetCharaState(11, 1, 0, 0, 0);", false, kNone,
     CHECK(EXPECT_EQ(&c.a, c.a.storedHit.other); EXPECT_TRUE(c.a.branchFlag.Test(0x100000)))},
    {"SetCharaState 9", "_SetCharaState(9, 12, 0, 0, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetMotionTime(12)")))},
    {"SetCharaState 12", "_SetCharaState(12, 1, 2, 3, 4);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetModelTint(1,2,3,4,100)")))},
    {"SetCharaState 13", "_SetCharaState(13, 50, 0, 0, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("AddMagicPoint(-50)")))},
    {"SetCharaState 17", "_SetCharaState(17, 3, 0, 0, 0);", false, kNone, CHECK(EXPECT_EQ(1, c.a.scriptMark3))},
    {"SetCharaState 24", "_SetCharaState(24, 1, 0, 0, 0);", false, kNone, CHECK(EXPECT_TRUE(c.a.actionFlag.Test(0x2)))},
    {"SetCharaState other", "_SetCharaState(30, 1, 2, 3, 4);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetCharaStateValue(30,4,1,2,3,4)")))},
    {"SetCharaStateF", "_SetCharaStateF(5, 1.5, 2.5, 3.5, 4.5);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetCharaStateFloat(5,4,1.5,2.5,3.5,4.5)")))},
    {"MeshSwitch self", "_MeshSwitch(1, 0, 3);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetMeshDisplay(1,3)@1")))},
    {"MeshSwitch target", "_MeshSwitch(1, 1, 3);", false, kNone, CHECK(EXPECT_TRUE(c.t.Logged("SetMeshDisplay(1,3)@2")))},
    {"UVScrollPos", "_UVScrollPos(1, 2, 0.5, 1.5);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("SetUVScrollPos(1,2,0.5,1.5)")))},
    {"UVScrollSpd", "_UVScrollSpd(1, 2, 0.5, 1.5);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("SetUVScrollSpeed(1,2,0.5,1.5)")))},
    {"DmyColSetSize", "_DmyColSetSize(1, 2, 0.5);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("DummyCollisionSetSize(1,2,0.5)")))},
    {"DmyColSetOffset", "_DmyColSetOffset(1, 2, 0.5, 1, 2);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("DummyCollisionSetOffset(1,2,0.5,1,2)")))},
    {"DmyColAddSize", "_DmyColAddSize(1, 2, 0.5);", false, kNone, CHECK(EXPECT_TRUE(c.a.Logged("DummyCollisionAddSize(1,2,0.5)")))},
    {"DmyColAddOffset", "_DmyColAddOffset(1, 2, 0.5, 1, 2);", false, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("DummyCollisionAddOffset(1,2,0.5,1,2)")))},
    // control
    {"JumpLabel", "_JumpLabel(1);\n_SetAttackID(7);", true, kNone, CHECK(EXPECT_EQ(7, c.a.attackId))},
    {"Jump stops at the label", "_Jump(5, 0);\n_SetAttackID(1);\n_JumpLabel(5);\n_SetAttackID(2);", true, kNone,
     CHECK(EXPECT_EQ(-1, c.a.attackId); c.a.RunScript(); EXPECT_EQ(2, c.a.attackId))},
    {"Jump goes on after the label", "_Jump(5, 1);\n_SetAttackID(1);\n_JumpLabel(5);\n_SetAttackID(2);", true, kNone,
     CHECK(EXPECT_EQ(2, c.a.attackId); EXPECT_EQ(1, c.a.scriptState.passEnded))},
    {"JumpIf flag condition", "_JumpIf(5, 1, 0x8020, 0, 0, 0, 0, \"\");\n_SetAttackID(1);\n_JumpLabel(5);\n_SetAttackID(2);",
     true, kNone, CHECK(EXPECT_EQ(2, c.a.attackId))},
    {"JumpIf class condition", "_JumpIf(5, 1, 3, 0, 0, 0, 0, \"\");\n_SetAttackID(1);\n_JumpLabel(5);", true, kNone,
     CHECK(EXPECT_TRUE(c.a.Logged("EvalScriptCondition(3)")); EXPECT_EQ(1, c.a.attackId))},
    {"Terminate", "Terminate();", true, kNone, CHECK(EXPECT_EQ(1, c.a.scriptState.passEnded))},
};

#undef CHECK
#undef SETUP

// The opcodes of the in and loop lists of the image's first section.
void CollectOpcodes(const Bytes& image, std::set<uint32_t>& out) {
    // Nothing here checks bounds, so the image must already have been bound; the caller makes sure
    // of that with its assertion on s.script. The walk looks at the compiled bytes rather than at
    // the source text, so an opcode counts only if the compiler really wrote it.
    kro::KROHeader h = kro::ReadHeader(image.data());
    if (h.sectionCount == 0) return;
    kro::KROSectionRecord s = kro::ReadSection(image.data() + h.tableOffset);
    // The offsets are copied into at, which then serves as the cursor of the walk. Both must lead
    // to a terminated list, even for a row that fills only one of them. An out list is not
    // visited, so an opcode placed there would not count towards coverage.
    for (uint32_t at : {s.in, s.loop}) {
        for (;;) {
            kro::ScriptInstruction ins = kro::ReadInstruction(image.data() + at);
            // Recording comes before the test for the end, so the terminator itself is counted. A
            // walk stops only at one, which means that OpTerminate is covered by any row, not just
            // by the one whose text is Terminate().
            out.insert(ins.opcode);
            if (ins.opcode == kro::OpTerminate) break;
            // An instruction is eight bytes of head followed by paramBytes of parameters: with 12
            // parameter bytes, one at offset 100 is followed by the next at 120. A wrong step
            // would take parameter bytes for opcodes and might miss the terminator.
            at += 8 + ins.paramBytes;
        }
    }
}

class OpcodeTable : public ActorTest {};

// For each row the test resets the shared state, compiles the text, notes its opcodes, builds two
// linked actors, enters the action, applies the setup, runs one pass and calls the check. The
// resets matter because events, battle state, effect services and the draw counter live outside
// the actors and would carry over from the row before. A failed expectation lets the remaining
// rows run.
TEST_F(OpcodeTable, EveryOpcodeAndSubKindDoesWhatItMust) {
    std::set<uint32_t> seen;
    // The effect and camera recorders live outside the loop because global state keeps pointers to
    // them between rows. Only their contents are renewed, so their addresses stay the same.
    RecordingEffects fx;
    RecordingCamera cam;
    for (const Row& row : kRows) {
        // Adds the label to failure messages until the iteration ends, including those raised
        // inside the setup and check lambdas.
        SCOPED_TRACE(row.label);
        CharaChain::Reset();
        // Several checks count from zero: the _ScreenShake row wants exactly one queued event and
        // reads it at index 0, and the first _SetLight row wants none, since its event has to
        // reach the actors' own events lists instead.
        ResetCharaEvents();
        // Replaces the whole state, camera pointer included, so it has to come before the next
        // line. It also undoes what a setup did: the row for a released _WaitSignal(5, 0, 0) sets
        // introDone[0], which would otherwise stay set for later rows.
        GetBattleState() = BattleState{};
        GetBattleState().camera = &cam;
        // The random rows compare the counter with 1, so the draws of earlier rows must not count.
        // A modulus of 1 makes their outcome independent of the number drawn, as any remainder by
        // 1 is 0; a modulus of 0 must still draw once but change no action.
        SetRandomDrawCounter(0);
        // A new object clears the log and also any answer that a setup changed, such as contains =
        // true; clearing the log alone would let that answer leak into later rows.
        fx = RecordingEffects{};
        cam.log.clear();
        SetEffectServices(&fx);
        const std::string text = row.loop ? LoopAction(row.line) : InAction(row.line);
        // Declared before the actors and so destroyed after them: the script and its image stay in
        // place for as long as an actor is attached.
        Script s(text);
        // Fatal because the next step reads the image and the actor needs a script. It ends the
        // whole test, so the rows after a line that gives no script are not run.
        ASSERT_NE(nullptr, s.script);
        CollectOpcodes(s.image, seen);
        // New actors give each check known defaults to compare with, such as attackId -1 and
        // facing 1. The numbers tell the two apart in logs: the _MeshSwitch rows expect
        // SetMeshDisplay(1,3)@1 for the runner and @2 for the linked actor.
        RecordingActor a(1), t(2);
        // Gives a its target, which must be in place before the script runs. Handlers aimed at the
        // other actor rely on it: with t at 20 on x, _PhysicSetParam(3, 0, 0, 5) puts a at 20 - 5
        // = 15, and _RootToPos(1, 1, 2, 0, 0) with a facing left locks x at 20 + 2 = 22.
        a.AddLink(&t);
        a.AttachScript(s.script);
        // Comes before the setup, so that the change of action cannot overwrite values a setup
        // writes. It also fixes the key that the action rows compare with: after NextActionSet to
        // Z the runner has actionKey Z and prevActionKey T, while a change aimed at the target
        // puts Z in t.nextActionKey and leaves the runner on T.
        a.ChangeAction("T");
        Ctx c{a, t, fx, cam};
        row.setup(c);
        // A single pass is what lets the wait rows tell waiting from done: with motionFrame at 4,
        // _FrameWait(5, 0) stops before the probe and attackId stays -1; with 6 the probe runs in
        // the same pass and frameMark holds 6.
        a.RunScript();
        // Attack checks often read two records. _AtkSet1(0, 0.5, 0) must write both attack and
        // counterAttack, while a last argument of 1 writes the counter record alone. _AtkSet2 kind
        // 4 differs: with 0 it changes attack only. In _AtkSet2(0, 5, -1, 0) the -1 keeps the old
        // 9, and the counter record must end up with 5 and 9 too. Kind 2 adds to each record's own
        // value, so 10 and 20 become 11 and 21, and it stops at the int32_t limits instead of
        // wrapping.
        row.check(c);
    }
    // fx is a local object, so the global pointer to it is taken back before the test returns.
    SetEffectServices(nullptr);
    // Counts distinct opcodes only. A new opcode without a row fails here, but a missing sub-kind
    // of an opcode that has some other row does not, so new sub-kinds need their rows added by
    // hand.
    EXPECT_EQ(size_t(kro::kOpcodeCount), seen.size()) << "every opcode has a row";
    EXPECT_TRUE(SortScriptOpcodeTable());
}

// The handlers read the shared image and never write it: a mirror match
// runs both fighters on one image.
TEST_F(OpcodeTable, HandlersLeaveTheImageUnchanged) {
    // Joins the text of the in-list rows into one action. Their setups and checks are left out,
    // because later lines overwrite the results of earlier ones; only the image matters here.
    std::string body;
    for (const Row& row : kRows) {
        if (row.loop) continue;
        body += row.line;
        body += "\n";
    }
    Script s(InAction(body));
    ASSERT_NE(nullptr, s.script);
    // A full copy taken after binding, so changes made while the image was bound are not counted.
    // What must not write is everything from here to the comparison: attaching the script,
    // entering the action and the pass. If a handler stored, say, a converted parameter in place,
    // the other actor on the same image would read the changed value.
    const Bytes before = s.image;
    RecordingActor a(1), t(2);
    a.AddLink(&t);
    a.AttachScript(s.script);
    a.ChangeAction("T");
    a.RunScript();
    EXPECT_EQ(before, s.image);
}

}  // namespace
