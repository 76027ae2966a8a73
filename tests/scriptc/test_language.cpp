// The language: every keyword's layout, expression forms, and every error
// with its message, line and token.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KrtTestUtil.h"

using namespace krttest;

namespace {

// The parameters are listed in stored order, which for some keywords differs from the order of the
// arguments in the statement.
struct KeywordCase {
    const char* statement;
    uint32_t opcode;
    Bytes params;
};

// Arguments mostly use distinct values so that a swapped field is noticed. _SetBaseJump,
// _AttackParam and _AtkSet1 to _AtkSet4 store their last argument first. _JumpIf swaps its second
// and third and stores an extra zero before the key. _RootToPos turns its first two arguments into
// 0 or 1, so 2 is stored as 1, and adds a zero after them. _EffectColorHex splits 0x80FF4020 into
// the floats 128, 255, 64 and 32, highest byte first, and stores zero as the next field.
const KeywordCase kKeywordCases[] = {
    {"_BaseSetValue(1, 1.5, 2.5, 3.5, 4.5);", 0, P().i(1).f(1.5f).f(2.5f).f(3.5f).f(4.5f)},
    {"_SetBasePushCollision(2, 1, 2, 3, 4);", 1, P().i(2).f(1).f(2).f(3).f(4)},
    {"SetBaseWalkSpeed(1.25, 2.5);", 2, P().f(1.25f).f(2.5f)},
    {"SetBaseDash(1, 2, 3, 4);", 3, P().f(1).f(2).f(3).f(4)},
    {"SetBaseBackStep(1, 2, 3);", 4, P().f(1).f(2).f(3)},
    {"_SetBaseJump(1, 2, 3, 4, 5, 6);", 5, P().i(6).f(1).f(2).f(3).f(4).f(5)},
    {"NextActionSet(\"Jump\", 1);", 6, P().k("Jump").i(1)},
    {"NextActionRandSet(\"Rand\", 4, 1);", 7, P().k("Rand").i(4).i(1)},
    {"_Motion(7, 8, 9, 1);", 8, P().i(7).i(8).i(9).i(1)},
    {"_MotionLength(2, 0.5);", 9, P().i(2).f(0.5f)},
    {"_FrameWait(12, 1);", 10, P().i(12).i(1)},
    {"_FrameWaitPer(0.75, 1);", 11, P().f(0.75f).i(1)},
    {"WaitMotion();", 12, P()},
    {"WaitCount(30);", 13, P().i(30)},
    {"_WaitSignal(1, 2, 3);", 14, P().i(1).i(2).i(3)},
    {"_ScreenShake(1, 2.5, 3.5, 4);", 15, P().i(1).f(2.5f).f(3.5f).i(4)},
    {"_ChangeCamera(1, 2, 3, 4, 5);", 16, P().i(1).f(2).f(3).f(4).f(5)},
    {"_ForceStop(0x3, 10);", 17, P().u(3).i(10)},
    {"_SetLight(1, 2, 3, 4, 5, 6, 7);", 18, P().i(1).i(2).i(3).i(4).f(5).f(6).f(7)},
    {"_SendMessage(1, 2, 3, 4, 5);", 19, P().i(1).f(2).f(3).f(4).f(5)},
    {"_SetAttackID(5);", 20, P().i(5)},
    {"SECommon(6);", 21, P().i(6)},
    {"SESelf(1, 2, 3, 4);", 22, P().i(1).i(2).i(3).i(4)},
    {"_Effect(100, 1);", 23, P().i(100).i(1)},
    {"_EffectStack(2);", 24, P().i(2)},
    {"_EffectPosBase(1, 2, 0x10);", 25, P().i(1).i(2).u(0x10)},
    {"_EffectPos(1, 2, 3, 0x1);", 26, P().f(1).f(2).f(3).u(1)},
    {"_EffectDir(90, 0, 45, 0x2);", 27, P().f(90).f(0).f(45).u(2)},
    {"_EffectDirMatrix(3, 0.5);", 28, P().i(3).f(0.5f)},
    {"_EffectSpeed(1, 2, 3, 0x4);", 29, P().f(1).f(2).f(3).u(4)},
    {"_EffectScale(1, 2, 3, 0x8);", 30, P().f(1).f(2).f(3).u(8)},
    {"_EffectScreenRot(1.5);", 31, P().f(1.5f)},
    {"_EffectScreenOffset(1, 2, 0x3);", 32, P().f(1).f(2).u(3)},
    {"_EffectBasePoint(1, 2, 3, 0x5);", 33, P().f(1).f(2).f(3).u(5)},
    {"_EffectScreenView(1);", 34, P().i(1)},
    {"_EffectFrame(2);", 35, P().i(2)},
    {"_EffectDirFlag(3);", 36, P().i(3)},
    {"_EffectKill(1, 2, 3, 4);", 37, P().i(1).i(2).i(3).i(4)},
    {"_EffectExParam(1, 2.5);", 38, P().i(1).f(2.5f)},
    {"_EffectColor(1, 2, 3, 4, 5, 6, 0x7);", 39, P().i(1).f(2).f(3).f(4).f(5).i(6).u(7)},
    {"_EffectColorHex(1, 0x80FF4020, 0x7);", 39, P().i(1).f(128).f(255).f(64).f(32).i(0).u(7)},
    {"_EffectSetTime(1, 2);", 40, P().i(1).i(2)},
    {"_EffectHitParam(3);", 41, P().i(3)},
    {"_EffectSetPri(1, 2);", 42, P().i(1).i(2)},
    {"_EffectSetAttach(1, 2, 3, 4, 0x5);", 43, P().i(1).i(2).i(3).i(4).u(5)},
    {"_EffectSetOffset(1, 2, 3, 0x6);", 44, P().f(1).f(2).f(3).u(6)},
    {"_EffectSetDispAll(1, 0);", 45, P().i(1).i(0)},
    {"_EffectSetDispAlways(1);", 46, P().i(1)},
    {"Particle();", 47, P()},
    {"_ZanzoStart(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13);", 48,
     P().i(1).i(2).i(3).i(4).i(5).i(6).i(7).u(8).u(9).f(10).f(11).f(12).f(13)},
    {"_ZanzoFlag(1, 2, 3);", 49, P().i(1).i(2).i(3)},
    {"_ZanzoOffset(1, 2, 3, 4, 5, 6);", 50, P().i(1).i(2).f(3).f(4).f(5).f(6)},
    {"_PhysicSetParam(1, 2, 3, 4.5);", 51, P().i(1).i(2).i(3).f(4.5f)},
    {"_PhysicAddParam(1, 2, 3, 4.5);", 52, P().i(1).i(2).i(3).f(4.5f)},
    {"_AttackParam(0x11, 2, 3.5, 4, 5);", 53, P().i(5).u(0x11).u(2).f(3.5f).i(4)},
    {"_AttackRenew();", 54, P()},
    {"_AtkSetFlag(1, 0x8000);", 55, P().i(1).u(0x8000)},
    {"_AtkSet1(1, 2.5, 3);", 56, P().i(3).i(1).f(2.5f)},
    {"_AtkSet2(1, 2, 3, 4);", 57, P().i(4).i(1).f(2).f(3)},
    {"_AtkSet3(1, 2, 3, 4, 5);", 58, P().i(5).i(1).f(2).f(3).f(4)},
    {"_AtkSet4(1, 2, 3, 4, 5, 6);", 59, P().i(6).i(1).f(2).f(3).f(4).f(5)},
    {"_ThrowInfo(1, 2.5, 3.5, 4, \"Thr\", \"Thr_d\", \"Thr_e\");", 60,
     P().i(1).f(2.5f).f(3.5f).i(4).k("Thr").k("Thr_d").k("Thr_e")},
    {"_Direction(1);", 61, P().i(1)},
    {"_ActFlag(32, 1);", 62, P().i(32).i(1)},
    {"_RootToPos(2, 0, 1.5, 2.5, 3.5);", 63, P().u(1).u(0).u(0).f(1.5f).f(2.5f).f(3.5f)},
    {"_SetCharaState(1, 2, 3, 4, 5);", 64, P().i(1).i(2).i(3).i(4).i(5)},
    {"_SetCharaStateF(1, 2, 3, 4, 5);", 65, P().i(1).f(2).f(3).f(4).f(5)},
    {"_MeshSwitch(1, 2, 3);", 66, P().i(1).i(2).i(3)},
    {"_UVScrollPos(1, 2, 3, 4);", 67, P().i(1).i(2).f(3).f(4)},
    {"_UVScrollSpd(1, 2, 3, 4);", 68, P().i(1).i(2).f(3).f(4)},
    {"_DmyColSetSize(1, 2, 3);", 69, P().i(1).i(2).f(3)},
    {"_DmyColSetOffset(1, 2, 3, 4, 5);", 70, P().i(1).i(2).f(3).f(4).f(5)},
    {"_DmyColAddSize(1, 2, 3);", 71, P().i(1).i(2).f(3)},
    {"_DmyColAddOffset(1, 2, 3, 4, 5);", 72, P().i(1).i(2).f(3).f(4).f(5)},
    {"_JumpLabel(7);", 73, P().i(7)},
    {"_Jump(7, 1);", 74, P().i(7).i(1)},
    {"_JumpIf(1, 2, 3, 4, 5, 6, 7, \"Lbl\");", 75, P().i(1).i(3).i(2).f(4).f(5).f(6).f(7).u(0).k("Lbl")},
    {"Terminate();", 76, P()},
};

}  // namespace

