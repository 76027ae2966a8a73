// Motion events: both file forms and the lookup by frame.
#include <string>

#include <gtest/gtest.h>

#include "actor/MotionEvent.h"
#include "tools/kit/MebWriter.h"

namespace {

kit::MebRecord Rec(int32_t frame, const char* name, int64_t v2 = 0) {
    kit::MebRecord r;
    r.frame = frame;
    // The expectations pack their names with the same helper, so one 64-bit comparison checks a
    // whole name.
    r.value1 = kit::PackName8(name);
    r.value2 = v2;
    return r;
}

TEST(MotionEventLoad, TextRecords) {
    CMotionEvent ev;
    // The first line is a header and yields no record. BadFiles expects -1 for text that opens
    // with "Event" instead.
    std::string text = "Evnet,whatever\r\n"
                       "0, 12, \"smile1\", 3, 0, 0\r\n"
                       "0,5\r\n"
                       "1,7,99,0,0,0\r\n"  // a list the object does not have: skipped
                       "0,20,abcdefghij,-4,5,-6\n"
                       "0,30,";
    text.append(260, 'x').append("\n");  // over-long: skipped
    ASSERT_EQ(0, ev.Load(text.data(), text.size()));
    // Five record lines go in and two are skipped, so indexes 0 to 2 hold frames 12, 5 and 20:
    // file order, not sorted by frame.
    ASSERT_EQ(3u, ev.Count());
    EXPECT_EQ(12, ev.Record(0)->frame);
    EXPECT_EQ(kit::PackName8("smile1"), ev.Record(0)->value1);
    EXPECT_EQ(0, ev.Record(0)->value1 >> 48) << "the two high bytes of a six-letter name are 0";
    EXPECT_EQ(3, ev.Record(0)->value2);
    EXPECT_EQ(5, ev.Record(1)->frame);
    // The line "0,5" ends after the frame. Its absent fields read as 0 and keep nothing from the
    // record before it.
    EXPECT_EQ(0, ev.Record(1)->value1);
    EXPECT_EQ(0, ev.Record(1)->value4);
    EXPECT_EQ(kit::PackName8("abcdefgh"), ev.Record(2)->value1) << "a name keeps its first 8 characters";
    EXPECT_EQ(-4, ev.Record(2)->value2);
    EXPECT_EQ(5, ev.Record(2)->value3);
    EXPECT_EQ(-6, ev.Record(2)->value4);
}

TEST(MotionEventLoad, BinaryAppendsTextReplaces) {
    CMotionEvent ev;
    // 0x123456789 needs 33 bits; a value2 cut to 32 bits would come back as 0x23456789.
    kit::MebRecord big = Rec(3, "x", 0x123456789ll);
    big.value4 = -1;
    big.spare = 0xABCD;
    const kit::Bytes bin = kit::WriteMeb({Rec(0, "a"), big});
    ASSERT_EQ(0, ev.Load(bin.data(), bin.size()));
    ASSERT_EQ(0, ev.Load(bin.data(), bin.size()));
    ASSERT_EQ(4u, ev.Count()) << "a second binary load appends";
    EXPECT_EQ(3, ev.Record(3)->frame);
    EXPECT_EQ(0x123456789ll, ev.Record(3)->value2);
    EXPECT_EQ(-1, ev.Record(3)->value4);
    EXPECT_EQ(0xABCDu, ev.Record(3)->spare);

    const std::string text = kit::WriteMebText({Rec(8, "blink", 2)});
    ASSERT_EQ(0, ev.Load(text.data(), text.size()));
    ASSERT_EQ(1u, ev.Count()) << "a text load replaces";
    EXPECT_EQ(8, ev.Record(0)->frame);
    EXPECT_EQ(kit::PackName8("blink"), ev.Record(0)->value1);
    EXPECT_EQ(2, ev.Record(0)->value2);
}

TEST(MotionEventLoad, BadFiles) {
    CMotionEvent ev;
    // Each binary case below is a changed copy of this two-record file. The count must still be 2
    // after each failure, so a refused file may not leave some of its records behind.
    const kit::Bytes good = kit::WriteMeb({Rec(0, "a"), Rec(4, "b")});
    ASSERT_EQ(0, ev.Load(good.data(), good.size()));
    struct Case {
        const char* what;
        kit::Bytes bytes;
    };
    std::vector<Case> cases;
    kit::Bytes v0 = good;
    v0[4] = 0;
    cases.push_back({"version 0", v0});
    kit::Bytes many = good;
    // The record count is at offset 8. Here it says 3 while the bytes hold 2.
    kit::SetU32(many, 8, 3);
    cases.push_back({"more records than bytes", many});
    kit::Bytes huge = good;
    kit::SetU32(huge, 8, 0xFFFFFFFFu);
    cases.push_back({"a count whose size overflows 32 bits", huge});
    cases.push_back({"list indexes cut off", kit::Bytes(good.begin(), good.end() - 2)});
    kit::Bytes list1 = good;
    // The last four bytes are a list index. A wrong index refuses the whole binary file, whereas
    // the text form only skips that line.
    kit::SetU32(list1, good.size() - 4, 1);
    cases.push_back({"a list index other than 0", list1});
    cases.push_back({"header cut off", kit::Bytes(good.begin(), good.begin() + 8)});
    for (const Case& c : cases) {
        EXPECT_EQ(-1, ev.Load(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(2u, ev.Count()) << c.what;
    }
    // This case stays outside the loop because a failed text load drops the two records that the
    // loop counts on.
    const std::string noHeader = "Event\n0,1,a\n";
    EXPECT_EQ(-1, ev.Load(noHeader.data(), noHeader.size()));
    EXPECT_EQ(0u, ev.Count()) << "the text path empties the list first";
}

TEST(MotionEventFind, ByFrame) {
    CMotionEvent ev;
    EXPECT_EQ(nullptr, ev.FindAtFrame(0, 0)) << "empty list";
    const kit::Bytes bin = kit::WriteMeb({Rec(0, "f0"), Rec(10, "f10"), Rec(20, "f20")});
    ASSERT_EQ(0, ev.Load(bin.data(), bin.size()));
    struct Case {
        uint32_t frame;
        const char* expected;
    } cases[] = {{0, "f0"}, {9, "f0"}, {10, "f10"}, {15, "f10"}, {20, "f20"}, {25, "f20"}, {0xFFFFFFFFu, "f20"}};
    for (const Case& c : cases) {
        const MotionEventRecord* r = ev.FindAtFrame(0, c.frame);
        ASSERT_NE(nullptr, r) << c.frame;
        EXPECT_EQ(kit::PackName8(c.expected), r->value1) << "frame " << c.frame;
    }
    EXPECT_EQ(nullptr, ev.FindAtFrame(1, 15)) << "there is only list 0";

    CMotionEvent late;
    // The records are out of order here: -2 lies before frame 3 but follows the record at 5, and
    // is not found. The lookup relies on ascending frames.
    const kit::Bytes five = kit::WriteMeb({Rec(5, "f5"), Rec(-2, "neg")});
    ASSERT_EQ(0, late.Load(five.data(), five.size()));
    EXPECT_EQ(nullptr, late.FindAtFrame(0, 3)) << "a frame before the first record finds none";
    CMotionEvent negative;
    // The same records in ascending order. Compared as unsigned, -2 would be 4294967294 and lie
    // after frame 3.
    const kit::Bytes neg = kit::WriteMeb({Rec(-2, "neg"), Rec(5, "f5")});
    ASSERT_EQ(0, negative.Load(neg.data(), neg.size()));
    ASSERT_NE(nullptr, negative.FindAtFrame(0, 3));
    EXPECT_EQ(kit::PackName8("neg"), negative.FindAtFrame(0, 3)->value1) << "a negative frame lies before 0";
}

}  // namespace
