// Golden objects: small sources and the exact bytes the format gives.
#include <gtest/gtest.h>

#include "KrtTestUtil.h"

using namespace krttest;

TEST(Golden, EmptySourceIsHeaderAndLoneTerminate) {
    // Line breaks and form feeds alone count as an empty source, which still compiles.
    for (const char* text : {"", "\n\n\n", "\r\n\f\r"}) {
        Compiled c = Compile(text);
        ASSERT_TRUE(c.ok) << c.messages;
        // The 16-byte header is followed by the 8-byte Terminate of the empty Initialize list,
        // padded to 16. The table offset is therefore 32 although the table has no records.
        Bytes want = {'K', 'R', 'O', ' ', 0, 1, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0,
                      76, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(want, c.object) << "text [" << text << "]";
    }
}

TEST(Golden, OneActionWithoutBlocksIs112Bytes) {
    Compiled c = Compile("Action \"Stand0\" {\n}\n");
    ASSERT_TRUE(c.ok) << c.messages;
    // The bytes are placed by hand rather than through Object(), which gives a check that doesn't
    // depend on that helper. The size is 16 for the header, 16 for the Initialize list, 32 for one
    // record and 3 * 16 for the three lists.
    Bytes want(112, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) want[at + i] = uint8_t(v >> (8 * i));
    };
    std::memcpy(&want[0], "KRO ", 4);
    put(4, 0x100);
    put(8, 32);
    put(12, 1);
    put(16, 76);
    // Six characters are copied, and the last two bytes of the key stay zero from the fill.
    std::memcpy(&want[32], "Stand0", 6);
    // The record is at 32, so the lists start at 64. Each is a lone Terminate padded to 16 bytes,
    // which puts the next ones at 80 and 96.
    put(40, 64);
    put(44, 80);
    put(48, 96);
    put(64, 76);
    put(80, 76);
    put(96, 76);
    EXPECT_EQ(want, c.object);
}

TEST(Golden, SectionsInKeyOrder) {
    Compiled c = Compile("Action \"B\" {\n}\nAction \"A\" {\n}\nAction \"AB\" {\n}\n");
    ASSERT_TRUE(c.ok) << c.messages;
    Section empty{"", Terminate(), Terminate(), Terminate()};
    Section a = empty, b = empty, ab = empty;
    a.name = "A", b.name = "B", ab.name = "AB";
    // As little-endian words the keys are 0x41, 0x42 and 0x4241, so AB comes after B, unlike in
    // alphabetical order.
    EXPECT_EQ(Object(Terminate(), {a, b, ab}), c.object);

    Compiled d = Compile("Action \"Stand1\" {\n}\nAction \"Sit0\" {\n}\nAction \"dg1\" {\n}\nAction \"Stand0\" {\n}\n");
    ASSERT_TRUE(d.ok) << d.messages;
    Section s1 = empty, sit = empty, dg = empty, s0 = empty;
    s1.name = "Stand1", sit.name = "Sit0", dg.name = "dg1", s0.name = "Stand0";
    // dg1 and Sit0 fit in the low word and come first. Stand0 and Stand1 share the low word "Stan"
    // and differ in the high word.
    EXPECT_EQ(Object(Terminate(), {dg, sit, s0, s1}), d.object);
}

TEST(Golden, InitializePaddingAndTableOffset) {
    // Four instructions of 8 bytes and the Terminate: 40 bytes, padded to 48.
    Compiled c = Compile("Initialize {\nWaitMotion();\nParticle();\n_AttackRenew();\nWaitMotion();\n}\n"
                         "Action \"X\" {\n}\n");
    ASSERT_TRUE(c.ok) << c.messages;
    ASSERT_GE(c.object.size(), 16u);
    // The list starts after the 16-byte header and takes 48 bytes with padding, so the table is at
    // 64. Two bytes are enough to read that offset.
    EXPECT_EQ(64u, c.object[8] | c.object[9] << 8) << "table offset";
    Bytes init = Concat({Ins(12), Ins(47), Ins(54), Ins(12), Terminate()});
    EXPECT_EQ(40u, init.size());
    EXPECT_EQ(Object(init, {{"X", Terminate(), Terminate(), Terminate()}}), c.object);
    for (size_t i = 56; i < 64; ++i) EXPECT_EQ(0, c.object[i]) << "padding at " << i;
}