TEST(Keywords, EveryKeywordHasItsLayout) {
    // This keeps the table in step with the language: 77 opcodes plus the second spelling of
    // opcode 39. A new keyword needs a row here.
    EXPECT_EQ(78u, sizeof kKeywordCases / sizeof kKeywordCases[0]);
    for (const KeywordCase& k : kKeywordCases) {
        Compiled c = Compile(InAction(k.statement));
        ASSERT_TRUE(c.ok) << k.statement << "\n" << c.messages;
        EXPECT_EQ("", c.messages) << k.statement;
        // FirstInParams leaves this untouched when the object is too short to hold an instruction.
        // The start value matches no opcode, so the check below fails then, even for keywords
        // without parameters, whose expected bytes equal the empty result.
        uint32_t op = 0xFFFF;
        EXPECT_EQ(k.params, FirstInParams(c.object, &op)) << k.statement;
        EXPECT_EQ(k.opcode, op) << k.statement;
    }
}

namespace {

// The index counts 4-byte fields, so a key takes up two of them.
uint32_t FieldU32(const Bytes& params, size_t index) {
    size_t at = index * 4;
    // A field beyond the end gives a marker value that no case in this file expects, so a short or
    // empty parameter list shows up as a mismatch instead of a read out of bounds.
    if (at + 4 > params.size()) return 0xDEADBEEF;
    return uint32_t(params[at]) | uint32_t(params[at + 1]) << 8 | uint32_t(params[at + 2]) << 16 |
           uint32_t(params[at + 3]) << 24;
}

// The result is compared as a raw 32-bit pattern, so one type serves signed and flag fields: -1
// and 0xFFFFFFFF are the same value here.
struct ValueCase {
    const char* expr;
    uint32_t bits;
};

}  // namespace

