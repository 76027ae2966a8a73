// The archive writer and the tree packer: layout, names, refusals, the
// generated index source, and outputs left alone when nothing changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/ArchiveWriter.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using kdtest::MakeBytes;
using kdtest::TempDir;

// Packs byte sets and whole folder trees into two archive files, then checks the files and the
// generated index source. Inflate unpacks streams with zlib itself, so the writer is measured
// against the library and not against a reader of its own. The writer cases add members and then
// write them. The tree cases run PackTree on temporary folders, repeatedly over the same output,
// so what one run leaves on disk decides what the next one rewrites.
Bytes Inflate(const uint8_t* data, size_t size, size_t unpacked) {
    // The spare byte exposes a stream that unpacks too long: one extra byte gives a wrong size,
    // more make uncompress fail. It also gives an empty member a real buffer.
    Bytes out(unpacked + 1);
    uLongf n = static_cast<uLongf>(out.size());
    // No input here is two bytes long, so this marker cannot equal the expected bytes and a broken
    // stream fails the caller's comparison.
    if (uncompress(out.data(), &n, data, static_cast<uLong>(size)) != Z_OK) return {0xBA, 0xD0};
    out.resize(n);
    return out;
}

// A failed read is recorded without stopping the test, so callers still get a vector, whose size
// they must check before indexing.
Bytes ReadFile(const std::string& path) {
    Bytes b;
    EXPECT_TRUE(plat::ReadWholeFile(path, b)) << path;
    return b;
}

TEST(ArchiveWriter, LaysOutSortedAlignedStreams) {
    TempDir dir("aw");
    struct Input {
        // The folded form is the name expected in the archive: lower case, with forward slashes.
        std::string name, folded;
        Bytes bytes;
        int archive;
    };
    const std::vector<Input> inputs = {
        {"data/z.bin", "data/z.bin", MakeBytes(70000, 1, false), 0},  // packed past one boundary
        {"DATA\\A_B.BIN", "data/a_b.bin", MakeBytes(10, 2), 0},
        {"data/a/b.bin", "data/a/b.bin", MakeBytes(200000, 3), 0},
        {"data/\xC0.bin", "data/\xC0.bin", MakeBytes(1, 4), 0},
        {"data/empty", "data/empty", {}, 0},
        {"Data/Story/b.bin", "data/story/b.bin", MakeBytes(500, 5), 1},
        {"data/story/A.bin", "data/story/a.bin", MakeBytes(66000, 6, false), 1},
        {"data/storyline.bin", "data/storyline.bin", MakeBytes(3, 7), 0},
    };
    kit::ArchiveWriter writer;
    for (const Input& in : inputs) ASSERT_TRUE(writer.Add(in.name, in.bytes)) << writer.Error();
    ASSERT_TRUE(writer.Write(dir.Path())) << writer.Error();

    // Names sort by unsigned byte value: '/' (0x2F) comes before '_' (0x5F), and 0xC0 after 'z'.
    // Only names under "data/story/" go to the second archive, so "data/storyline.bin" stays in
    // the first.
    const std::vector<std::vector<std::string>> order = {
        {"data/a/b.bin", "data/a_b.bin", "data/empty", "data/storyline.bin", "data/z.bin", "data/\xC0.bin"},
        {"data/story/a.bin", "data/story/b.bin"}};
    for (int a = 0; a < 2; ++a) {
        const kit::PackedArchive& archive = writer.Archive(a);
        EXPECT_EQ(a == 0 ? "file00.bin" : "file01.bin", archive.fileName);
        const Bytes file = ReadFile(dir.File(archive.fileName));
        ASSERT_EQ(order[a].size(), archive.members.size()) << a;
        uint64_t end = 0;
        for (size_t i = 0; i < archive.members.size(); ++i) {
            const kit::PackedMember& m = archive.members[i];
            EXPECT_EQ(order[a][i], m.name) << a << ":" << i;
            // Each member on the first boundary at or after the previous one's end.
            EXPECT_EQ((end + 65535) / 65536 * 65536, m.offset) << m.name;
            // With end at 70000, the next member must start at (70000 + 65535) / 65536 * 65536 =
            // 131072; an end exactly on a boundary is kept as it is.
            end = uint64_t(m.offset) + m.packedSize;
            // This has to stop the test, because the Inflate call below reads packedSize bytes
            // from the file buffer at this offset.
            ASSERT_LE(end, file.size()) << m.name;
            for (const Input& in : inputs) {
                if (in.folded != m.name) continue;
                EXPECT_EQ(in.archive, a) << m.name;
                EXPECT_EQ(in.bytes.size(), m.unpackedSize) << m.name;
                // The empty member is checked too: it needs a complete zlib stream of its own,
                // since uncompress fails on zero bytes of input.
                EXPECT_EQ(in.bytes, Inflate(file.data() + m.offset, m.packedSize, m.unpackedSize)) << m.name;
            }
        }
        EXPECT_EQ(end, file.size()) << "the file ends with its last member";
    }
}