TEST(Golden, ListsBlocksAndStatements) {
    const char* text =
        "Initialize {\n  SECommon(1);\n}\n"
        "Initialize {\n  SECommon(2);\n}\n"  // the later block replaces the earlier one
        "Action \"Walk\" {\n"
        "  ;\n"
        "  loop {\n    WaitCount(3);\n    { }\n    ;\n    { _Direction(1); }\n  }\n"
        "  in {\n    WaitCount(9);\n  }\n"
        "  in {\n    WaitCount(1);\n    WaitMotion();\n  }\n"  // replaces the first in block
        "}\n";
    Compiled c = Compile(text);
    ASSERT_TRUE(c.ok) << c.messages;
    // Only the second Initialize block survives: the argument is 2, and nothing of SECommon(1)
    // remains.
    Bytes init = Concat({Ins(21, P().i(2)), Terminate()});
    // The source gives loop before in, but the lists are stored as in, out, loop. Nested braces
    // flatten into the enclosing list, lone semicolons emit nothing, and the absent out block
    // becomes a single Terminate.
    Section walk{"Walk", Concat({Ins(13, P().i(1)), Ins(12), Terminate()}), Terminate(),
                 Concat({Ins(13, P().i(3)), Ins(61, P().i(1)), Terminate()})};
    EXPECT_EQ(Object(init, {walk}), c.object);
}

TEST(Golden, ExplicitTerminateStaysInTheList) {
    Compiled c = Compile(InAction("WaitMotion(); Terminate(); WaitCount(2);"));
    ASSERT_TRUE(c.ok) << c.messages;
    // A written Terminate is an ordinary instruction: compiling goes on after it, and the closing
    // Terminate is still appended.
    Section t{"T", Concat({Ins(12), Terminate(), Ins(13, P().i(2)), Terminate()}), Terminate(), Terminate()};
    EXPECT_EQ(Object(Terminate(), {t}), c.object);
}

TEST(Golden, SameSourceGivesSameBytes) {
    std::string text = "Initialize {\n_Motion(1,2,3,4);\n}\nAction \"b\" {\nin {\nWaitCount(2);\n}\n}\n"
                       "Action \"a\" {\nout {\n_EffectPos(1.5, 2, 3, 0x4);\n}\n}\n";
    // Both compiles run in one process, so state carried over from the first, or bytes left unset,
    // could show up as a difference.
    Compiled a = Compile(text), b = Compile(text);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.object, b.object);
}

TEST(Golden, DuplicateNamesKeepSourceOrderAndWarn) {
    Compiled c = Compile("Action \"Dup\" {\nin {\nWaitCount(1);\n}\n}\nAction \"A\" {\n}\n"
                         "Action \"Dup\" {\nin {\nWaitCount(2);\n}\n}\n");
    ASSERT_TRUE(c.ok) << c.messages;
    Section a{"A", Terminate(), Terminate(), Terminate()};
    Section d1{"Dup", Concat({Ins(13, P().i(1)), Terminate()}), Terminate(), Terminate()};
    Section d2{"Dup", Concat({Ins(13, P().i(2)), Terminate()}), Terminate(), Terminate()};
    // The two Dup keys compare equal, so their order depends on the sort being stable. A must
    // still move in front of them.
    EXPECT_EQ(Object(Terminate(), {a, d1, d2}), c.object) << "stable: the first Dup first";
    EXPECT_NE(std::string::npos, c.messages.find("!!warning actionID duplicated [ \"Dup\" ]")) << c.messages;
}

TEST(Golden, ActionNameLength) {
    Compiled eight = Compile("Action \"ABCDEFGH\" {\n}\n");
    ASSERT_TRUE(eight.ok);
    EXPECT_EQ("", eight.messages);
    Compiled nine = Compile("Action \"ABCDEFGHI\" {\n}\n");
    ASSERT_TRUE(nine.ok);
    // The count leaves out the quotes, though the token is printed with them. The name is cut and
    // the compile still succeeds.
    EXPECT_EQ("!!warning actionID length over. len [ 9 ][ \"ABCDEFGHI\" ]\n", nine.messages);
    EXPECT_EQ(eight.object, nine.object) << "cut to the first 8";

    // Names passed as arguments follow the same rule as action names. The length reported must be
    // the full 5000, not the length after the cut.
    std::string longName(5000, 'x');
    Compiled huge = Compile(InAction("NextActionSet(\"" + longName + "\", 0);"));
    ASSERT_TRUE(huge.ok);
    EXPECT_NE(std::string::npos, huge.messages.find("len [ 5000 ]"));
    EXPECT_EQ(Bytes(P().k("xxxxxxxx").i(0)), FirstInParams(huge.object));

    Compiled empty = Compile("Action \"\" {\n}\n");
    ASSERT_TRUE(empty.ok) << empty.messages;
    // An empty name is accepted and stored as a key of eight zero bytes.
    EXPECT_EQ(Object(Terminate(), {{"", Terminate(), Terminate(), Terminate()}}), empty.object);
}