TEST(Expressions, IntegerFields) {
    // The arithmetic is done in floating point and only the final result is cut toward zero: 7 / 2
    // is 3.5 and gives 3, and -0.5 gives 0. Results beyond the signed range keep their low 32
    // bits, so 2147483647 + 1 becomes 0x80000000 and 4294967297 becomes 1. Unary minus covers a
    // product but not a sum, which is why -2 + 3 is 1 and not -5.
    const ValueCase cases[] = {
        {"12.9", 12}, {"-0.5", 0}, {"-1", 0xFFFFFFFF}, {"0xFFFFFFFF", 0xFFFFFFFF}, {"-2 * 3", uint32_t(-6)},
        {"-2 + 3", 1}, {"7 / 2", 3}, {"2 + 3 * 4", 14}, {"(2 + 3) * 4", 20}, {"10 - 2 - 3", 5},
        {"100 / 10 / 5", 2}, {"1.5f", 1}, {"2147483647 + 1", 0x80000000}, {"-0x1", 0xFFFFFFFF},
        {"3000000000.0", 3000000000u}, {"-12.9", uint32_t(-12)}, {"0x10 / 3", 5}, {"((((7))))", 7},
        {"0x0000000FF", 0xFF}, {"2147483647", 0x7FFFFFFF}, {"007", 7}, {"2 * -3", uint32_t(-6)},
        // Digit strings beyond 32 bits keep their value, then convert.
        {"2147483648", 0x80000000}, {"4294967295", 0xFFFFFFFF}, {"4294967297", 1}, {"-2147483648", 0x80000000},
    };
    for (const ValueCase& v : cases) {
        // _Direction takes a single integer, so the value under test is field 0.
        Compiled c = Compile(InAction(std::string("_Direction(") + v.expr + ");"));
        ASSERT_TRUE(c.ok) << v.expr << "\n" << c.messages;
        EXPECT_EQ(v.bits, FieldU32(FirstInParams(c.object), 0)) << v.expr;
    }
}

