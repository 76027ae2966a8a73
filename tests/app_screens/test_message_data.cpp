// Message tables: lookups, validation of offsets and terminators, UTF-16 at
// odd offsets, and the language files read through the loader.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/MessageData.h"
#include "engine/NextFile.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/ArchiveWriter.h"
#include "tools/kit/FontWriter.h"
#include "tools/kit/MessageWriter.h"

namespace {

using kit::Bytes;

// The count a file builds to as an 8-bit table, and whether message 0 is there.
uint32_t AsciiCount(const Bytes& file, bool* hasFirst = nullptr) {
    // The table lives only in this function, so the caller gets a flag for message 0, not a
    // pointer into the table. What Build returns is ignored, as GetCount tells the same after a
    // failed build.
    kdcs::CAsciiMessageData t;
    t.SetMessageFile(file.data(), file.size());
    t.Build(nullptr);
    if (hasFirst) *hasFirst = t.GetMessage(0) != nullptr;
    return t.GetCount();
}

TEST(MessageData, LookupByIndexWithEmptyDistinctFromNull) {
    kdcs::CAsciiMessageData t;
    const Bytes file = kit::WriteMessageTable({"one", "", "three"});
    t.SetMessageFile(file.data(), file.size());
    // Setting the file alone gives no messages: Build has to accept it first.
    EXPECT_EQ(nullptr, t.GetMessage(0)) << "nothing before the build";
    EXPECT_EQ(3u, t.Build(nullptr));
    EXPECT_EQ(3u, t.Build(nullptr)) << "a second build changes nothing";
    EXPECT_STREQ("three", t.GetMessage(2));
    ASSERT_NE(nullptr, t.GetMessage(1)) << "an empty message is a message";
    EXPECT_STREQ("", t.GetMessage(1));
    // Index 3 is the first past the end of three messages. The -1 becomes 0xFFFFFFFF, which must
    // fail the range check too and not wrap round to a valid entry.
    EXPECT_EQ(nullptr, t.GetMessage(3));
    EXPECT_EQ(nullptr, t.GetMessage(static_cast<uint32_t>(-1)));
    t.Clear();
    EXPECT_EQ(nullptr, t.GetMessage(0));
    EXPECT_EQ(0u, t.GetCount());
}

TEST(MessageData, UnicodeAtOddOffsetsIsReadAligned) {
    // The texts cover a character past Latin-1, an empty string, a backslash followed by an n that
    // must come back as two characters, and a string of 300 units.
    const std::vector<std::u16string> texts = {u"A\u3042", u"", u"Line\\nTwo", std::u16string(300, u'x')};
    for (bool odd : {false, true}) {
        kit::MessageTableOptions o;
        o.oddOffsets = odd;
        const Bytes file = kit::WriteUnicodeMessageTable(texts, o);
        kdcs::CUnicodeMessageData t;
        t.SetMessageFile(file.data(), file.size());
        ASSERT_EQ(4u, t.Build(nullptr)) << "odd " << odd;
        for (size_t i = 0; i < texts.size(); ++i) {
            const char16_t* s = t.GetMessage(static_cast<uint32_t>(i));
            ASSERT_NE(nullptr, s);
            // A char16_t read through an odd address is undefined behaviour, so the pointer handed
            // out must be even whichever way the file lays out its strings.
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s) % alignof(char16_t)) << "message " << i << " odd " << odd;
            EXPECT_EQ(texts[i], std::u16string(s)) << "message " << i << " odd " << odd;
        }
    }
}

// A file with a u32 patched at an offset.
Bytes Patched(Bytes b, size_t at, uint32_t v) {
    // The bytes came in by value, so the caller's good file stays whole and each case damages its
    // own copy.
    kit::SetU32(b, at, v);
    return b;
}

TEST(MessageData, DamagedFilesLeaveTheTableUnbuilt) {
    const Bytes good = kit::WriteMessageTable({"ab", "cd"});         // table at 12, strings at 20 and 23
    const Bytes wide = kit::WriteUnicodeMessageTable({u"ab", u"c"});  // strings at 20 and 26
    // The header puts the count at 4 and the table's offset at 8. The good file is 12 + 2 x 4
    // bytes, then "ab" and "cd" with their NULs: 26 bytes, so a string offset of 26 is the first
    // past the end. The count 0x40000001 times 4 is 0x100000004, which is just 4 in 32 bits, so an
    // unwidened size check would let it pass. The wide file is 30 bytes: an offset of 29 leaves
    // one byte, half a UTF-16 unit.
    struct Case {
        const char* what;
        Bytes file;
        bool unicode;
    } cases[] = {
        {"shorter than the header", Bytes(good.begin(), good.begin() + 11), false},
        {"count past the end", Patched(good, 4, 1000), false},
        {"count that overflows", Patched(good, 4, 0x40000001u), false},
        {"table past the end", Patched(good, 8, static_cast<uint32_t>(good.size() + 4)), false},
        {"string offset past the end", Patched(good, 16, static_cast<uint32_t>(good.size())), false},
        {"last string without its NUL", Bytes(good.begin(), good.end() - 1), false},
        {"UTF-16 string cut inside its terminator", Bytes(wide.begin(), wide.end() - 1), true},
        {"UTF-16 string without a terminator", Bytes(wide.begin(), wide.end() - 2), true},
        {"UTF-16 offset on the last byte", Patched(wide, 16, static_cast<uint32_t>(wide.size() - 1)), true},
    };
    // One bad string rejects the whole file: message 0 must be null even in the cases where only
    // the second string is damaged.
    for (const Case& c : cases) {
        if (c.unicode) {
            kdcs::CUnicodeMessageData t;
            t.SetMessageFile(c.file.data(), c.file.size());
            EXPECT_EQ(0u, t.Build(nullptr)) << c.what;
            EXPECT_EQ(nullptr, t.GetMessage(0)) << c.what;
        } else {
            // It starts as true so that the check below passes only if AsciiCount really wrote
            // false.
            bool hasFirst = true;
            EXPECT_EQ(0u, AsciiCount(c.file, &hasFirst)) << c.what;
            EXPECT_FALSE(hasFirst) << c.what;
        }
    }
    // This shows that the 8-bit cases fail through their damage and not through the file they
    // start from.
    EXPECT_EQ(2u, AsciiCount(good)) << "the undamaged file builds";
}