TEST(ArchiveWriter, RefusesBadNames) {
    const std::string max(kit::kMemberNameLimit - 1, 'n');
    struct Case {
        // A std::string with an explicit length keeps the embedded NUL, which a plain literal
        // would cut off.
        std::string name;
        bool ok;
    } cases[] = {
        {"data/x.bin", true},
        {"DATA\\X.BIN", false},  // the same name folded
        {"Data/x.bin", false},
        {max, true},
        {max + "n", false},
        {"", false},
        {std::string("data/nul\0x", 10), false},
        {"data/cr\r", false},
        {"data/lf\n", false},
    };
    // One writer takes all the cases in order, because the two folded duplicates are refused only
    // while "data/x.bin" is already in it.
    kit::ArchiveWriter writer;
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok, writer.Add(c.name, Bytes{1, 2, 3})) << c.name.size() << " " << c.name.substr(0, 20);
        if (!c.ok) {
            EXPECT_FALSE(writer.Error().empty());
        }
    }
    // The first name and the longest allowed one remain; a refused Add leaves no member behind.
    EXPECT_EQ(2u, writer.MemberCount());
    // The name is new and valid, so only the level can be refused: zlib's levels end at 9.
    EXPECT_FALSE(writer.Add("data/level.bin", Bytes{1}, 10));
}

TEST(ArchiveWriter, StoredLevelSizeIsPredictable) {
    // Level 0 streams grow byte for byte with the input, whatever it holds.
    for (size_t size : {0u, 1u, 65535u, 65536u, 1000000u}) {
        const Bytes a = MakeBytes(size, 1), b = MakeBytes(size, 2, false);
        // A stored deflate block holds at most 65535 bytes, so the sizes 65535 and 65536 lie on
        // either side of the step to a second block.
        const Bytes sa = kit::Deflate(a.data(), a.size(), 0), sb = kit::Deflate(b.data(), b.size(), 0);
        EXPECT_EQ(sa.size(), sb.size()) << size;
        EXPECT_GT(sa.size(), size) << size;
        EXPECT_EQ(a, Inflate(sa.data(), sa.size(), size)) << size;
    }
    const Bytes c = MakeBytes(100000, 3);
    EXPECT_LT(kit::Deflate(c.data(), c.size(), 9).size(), c.size() / 2);
}

TEST(ArchiveWriter, EmptySetWritesEmptyArchives) {
    TempDir dir("aw");
    kit::ArchiveWriter writer;
    ASSERT_TRUE(writer.Write(dir.Path()));
    for (const char* f : {"file00.bin", "file01.bin"}) EXPECT_EQ(0u, fs::file_size(dir.File(f))) << f;
    kit::LoaderTable table(writer);
    EXPECT_EQ(0u, table.Get()[0].count);
    // An archive without members has no entry array at all, so a reader must go by the count.
    EXPECT_EQ(nullptr, table.Get()[1].entries);
    EXPECT_STREQ("file01.bin", table.Get()[1].fileName);
}

TEST(ArchiveWriter, IndexSourceEscapesNames) {
    kit::PackedArchive archives[2];
    archives[0].fileName = "file00.bin";
    // The literal is split before the 7 because a hex escape takes in every hex digit that follows
    // it.
    archives[0].members = {{"data/q\"uote\\?.bin", 0, 10, 20}, {"data/\x82\xA0" "7.bin", 65536, 11, 0}};
    archives[1].fileName = "file01.bin";
    const std::string src = kit::IndexSource(archives);
    EXPECT_NE(std::string::npos, src.find("#include \"engine/NextFile.h\""));
    EXPECT_NE(std::string::npos, src.find("const NextArchive g_CompiledArchives[NextFile::kArchiveCount] = {"));
    // The quote, the backslash and the question mark each gain a backslash, and the name moves
    // from first field to last.
    EXPECT_NE(std::string::npos, src.find("{0x00000000u, 10u, 20u, \"data/q\\\"uote\\\\\\?.bin\"},"));
    // Octal escapes of three digits, so the "7" that follows stays a character.
    EXPECT_NE(std::string::npos, src.find("{0x00010000u, 11u, 0u, \"data/\\202\\2407.bin\"},"));
    EXPECT_NE(std::string::npos, src.find("{\"file00.bin\", 2u, kArchive0Entries},"));
    EXPECT_NE(std::string::npos, src.find("{\"file01.bin\", 0u, nullptr},"));
}