TEST(Expressions, FlagFields) {
    // The binding differs from C: 0xFF | 0x100 & 0x0F is (0xFF | 0x100) & 0x0F, or 0x0F, where C
    // would give 0xFF. Decimal parts are computed as numbers until they meet a flag operand. In
    // 0.5 + 0.5 + 0x0 the left sum is 1 before it is converted, while in 0x0 + 0.5 + 0.5 each 0.5
    // is converted to 0 on its own.
    const ValueCase cases[] = {
        {"0xFF | 0x100 & 0x0F", 0x0F},       // | binds tighter than &
        {"0x1 | 0x2 & 0x4", 0x0},
        {"~0x0F", 0xFFFFFFF0},
        {"-1", 0xFFFFFFFF},
        {"0x80000000", 0x80000000},
        {"3", 3},
        {"1.5 * 2", 3},                      // all decimal: evaluated as a number, then converted
        {"0x3 * 1.5", 3},                    // a hex literal makes it a flag expression: 1.5 -> 1
        {"-(0x3 * 1.5)", 0xFFFFFFFC},        // unary minus is a number operation: -4.5 -> -4
        {"0x10 / 3", 5},                     // unsigned division
        {"0xFFFFFFFF / 0x2", 0x7FFFFFFF},
        {"0xFFFFFFFF + 2", 1},               // wraps
        {"0x2 - 0x3", 0xFFFFFFFF},
        {"0x10000 * 0x10000", 0},
        {"(0x1 | 0x2) * 0x2", 6},
        {"0x1 | 0x2 * 0x2", 5},              // * binds tighter than |
        {"0xF0 & ~0x30", 0xC0},
        {"12.9", 12},
        {"-0x1", 0xFFFFFFFF},
        {"0.5 + 0.5 + 0x0", 1},
        {"0x0 + 0.5 + 0.5", 0},
    };
    for (const ValueCase& v : cases) {
        // The third argument of _EffectPosBase is a flag field, and the two integers before it put
        // the value at field 2.
        Compiled c = Compile(InAction(std::string("_EffectPosBase(0, 0, ") + v.expr + ");"));
        ASSERT_TRUE(c.ok) << v.expr << "\n" << c.messages;
        EXPECT_EQ(v.bits, FieldU32(FirstInParams(c.object), 2)) << v.expr;
    }
}