TEST(MessageData, LanguagesOutsideTheTableRequestNothing) {
    // Language 6 is the last with a suffix; the numbers on either side of the range answer null
    // and do not read past the table.
    EXPECT_STREQ("kor", kdcs::LanguageSuffix(6));
    EXPECT_EQ(nullptr, kdcs::LanguageSuffix(7));
    EXPECT_EQ(nullptr, kdcs::LanguageSuffix(-1));
    CMessageData data;
    EXPECT_FALSE(data.Load(7));
    EXPECT_EQ(nullptr, data.GetLine(0));
    EXPECT_STREQ("", AsciiOrEmpty(GetAsciiMessage(100000))) << "callers show null as empty";
}

// The files of one language served by the loader from a small archive.
class MessageFiles : public ::testing::Test {
protected:
    // The archive must be written and the current directory changed to it before the loader opens
    // its archives, and the loader takes its archive table before it starts. The old directory is
    // saved first, for TearDown. Each message file has its own texts, so a test can tell which one
    // was read.
    void SetUp() override {
        saved_ = plat::CurrentDirectory();
        const kit::MessageFontFiles font = kit::MakeMessageFont(16);
        kit::MessageTableOptions odd;
        odd.oddOffsets = true;
        writer_.Add("data/common/win_message/message_ger.bin",
                    kit::WriteUnicodeMessageTable({u"Hallo", u"Welt"}, odd), 1);
        writer_.Add("data/common/win_message/font_ger.abc", font.glyphs, 1);
        writer_.Add("data/common/message_loc/message_ger.bin", kit::WriteUnicodeMessageTable({u"Breit"}), 1);
        writer_.Add("data/common/message_loc/font_ger.abc", font.glyphs, 1);
        writer_.Add("data/cockpit/message_loc/message_ger.bin", kit::WriteMessageTable({"eins", "zwei"}), 1);
        ASSERT_TRUE(writer_.Write(dir_.Path())) << writer_.Error();
        table_ = std::make_unique<kit::LoaderTable>(writer_);
        ASSERT_TRUE(plat::SetCurrentDirectory(dir_.Path()));
        NextFile::SetArchiveTable(table_->Get());
        ASSERT_EQ(0, NextFile::Start(64));
        NextFile::OpenArchives();
    }
    // The tables go while the loader still runs, and the loader stops before its archive table is
    // taken away. The current directory leaves the temporary one before dir_ is destroyed with the
    // fixture.
    void TearDown() override {
        kdcs::ReleaseMessageTables();
        NextFile::Shutdown();
        NextFile::SetArchiveTable(nullptr);
        plat::SetCurrentDirectory(saved_);
    }
    std::string saved_;
    kdtest::TempDir dir_{"MessageFiles"};
    kit::ArchiveWriter writer_;
    std::unique_ptr<kit::LoaderTable> table_;
};

TEST_F(MessageFiles, WinMessagesAndGlobalTablesOfTheLanguage) {
    CMessageData data;
    // Language 2 is German, the only one in the archive. The load goes through the loader, so the
    // test waits until it is idle before it builds.
    ASSERT_TRUE(LoadWinMessage(data, 2));
    NextFile::WaitIdle();
    EXPECT_EQ(2u, data.Build(nullptr));
    EXPECT_EQ(std::u16string(u"Welt"), std::u16string(data.GetLine(1)));
    EXPECT_TRUE(data.Font().IsLoaded()) << "the glyph file builds the font without a texture";

    // The global tables take the same three steps in the same order: request, wait for the loader,
    // build.
    kdcs::RequestMessageTables(2);
    NextFile::WaitIdle();
    kdcs::BuildMessageTables(nullptr);
    EXPECT_EQ(1u, kdcs::GetUnicodeMessageCount());
    EXPECT_EQ(std::u16string(u"Breit"), std::u16string(kdcs::GetUnicodeMessage(0)));
    EXPECT_STREQ("zwei", GetAsciiMessage(1)) << "the 8-bit table has its own file and numbering";
    EXPECT_EQ(nullptr, GetAsciiMessage(2));
    EXPECT_TRUE(kdcs::GetMessageFont().IsLoaded());

    // The release comes before the request for language 9, so that the count of 0 below cannot be
    // confused with the German table's count of 1.
    kdcs::ReleaseMessageTables();
    EXPECT_EQ(nullptr, GetAsciiMessage(0));
    kdcs::RequestMessageTables(9);
    NextFile::WaitIdle();
    kdcs::BuildMessageTables(nullptr);
    EXPECT_EQ(0u, kdcs::GetUnicodeMessageCount()) << "an unknown language requests nothing";
}

}  // namespace