TEST(PackTree, PacksCopiesAndRewritesOnlyChanges) {
    TempDir tree("tree"), out("game");
    const Bytes common = MakeBytes(3000, 1), story = MakeBytes(4000, 2), bgm = MakeBytes(500, 3),
                movie = MakeBytes(600, 4), nostart = MakeBytes(70, 5);
    tree.Write("Data/Common/Menu.BIN", common);
    tree.Write("data/story/s01.bin", story);
    tree.Write("bgm.bin", bgm);
    tree.Write("data/movie/Opening.wmv", movie);
    tree.Write("data/nostart.dds", nostart);
    // This file and the two below have a dot at the start of a file or folder name, and they are
    // neither packed nor copied.
    tree.Write(".hidden", std::string("x"));
    tree.Write("data/.git/config", std::string("x"));
    tree.Write("data/common/.swp", std::string("x"));
    const std::string index = out.File("gen/CompiledArchives.cpp");

    kit::TreePackResult r;
    ASSERT_TRUE(kit::PackTree(tree.Path(), out.File("g"), index, 9, r)) << r.error;
    EXPECT_EQ(2u, r.packed);
    EXPECT_EQ(3u, r.copied);
    EXPECT_EQ(3u + 3u, r.rewritten) << "two archives, the index and three copies";
    EXPECT_EQ(bgm, ReadFile(out.File("g/bgm.bin")));
    EXPECT_EQ(movie, ReadFile(out.File("g/data/movie/opening.wmv")));
    EXPECT_EQ(nostart, ReadFile(out.File("g/data/nostart.dds")));
    const Bytes src = ReadFile(index);
    const std::string text(src.begin(), src.end());
    EXPECT_NE(std::string::npos, text.find("\"data/common/menu.bin\""));
    EXPECT_NE(std::string::npos, text.find("\"data/story/s01.bin\""));
    EXPECT_EQ(std::string::npos, text.find("bgm")) << "disk files stay out of the index";
    EXPECT_EQ(std::string::npos, text.find("hidden"));
    EXPECT_EQ(std::string::npos, text.find(".git"));

    // Nothing changed: nothing rewritten, not even touched.
    const auto stamp = fs::last_write_time(index);
    ASSERT_TRUE(kit::PackTree(tree.Path(), out.File("g"), index, 9, r)) << r.error;
    // The same result object held 6 after the first run, so PackTree must start its counts afresh.
    EXPECT_EQ(0u, r.rewritten);
    EXPECT_EQ(stamp, fs::last_write_time(index));

    // One more byte changes the story archive and the unpacked size in its index entry; the other
    // archive and the three copies must stay as they are.
    tree.Write("data/story/s01.bin", MakeBytes(4001, 2));
    ASSERT_TRUE(kit::PackTree(tree.Path(), out.File("g"), index, 9, r)) << r.error;
    EXPECT_EQ(2u, r.rewritten) << "file01.bin and the index";
}

TEST(PackTree, EmptyTreeAndRefusals) {
    TempDir tree("tree"), out("game");
    kit::TreePackResult r;
    ASSERT_TRUE(kit::PackTree(tree.Path(), out.File("g"), out.File("i.cpp"), 9, r)) << r.error;
    EXPECT_EQ(0u, r.packed);
    EXPECT_EQ(0u, fs::file_size(out.File("g/file00.bin")));
    const Bytes src = ReadFile(out.File("i.cpp"));
    EXPECT_NE(std::string::npos, std::string(src.begin(), src.end()).find("{\"file00.bin\", 0u, nullptr},"));

    EXPECT_FALSE(kit::PackTree(tree.File("none"), out.File("g"), out.File("i.cpp"), 9, r));
    EXPECT_FALSE(r.error.empty());

    tree.Write("data/A.bin", MakeBytes(5, 1));
    // Both names fold to "data/a.bin", and PackTree must refuse the clash instead of choosing one
    // of the files.
    tree.Write("data/a.bin", MakeBytes(5, 2));
    EXPECT_FALSE(kit::PackTree(tree.Path(), out.File("g"), out.File("i.cpp"), 9, r));
    EXPECT_NE(std::string::npos, r.error.find("duplicate")) << r.error;
}

}  // namespace