TEST(Expressions, FloatAndBoolFields) {
    // Values are computed in double and rounded to float at the end. 16777217 has no exact float
    // and becomes 16777216, and 0xFFFFFFFF rounds up to 4294967296. A float field accepts
    // infinity, so 1 / 0 compiles here although an integer field rejects it.
    struct Case {
        const char* expr;
        float value;
    } cases[] = {
        {"1.5", 1.5f}, {"-2.25", -2.25f}, {"1 / 3", float(1.0 / 3.0)}, {"0x10", 16.0f}, {"0.1", 0.1f},
        {"16777217", 16777216.0f}, {"0xFFFFFFFF", 4294967296.0f}, {"1 / 0", std::numeric_limits<float>::infinity()},
        {"-2 * 3 + 0.5", -5.5f}, {"1.5f", 1.5f},
        {"340282350000000000000000000000000000000.0", std::numeric_limits<float>::max()},
        {"340282356000000000000000000000000000000.0", std::numeric_limits<float>::max()},  // rounds down
        {"1000000000000000000000000000000000000000000.0", std::numeric_limits<float>::infinity()},
        {"-1000000000000000000000000000000000000000000.0", -std::numeric_limits<float>::infinity()},
    };
    for (const Case& k : cases) {
        Compiled c = Compile(InAction(std::string("_EffectScreenRot(") + k.expr + ");"));
        ASSERT_TRUE(c.ok) << k.expr << "\n" << c.messages;
        uint32_t bits = FieldU32(FirstInParams(c.object), 0);
        float got;
        // Copying the bits recovers the stored float without converting the integer's value.
        std::memcpy(&got, &bits, 4);
        // The comparison is exact on purpose, since a last-digit rounding difference would change
        // the object's bytes.
        EXPECT_EQ(k.value, got) << k.expr;
    }
    Compiled b = Compile(InAction("_RootToPos(0.5, 0, 0, 0, 0);"));
    ASSERT_TRUE(b.ok);
    // The field is set because 0.5 is not zero. Cutting it to an integer first would store 0.
    EXPECT_EQ(1u, FieldU32(FirstInParams(b.object), 0));
    EXPECT_EQ(0u, FieldU32(FirstInParams(b.object), 1));
    // Only the first instruction is read back. The second is there to show that a negative
    // fraction is accepted in this field.
    Compiled fw = Compile(InAction("_FrameWait(12.9, 0);\n_FrameWait(-0.5, 0);"));
    ASSERT_TRUE(fw.ok);
    EXPECT_EQ(12u, FieldU32(FirstInParams(fw.object), 0));
}

namespace {

// The source is a std::string and not a C string because one case contains a zero byte, which
// would otherwise end the text early.
struct ErrorCase {
    std::string text;
    std::string message;
};

}  // namespace

