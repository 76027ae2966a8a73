// The corpus: every source compiles, disassembles and recompiles to the
// same bytes; together the sources use every keyword and opcode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "KrtTestUtil.h"
#include "scriptc/KRTConvert.h"
#include "scriptc/KroFormat.h"
#include "tests/support/TestSupport.h"
#include "tools/krtc/KroDisasm.h"

namespace fs = std::filesystem;
using namespace krttest;

namespace {

// Emptied before each corpus source but not before its recompile, so a failure there also shows
// the messages of the first compile.
std::string g_log;
void Log(const char* text) { g_log += text; }

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opcodes of every instruction in every list. A list ends at a Terminate
// that reaches a 16-byte boundary or is followed by padding; an explicit
// Terminate elsewhere can only hide opcodes, never invent them.
void CollectOpcodes(const Bytes& obj, std::set<uint32_t>& seen) {
    // Follows one list from its byte offset. Each instruction is an opcode, a byte count and that
    // many parameter bytes: opcode 13 with 4 bytes at offset 64 puts the next one at 64 + 8 + 4 =
    // 76.
    auto walk = [&](uint32_t at) {
        while (at + 8 <= obj.size()) {
            uint32_t op = kro::ReadU32(&obj[at]), n = kro::ReadU32(&obj[at + 4]);
            seen.insert(op);
            at += 8 + n;
            if (op == kro::OpTerminate && (at % 16 == 0 || at + 4 > obj.size() || kro::ReadU32(&obj[at]) == 0))
                break;
        }
    };
    // The common list starts right behind the 16-byte header. The lists of the actions are reached
    // through the table, whose offset and count stand at bytes 8 and 12, with 32 bytes for each
    // action.
    walk(16);
    uint32_t table = kro::ReadU32(&obj[8]), count = kro::ReadU32(&obj[12]);
    for (uint32_t s = 0; s < count; ++s)
        for (uint32_t f : {kro::kSecIn, kro::kSecOut, kro::kSecLoop}) walk(kro::ReadU32(&obj[table + 32 * s + f]));
}

}  // namespace

TEST(Corpus, CompilesDisassemblesAndRecompilesIdentically) {
    kdtest::TempDir dir("krtcorpus");
    // Works on a copy because KRTConvert writes its side files next to the source.
    fs::copy(KRT_CORPUS_DIR, dir.File("src"), fs::copy_options::recursive);
    // The list is complete before the first compile. Walking the folder during the loop could also
    // pick up the new _pre.krt files, which have the same extension.
    std::vector<fs::path> sources;
    for (const auto& e : fs::recursive_directory_iterator(dir.File("src")))
        if (e.path().extension() == ".krt") sources.push_back(e.path());
    ASSERT_GE(sources.size(), 3u);

    std::set<uint32_t> opcodes;
    std::string allText;
    int n = 0;
    for (const fs::path& src : sources) {
        std::ifstream in(src);
        allText += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string obj1 = dir.File("obj" + std::to_string(n) + ".kro");
        g_log.clear();
        ASSERT_EQ(0, KRTConvert(src.string().c_str(), obj1.c_str(), Log)) << src << "\n" << g_log;
        EXPECT_EQ(std::string::npos, g_log.find("!!warning")) << src << "\n" << g_log;
        Bytes first = ReadBytes(obj1);
        CollectOpcodes(first, opcodes);

        std::string text, error;
        ASSERT_TRUE(krtc::Disassemble(first, text, error)) << src << ": " << error;
        // A number of its own gives each printed source separate side files, so no stamp is shared
        // between them.
        const std::string dis = dir.Write("dis/d" + std::to_string(n) + ".krt", text);
        const std::string obj2 = dir.File("again" + std::to_string(n) + ".kro");
        ASSERT_EQ(0, KRTConvert(dis.c_str(), obj2.c_str(), Log)) << dis << "\n" << g_log << "\n" << text;
        EXPECT_EQ(first, ReadBytes(obj2)) << src << " through\n" << text;

        std::string text2;
        ASSERT_TRUE(krtc::Disassemble(ReadBytes(obj2), text2, error));
        EXPECT_EQ(text, text2) << "the printed form is a fixed point";
        ++n;
    }
    EXPECT_EQ(size_t(kro::kOpcodeCount), opcodes.size()) << "every opcode in the corpus";
    // Searches the raw text of the .krt files, not the preprocessed form. A keyword used only
    // inside an included header does not count, and it must be followed directly by its
    // parenthesis.
    for (size_t k = 0; k < kro::kKeywordCount; ++k)
        EXPECT_NE(std::string::npos, allText.find(std::string(kro::kKeywords[k].keyword) + "("))
            << kro::kKeywords[k].keyword;
}

TEST(Disassembler, FloatsReadBackExactly) {
    // The values include both zeros, the largest float, a subnormal (1e-40) and fractions without
    // an exact decimal form. Comparing bytes rather than numbers keeps -0.0 apart from 0.0.
    for (float f : {0.0f, -0.0f, 1.5f, 0.1f, 1.0f / 3.0f, 3.4028235e38f, 1e-40f, 16777216.0f, -2.25f, 123456.789f}) {
        std::string s = krtc::FormatFloat(f);
        Compiled c = Compile(InAction("_EffectScreenRot(" + s + ");"));
        ASSERT_TRUE(c.ok) << s << "\n" << c.messages;
        EXPECT_EQ(Bytes(P().f(f)), FirstInParams(c.object)) << s;
    }
}

TEST(Disassembler, RejectsMalformedImages) {
    // The offsets below depend on this exact image: header at 0, common list at 16, table at 32,
    // "in" list at 64. There the opcode is at 64, its byte count at 68, the parameter at 72 and
    // the Terminate at 76.
    Bytes good = Object(Terminate(), {{"A", Concat({Ins(13, P().i(1)), Terminate()}), Terminate(), Terminate()}});
    std::string text, error;
    ASSERT_TRUE(krtc::Disassemble(good, text, error)) << error;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"magic", 0, 0x21524B21}, {"version", 4, 0x200}, {"table offset", 8, 0x1000}, {"count", 12, 1000},
        {"in offset", 32 + 8, 0x7FFFFFF0}, {"opcode", 64, 99}, {"byte count", 68, 8}, {"terminate", 76, 13},
    };
    // Each row damages one 32-bit word in a fresh copy, so a rejection can only come from that
    // word.
    for (const Case& c : cases) {
        Bytes bad = good;
        kro::WriteU32(&bad[c.at], c.value);
        EXPECT_FALSE(krtc::Disassemble(bad, text, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Cuts at each multiple of 4 that is more than 8 bytes short of the full size. Beyond that
    // only the padding after the last Terminate would be lost, which need not be an error.
    for (size_t cut = 0; cut + 8 < good.size(); cut += 4) {  // the last padding may go
        Bytes shortImage(good.begin(), good.begin() + cut);
        EXPECT_FALSE(krtc::Disassemble(shortImage, text, error)) << "cut at " << cut;
    }
}