TEST(Errors, EveryErrorWithLineAndToken) {
    // InAction puts two lines before the statement, so a change to that wrapper would shift the
    // line number in most of the expected messages.
    const auto in = [](const std::string& s) { return InAction(s); };  // statement on line 3
    const ErrorCase cases[] = {
        {"Initialize\n{\n}\n", "parse error in [ 1 ] unknown code [ \\x0A ]\n"},
        {"Action \"A\"\n{\n}\n", "parse error in [ 1 ] unknown code [ \\x0A ]\n"},
        {in("_Effect(1,\n2);"), "parse error in [ 3 ] unknown code [ \\x0A ]\n"},
        {"Action \"A\" {\nWaitMotion();\n}\n", "parse error in [ 2 ] unknown code [ WaitMotion ]\n"},
        {"Initialize {\nin {\n}\n}\n", "parse error in [ 2 ] unknown code [ in ]\n"},
        {"WaitMotion();\n", "parse error in [ 1 ] unknown code [ WaitMotion ]\n"},
        {in("_Direction(1, 2);"), "parse error in [ 3 ] unknown code [ , ]\n"},
        {in("_Effect(1);"), "parse error in [ 3 ] unknown code [ ) ]\n"},
        {in("Foo(1);"), "parse error in [ 3 ] unknown code [ Foo ]\n"},
        {in("_EffectX(1);"), "parse error in [ 3 ] unknown code [ _EffectX ]\n"},
        {in("_Effectstack(1);"), "parse error in [ 3 ] unknown code [ _Effectstack ]\n"},
        {"Action \"A\" {\ninner {\n}\n}\n", "parse error in [ 2 ] unknown code [ inner ]\n"},
        {in("_Direction(12ab);"), "parse error in [ 3 ] unknown code [ 12ab ]\n"},
        {in("_EffectPosBase(0, 0, 0x1 || 0x2);"), "parse error in [ 3 ] unknown code [ || ]\n"},
        {in("_EffectPosBase(0, 0, 0x1 && 0x2);"), "parse error in [ 3 ] unknown code [ && ]\n"},
        {in("_EffectPosBase(0, 0, 0x1 ^ 0x2);"), "parse error in [ 3 ] unknown code [ ^ ]\n"},
        {in("_EffectPosBase(0, 0, ~15);"), "parse error in [ 3 ] unknown code [ 15 ]\n"},
        {in("_EffectPosBase(0, 0, ~(0x1));"), "parse error in [ 3 ] unknown code [ ( ]\n"},
        {in("_Direction(1.5F);"), "parse error in [ 3 ] unknown code [ F ]\n"},
        {in("_Direction(0x1 | 0x2);"), "parse error in [ 3 ] unknown code [ | ]\n"},
        {in("_Direction(1 + (0x1 & 0x2) | 0x4);"), "parse error in [ 3 ] unknown code [ & ]\n"},
        {in("_Direction(~0x1);"), "parse error in [ 3 ] unknown code [ ~ ]\n"},
        {in("_EffectPosBase(0, 0, -(0x1 | 0x2));"), "parse error in [ 3 ] unknown code [ | ]\n"},
        {in("_EffectPosBase(0, 0, 0x1 + -(0x1 | 0x2));"), "parse error in [ 3 ] unknown code [ | ]\n"},
        {in("_EffectPosBase(0, 0, 0x4 / 0);"), "division by zero in [ 3 ] unknown code [ / ]\n"},
        {in("_EffectPosBase(0, 0, 0x4 / (0x2 - 0x2));"), "division by zero in [ 3 ] unknown code [ / ]\n"},
        {in("_EffectColorHex(1, 0x1 / 0x0, 0);"), "division by zero in [ 3 ] unknown code [ / ]\n"},
        {in("_Direction(99999999999999999999999);"),
         "number out of range in [ 3 ] unknown code [ 99999999999999999999999 ]\n"},
        {in("_Direction(1" + std::string(400, '0') + ");"),
         "number out of range in [ 3 ] unknown code [ 1" + std::string(400, '0') + " ]\n"},
        {in("_Direction(0x100000000);"), "hex literal out of range in [ 3 ] unknown code [ 0x100000000 ]\n"},
        {in("_Direction(1 / 0);"), "number out of range in [ 3 ] unknown code [ / ]\n"},
        {in("_Direction(-1 / 0);"), "number out of range in [ 3 ] unknown code [ - ]\n"},  // -(1 / 0)
        {in("_Direction(0 / 0);"), "number out of range in [ 3 ] unknown code [ / ]\n"},
        {in("_Direction(99999999999999999999.0);"),
         "number out of range in [ 3 ] unknown code [ 99999999999999999999.0 ]\n"},
        {in("_EffectPosBase(0, 0, 1 / 0);"), "number out of range in [ 3 ] unknown code [ / ]\n"},
        {in("_EffectPosBase(0, 0, 0x1 | 1e);"), "parse error in [ 3 ] unknown code [ 1e ]\n"},
        {in("WaitMotion()"), "parse error in [ 3 ] unknown code [ \\x0A ]\n"},
        {"Action \"A\" {\n", "parse error in [ 2 ] unknown code [  ]\n"},
        {"Action A {\n}\n", "parse error in [ 1 ] unknown code [ A ]\n"},
        {"Action \"A\" {\nin {\n}\n}\n}\n", "parse error in [ 5 ] unknown code [ } ]\n"},
        {"/* one\ntwo\n */ Foo\n", "parse error in [ 1 ] unknown code [ Foo ]\n"},
        {"// c\n\r\n\r\f Foo\n", "parse error in [ 5 ] unknown code [ Foo ]\n"},
        // Illegal characters.
        {in("_Direction(1.);"), "illegal character in 3 [ . ]\n"},
        {in("_Direction($1);"), "illegal character in 3 [ $ ]\n"},
        {in("_Direction(@);"), "illegal character in 3 [ @ ]\n"},
        {in("_Direction([1]);"), "illegal character in 3 [ [ ]\n"},
        {in("_Direction(\\);"), "illegal character in 3 [ \\ ]\n"},
        {in("_Direction('1');"), "illegal character in 3 [ ' ]\n"},
        {in("_Direction(1:);"), "illegal character in 3 [ : ]\n"},
        {in("_Direction(1 < 2);"), "illegal character in 3 [ < ]\n"},
        {in("_Direction(!1);"), "illegal character in 3 [ ! ]\n"},
        {in("#define X 1"), "illegal character in 3 [ # ]\n"},
        {in("NextActionSet(\"a-b\", 0);"), "illegal character in 3 [ \" ]\n"},
        {in("NextActionSet(\"ab, 0);"), "illegal character in 3 [ \" ]\n"},
        {in("_Direction(\x95\x5C);"), "illegal character in 3 [ \\x95 ]\n"},
        {in(std::string("_Direction(1\0);", 15)), "illegal character in 3 [ \\x00 ]\n"},
        {in("_Direction(1\x7F);"), "illegal character in 3 [ \\x7F ]\n"},
    };
    for (const ErrorCase& e : cases) {
        Compiled c = Compile(e.text);
        EXPECT_FALSE(c.ok) << e.text;
        // Equality, not a search, shows that compiling stops at the first error and reports
        // nothing after it.
        EXPECT_EQ(e.message, c.messages) << e.text;
        // A failed compile must leave no partial object for the caller to write out.
        EXPECT_TRUE(c.object.empty()) << e.text;
    }
}

TEST(Errors, ParserStackGrowsTo10000AndNoFurther) {
    // Open braces stay on the parser stack until their closing braces arrive, so the depth of
    // nesting sets the stack size directly.
    auto nested = [](int depth) {
        return "Action \"A\" {\nin {\n" + std::string(size_t(depth), '{') + "WaitMotion();" +
               std::string(size_t(depth), '}') + "\n}\n}\n";
    };
    Compiled deep = Compile(nested(3000));  // far beyond the first 200 entries
    // The message is cut to 200 characters to keep the test output readable.
    ASSERT_TRUE(deep.ok) << deep.messages.substr(0, 200);
    // The braces leave no trace in the object: 3000 levels around one WaitMotion give the same
    // list as the bare statement.
    EXPECT_EQ(Object(Terminate(), {{"A", Concat({Ins(12), Terminate()}), Terminate(), Terminate()}}), deep.object);

    Compiled tooDeep = Compile(nested(6000));
    EXPECT_FALSE(tooDeep.ok);
    // A limit of 10000 entries is passed with 6000 braces because each one holds more than one
    // entry. The overflow is reported like other errors, with the line and the token that could
    // not be pushed.
    EXPECT_EQ("parser stack overflow in [ 3 ] unknown code [ { ]\n", tooDeep.messages);

    // Long chains that keep the stack shallow are not limited.
    std::string sum = "1";
    // Addition groups to the left, so each +1 is folded into the sum before the next is read, and
    // the stack stays shallow however long the chain is.
    for (int i = 0; i < 20000; ++i) sum += "+1";
    Compiled chain = Compile(InAction("WaitCount(" + sum + ");"));
    ASSERT_TRUE(chain.ok);
    // The leading 1 and the 20000 additions make 20001, which shows that no term was dropped.
    EXPECT_EQ(Bytes(P().i(20001)), FirstInParams(chain.object));
}

TEST(Errors, LongTokensAreReportedWhole) {
    // At 5000 characters the word would expose a fixed-size buffer for tokens or messages, since
    // the whole word is expected back.
    const std::string word(5000, 'w');
    Compiled c = Compile(InAction(word + "();"));
    EXPECT_FALSE(c.ok);
    EXPECT_EQ("parse error in [ 3 ] unknown code [ " + word + " ]\n", c.messages);
}

TEST(Errors, ScannerRulesForNumbersAndWords) {
    // 0x with a non-hex continuation is one word; "in" is a structure word
    // only when the word ends there.
    EXPECT_FALSE(Compile(InAction("_Direction(0x1G);")).ok);
    // A bare 0x without digits is rejected too, and not read as the number 0 followed by a name.
    EXPECT_FALSE(Compile(InAction("_Direction(0x);")).ok);
    // The source has no line break at all: the breaks after braces and statements are optional,
    // and spaces or tabs may stand between any of these tokens.
    Compiled spaced = Compile("  Action\t\"A\"  {  in  {  WaitCount ( 2 ) ;  }  }  ");
    ASSERT_TRUE(spaced.ok) << spaced.messages;
    EXPECT_EQ(Bytes(P().i(2)), FirstInParams(spaced.object));
    // Carriage returns before the line feeds must not reach the parser as unknown characters, so
    // files with Windows line endings compile as well.
    Compiled crlf = Compile("Action \"A\" {\r\nin {\r\nWaitCount(4);\r\n}\r\n}\r\n");
    ASSERT_TRUE(crlf.ok) << crlf.messages;
    EXPECT_EQ(Bytes(P().i(4)), FirstInParams(crlf.object));
}
