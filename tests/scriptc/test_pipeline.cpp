// KRTConvert end to end: side files, the up-to-date check, results -1 to -4,
// paths and the preprocessor in its child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "KrtTestUtil.h"
#include "scriptc/KRTConvert.h"
#include "scriptc/KrtPipeline.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace krttest;

namespace {

// After Convert returns, this holds the messages of that one call, since Convert empties it first.
// A direct KRTConvert call with Log appends to what is already there.
std::string g_log;
void Log(const char* text) { g_log += text; }

int Convert(const std::string& src, const std::string& obj) {
    g_log.clear();
    return KRTConvert(src.c_str(), obj.c_str(), Log);
}

// A file that cannot be opened gives an empty vector, so a comparison with expected bytes fails
// instead of throwing.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// MOTION is defined only in moves.krh, so a compile succeeds only if the preprocessor finds that
// include beside the source. With kInclude, MOTION(3) expands to _Motion(3, 0, 0, 1).
const char* kSource =
    "#include \"moves.krh\"\n"
    "Action \"Stand0\" {\n"
    "  in { MOTION(3); }\n"
    "}\n";
const char* kInclude = "#define MOTION(n) _Motion(n, 0, 0, 1)\n";

// The whole object that kSource must give: a bare common list, then one action whose "in" list
// holds opcode 8 with the parameters motion, 0, 0, 1. The other two lists of the action hold just
// their Terminate. Only the first parameter varies, so it shows which version of the include was
// compiled.
Bytes Expected(int motion) {
    return Object(Terminate(), {{"Stand0", Concat({Ins(8, P().i(motion).i(0).i(0).i(1)), Terminate()}),
                                 Terminate(), Terminate()}});
}

// Shifts the time relative to the file's own time, not the clock, so the change shows even when
// two writes fall within one tick of the file system.
void Touch(const std::string& path, int seconds) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

}  // namespace

// The suffix replaces everything from the first dot of the path, even when that dot is in a folder
// name: "chars.new/a.krt" is cut after "chars" and loses its file name. Without a dot the suffix
// is simply appended. Tests that look for a_pre.krt or a.tms therefore need a temporary folder
// whose path has no dot.
TEST(Pipeline, SideNames) {
    EXPECT_EQ("C:/work/chars_pre.krt", krt::SidePath("C:/work/chars.new/a.krt", "_pre.krt"));
    EXPECT_EQ("C:/work/chars.tms", krt::SidePath("C:/work/chars.new/a.krt", ".tms"));
    EXPECT_EQ("dir/noext_pre.krt", krt::SidePath("dir/noext", "_pre.krt"));
    EXPECT_EQ("dir/noext.tms", krt::SidePath("dir/noext", ".tms"));
    EXPECT_EQ("/x/a.tms", krt::SidePath("/x/a.krt", ".tms"));
}

TEST(Pipeline, CompilesAndWritesSideFiles) {
    kdtest::TempDir dir("krtpipe");
    const std::string src = dir.Write("a.krt", kSource);
    dir.Write("moves.krh", kInclude);
    const std::string obj = dir.File("a.kro");
    ASSERT_EQ(0, Convert(src, obj)) << g_log;
    EXPECT_TRUE(Has(g_log, "PreProcess start [ " + src + " ] >> [ " + dir.File("a_pre.krt") + " ]\n")) << g_log;
    EXPECT_EQ(Expected(3), ReadBytes(obj));
    EXPECT_TRUE(fs::exists(dir.File("a_pre.krt"))) << "the preprocessed file stays";

    Bytes stamp = ReadBytes(dir.File("a.tms"));
    // The stamp has a fixed size: build text in bytes 0 to 18, a zero at 19, and the 8-byte source
    // time at 256, which gives 256 + 8 = 264.
    ASSERT_EQ(264u, stamp.size());
    std::string text(stamp.begin(), stamp.begin() + 19);
    // The text is a date of 11 characters followed directly by a time of 8, hence 19 with no
    // separator. A day below 10 is padded with a space, as in "Jan  1 2000".
    EXPECT_TRUE(std::regex_match(text, std::regex("[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
        << text;
    EXPECT_EQ(krt::BuildStamp(), text);
    EXPECT_EQ(0, stamp[19]);
    uint64_t ft = 0;
    ASSERT_TRUE(krt::GetSourceWriteTime(src, ft));
    uint64_t stored = 0;
    // Reads the little-endian value from its top byte, 263, down to 256, so the result does not
    // depend on the byte order of the host.
    for (int i = 7; i >= 0; --i) stored = stored << 8 | stamp[256 + i];
    EXPECT_EQ(ft, stored) << "source write time, low word then high word";
    // 100-ns units since 1601: a time in this century.
    EXPECT_GT(stored, 125911584000000000ull);
}

TEST(Pipeline, SecondCallSkipsAndLeavesTheObject) {
    kdtest::TempDir dir("krtpipe");
    const std::string src = dir.Write("a.krt", kSource);
    dir.Write("moves.krh", kInclude);
    const std::string obj = dir.File("a.kro");
    ASSERT_EQ(0, Convert(src, obj)) << g_log;
    // The marker shows whether the object was rewritten. It must survive here, which also means
    // that the skip does not depend on the object's contents or its new write time.
    dir.Write("a.kro", "marker");
    ASSERT_EQ(0, Convert(src, obj)) << g_log;
    EXPECT_EQ("Script compile skip. [ " + src + " ]\n", g_log);
    EXPECT_EQ(Bytes({'m', 'a', 'r', 'k', 'e', 'r'}), ReadBytes(obj));
}

TEST(Pipeline, ChangesThatRecompile) {
    // Each row makes one change after a good compile. The motion field is the first parameter
    // expected in the rewritten object, so 4 instead of 3 proves that the edited include was
    // really read.
    struct Case {
        const char* what;
        std::function<void(kdtest::TempDir&)> change;
        int motion;
    } cases[] = {
        {"touched source", [](kdtest::TempDir& d) { Touch(d.File("a.krt"), 5); }, 3},
        {"deleted object", [](kdtest::TempDir& d) { fs::remove(d.File("a.kro")); }, 3},
        {"deleted stamp", [](kdtest::TempDir& d) { fs::remove(d.File("a.tms")); }, 3},
        {"short stamp", [](kdtest::TempDir& d) { fs::resize_file(d.File("a.tms"), 200); }, 3},
        {"stamp of another build",
         [](kdtest::TempDir& d) {
             // Opening for both input and output keeps the rest of the file, so only the 19
             // characters of build text differ. The size and the stored source time still match,
             // and the build text alone must force the recompile.
             std::fstream f(d.File("a.tms"), std::ios::in | std::ios::out | std::ios::binary);
             f.write("Jan  1 200000:00:00", 19);
         },
         3},
        {"edited include",
         [](kdtest::TempDir& d) {
             // The argument becomes 3 + 1, which the compiler has to fold to 4. The source itself
             // is untouched, so its write time alone cannot reveal this change.
             d.Write("moves.krh", "#define MOTION(n) _Motion(n + 1, 0, 0, 1)\n");
             Touch(d.File("moves.krh"), 5);
         },
         4},
    };
    for (const Case& c : cases) {
        kdtest::TempDir dir("krtpipe");
        const std::string src = dir.Write("a.krt", kSource);
        dir.Write("moves.krh", kInclude);
        const std::string obj = dir.File("a.kro");
        ASSERT_EQ(0, Convert(src, obj)) << g_log;
        // Replaces the good object, so that the later comparison can pass only if the second call
        // wrote it anew.
        dir.Write("a.kro", "marker");
        if (std::string(c.what) == "deleted object") fs::remove(obj);
        else c.change(dir);
        ASSERT_EQ(0, Convert(src, obj)) << c.what << "\n" << g_log;
        EXPECT_FALSE(Has(g_log, "skip")) << c.what << "\n" << g_log;
        EXPECT_EQ(Expected(c.motion), ReadBytes(obj)) << c.what;
        // The third call must skip although some rows moved a file five seconds ahead, which can
        // leave it newer than the object. A rule that merely compared those two times would
        // recompile again.
        ASSERT_EQ(0, Convert(src, obj)) << c.what;
        EXPECT_TRUE(Has(g_log, "Script compile skip.")) << c.what << ": up to date again\n" << g_log;
    }
}

TEST(Pipeline, TwoSourcesInADottedFolderShareSideFilesButNotTheSkip) {
    kdtest::TempDir dir("krtpipe");
    const std::string a = dir.Write("chars.new/a.krt", "Action \"A\" {\n}\n");
    const std::string b = dir.Write("chars.new/b.krt", "Action \"B\" {\n}\n");
    // With equal write times and one shared chars.tms, the source time cannot tell a.krt from
    // b.krt. The up-to-date check must also notice which source the stamp was written for.
    fs::last_write_time(b, fs::last_write_time(a));  // one checkout, one time
    ASSERT_EQ(0, Convert(a, dir.File("a.kro"))) << g_log;
    EXPECT_TRUE(fs::exists(dir.File("chars.tms")));
    EXPECT_TRUE(fs::exists(dir.File("chars_pre.krt")));
    ASSERT_EQ(0, Convert(b, dir.File("b.kro"))) << g_log;
    EXPECT_FALSE(Has(g_log, "skip")) << g_log;
    dir.Write("a.kro", "marker");
    ASSERT_EQ(0, Convert(a, dir.File("a.kro"))) << g_log;
    EXPECT_FALSE(Has(g_log, "skip")) << "the stamp now covers b.krt\n" << g_log;
    EXPECT_EQ(Object(Terminate(), {{"A", Terminate(), Terminate(), Terminate()}}), ReadBytes(dir.File("a.kro")));
}

TEST(Pipeline, AnotherObjectPathRecompiles) {
    kdtest::TempDir dir("krtpipe");
    const std::string src = dir.Write("a.krt", kSource);
    dir.Write("moves.krh", kInclude);
    ASSERT_EQ(0, Convert(src, dir.File("a.kro"))) << g_log;
    // The target already exists and the stamp matches the source, so the only thing left to
    // prevent a skip is that the stamp was made for a.kro.
    dir.Write("b.kro", "marker");
    ASSERT_EQ(0, Convert(src, dir.File("b.kro"))) << g_log;
    EXPECT_FALSE(Has(g_log, "skip")) << g_log;
    EXPECT_EQ(Expected(3), ReadBytes(dir.File("b.kro")));
}

TEST(Pipeline, FailureResults) {
    kdtest::TempDir dir("krtpipe");
    // The rows create their source files while the array is being built, before the first Convert.
    // The messages are fragments that must all occur in the log, in no checked order.
    struct Case {
        const char* what;
        std::string source;
        std::string object;
        int result;
        std::vector<std::string> messages;
    } cases[] = {
        {"missing source", dir.File("none.krt"), dir.File("none.kro"), -1,
         {"GetLastAccessTime : file open error.\n", "pre process result : [ ", "PreProcess error. [ "}},
        {"missing include", dir.Write("inc.krt", "#include \"nothere.krh\"\n"), dir.File("inc.kro"), -1,
         {"nothere.krh", "PreProcess error. [ "}},
        {"#error", dir.Write("err.krt", "#error stop here\n"), dir.File("err.kro"), -1, {"stop here", "PreProcess error."}},
        {"bad #if", dir.Write("if.krt", "#if\n#endif\n"), dir.File("if.kro"), -1, {"PreProcess error."}},
        {"syntax error", dir.Write("syn.krt", "// comment\nAction \"A\" {\nWaitMotion();\n}\n"), dir.File("syn.kro"),
         -3, {"parse error in [ 3 ] unknown code [ WaitMotion ]\n", "Parse error [ " + dir.File("syn_pre.krt") + " ]\n"}},
        {"illegal character", dir.Write("ill.krt", "Action \"A\" { $ }\n"), dir.File("ill.kro"), -3,
         {"illegal character in 1 [ $ ]\n", "Parse error [ "}},
        {"object folder missing", dir.Write("ok1.krt", "Action \"A\" {\n}\n"), dir.File("no/such/ok1.kro"), -4,
         {"File open error\n"}},
        {"object is a folder", dir.Write("ok2.krt", "Action \"A\" {\n}\n"), dir.Path(), -4, {"File write error\n"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, Convert(c.source, c.object)) << c.what << "\n" << g_log;
        for (const std::string& m : c.messages) EXPECT_TRUE(Has(g_log, m)) << c.what << ": " << m << "\n" << g_log;
        // Results other than -4 must leave no object behind. The -4 rows are exempt because one of
        // them names the temporary folder itself, which exists.
        if (c.result != -4) {
            EXPECT_FALSE(fs::exists(c.object)) << c.what;
        }
    }
    for (const auto& e : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp")) << "left over " << e.path();
}

TEST(Pipeline, SyntaxErrorKeepsTheOlderObjectAndStamp) {
    kdtest::TempDir dir("krtpipe");
    const std::string src = dir.Write("a.krt", "Action \"A\" {\n}\n");
    const std::string obj = dir.File("a.kro");
    ASSERT_EQ(0, Convert(src, obj));
    Bytes before = ReadBytes(obj), stamp = ReadBytes(dir.File("a.tms"));
    dir.Write("a.krt", "Action \"A\" {\nWaitMotion();\n}\n");
    // Moves the source time past the stamped one, so the call has to compile and cannot return 0
    // by skipping.
    Touch(src, 5);
    EXPECT_EQ(-3, Convert(src, obj));
    EXPECT_EQ(before, ReadBytes(obj));
    // The stamp must keep the old source time. If the failed run updated it, the next call could
    // skip and hide the syntax error behind the older object.
    EXPECT_EQ(stamp, ReadBytes(dir.File("a.tms")));
}

TEST(Pipeline, RelativePathsAndTheCallersDirectory) {
    kdtest::TempDir dir("krtpipe");
    dir.Write("sub/a.krt", kSource);
    dir.Write("sub/moves.krh", kInclude);
    // The current directory belongs to the whole process, so all results are collected first and
    // the checks run only after it is restored. The two samples cover a successful call and one
    // that fails in preprocessing.
    const fs::path saved = fs::current_path();
    fs::current_path(dir.Path());
    int r = Convert("sub/a.krt", "out.kro");
    fs::path during = fs::current_path();
    int missing = Convert("sub/none.krt", "none.kro");
    fs::path after = fs::current_path();
    int again = Convert("sub/a.krt", "out.kro");
    fs::current_path(saved);
    EXPECT_EQ(0, r) << g_log;
    EXPECT_EQ(-1, missing);
    EXPECT_EQ(0, again);
    EXPECT_TRUE(Has(g_log, "Script compile skip. [ sub/a.krt ]")) << g_log;
    EXPECT_EQ(fs::path(dir.Path()), during);
    EXPECT_EQ(fs::path(dir.Path()), after);
    EXPECT_EQ(Expected(3), ReadBytes(dir.File("out.kro")));
    EXPECT_TRUE(fs::exists(dir.File("sub/a_pre.krt")));
    EXPECT_TRUE(fs::exists(dir.File("sub/a.tms")));
}

// A preprocessor working byte by byte would take the backslash at the end of the first line for a
// line continuation and draw the Action line into the comment. The expected object holds opcode 13
// with parameter 1, so both the action and its WaitCount must survive.
TEST(Pipeline, ShiftJisCommentsDoNotSwallowCode) {
    kdtest::TempDir dir("krtpipe");
    // 0x95 0x5C is one double-byte character whose second byte is a backslash.
    const std::string src = dir.Write("sj.krt",
                                      "// \x95\x5C\n"
                                      "Action \"A\" {\n"
                                      "  in { WaitCount(1); } /* \x95\x5C */\n"
                                      "}\n");
    ASSERT_EQ(0, Convert(src, dir.File("sj.kro"))) << g_log;
    EXPECT_EQ(Object(Terminate(), {{"A", Concat({Ins(13, P().i(1)), Terminate()}), Terminate(), Terminate()}}),
              ReadBytes(dir.File("sj.kro")));
    EXPECT_FALSE(Has(g_log, "Unknown encoding")) << g_log;
}

TEST(Pipeline, EmptySourceGivesEmptyObject) {
    kdtest::TempDir dir("krtpipe");
    const std::string src = dir.Write("e.krt", "// nothing but a comment\n\n#define X 1\n");
    ASSERT_EQ(0, Convert(src, dir.File("e.kro"))) << g_log;
    // Even without actions the object has its header and the common list with its Terminate.
    EXPECT_EQ(Object(Terminate(), {}), ReadBytes(dir.File("e.kro")));
}

TEST(Pipeline, NullPathsAreRefused) {
    EXPECT_EQ(-1, KRTConvert(nullptr, "x.kro", Log));
    // The test creates no x.krt, so -4 rather than -1 shows that the object path is checked before
    // the source is opened.
    EXPECT_EQ(-4, KRTConvert("x.krt", nullptr, Log));
}

TEST(Pipeline, UnwritableStampIsPassedOver) {
    kdtest::TempDir dir("krtpipe");
    const std::string src = dir.Write("a.krt", "Action \"A\" {\n}\n");
    fs::create_directory(dir.File("a.tms"));  // cannot be opened as a file
    EXPECT_EQ(0, Convert(src, dir.File("a.kro"))) << g_log;
    EXPECT_EQ(Object(Terminate(), {{"A", Terminate(), Terminate(), Terminate()}}), ReadBytes(dir.File("a.kro")));
    EXPECT_EQ(0, Convert(src, dir.File("a.kro")));
    EXPECT_FALSE(Has(g_log, "skip")) << "no stamp, no skip";
}

TEST(Pipeline, ConcurrentCallsTakeTurns) {
    kdtest::TempDir dir("krtpipe");
    std::vector<std::string> sources;
    for (int i = 0; i < 4; ++i)
        sources.push_back(dir.Write("s" + std::to_string(i) + "/a.krt",
                                    "Action \"A\" {\nin {\nWaitCount(" + std::to_string(i) + ");\n}\n}\n"));
    // 99 is not a result of KRTConvert, so a slot that no thread filled would stand out.
    std::vector<int> results(4, 99);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            // Each thread writes only its own slot and the vectors are not resized meanwhile. A
            // null callback leaves one installed earlier in force, so Log may run here, and its
            // unguarded append relies on the calls taking turns.
            results[size_t(i)] = KRTConvert(sources[size_t(i)].c_str(), (sources[size_t(i)] + ".kro").c_str(), nullptr);
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0, results[size_t(i)]) << i;
        EXPECT_EQ(Object(Terminate(), {{"A", Concat({Ins(13, P().i(i)), Terminate()}), Terminate(), Terminate()}}),
                  ReadBytes(sources[size_t(i)] + ".kro"))
            << i;
    }
}

TEST(Pipeline, LongPaths) {
    kdtest::TempDir dir("krtpipe");
    std::string rel;
    // Five folder names of 250 characters plus a slash give 1255 characters, while each name stays
    // under the usual limit of 255.
    for (int i = 0; i < 5; ++i) rel.append(250, char('a' + i)).append("/");
    const std::string src = dir.Write(rel + "s.krt", "Action \"A\" {\nin {\nwww\n}\n}\n");
    ASSERT_GT(src.size(), 1024u);
    EXPECT_EQ(-3, Convert(src, dir.File("s.kro")));
    EXPECT_TRUE(Has(g_log, "parse error in [ 3 ] unknown code [ www ]\n")) << g_log;
    EXPECT_TRUE(Has(g_log, "PreProcess start [ " + src + " ]")) << "whole path";
    dir.Write(rel + "s.krt", "Action \"A\" {\n}\n");
    EXPECT_EQ(0, Convert(src, dir.File(rel + "s.kro"))) << g_log;
    EXPECT_TRUE(fs::exists(dir.File(rel + "s.tms")));
}

TEST(Pipeline, ErrorLinesCountThePreprocessedText) {
    kdtest::TempDir dir("krtpipe");
    const std::string src = dir.Write("l.krt",
                                      "/* a comment\n   over three\n   lines */\n#define W WaitMotion()\n"
                                      "Action \"A\" {\nW;\n}\n");
    EXPECT_EQ(-3, Convert(src, dir.File("l.kro")));
    std::ifstream pre(dir.File("l_pre.krt"));
    std::string line;
    int n = 0, at = 0;
    while (std::getline(pre, line)) {
        ++n;
        if (line.find("WaitMotion") != std::string::npos) at = n;
    }
    ASSERT_GT(at, 0);
    EXPECT_TRUE(Has(g_log, "parse error in [ " + std::to_string(at) + " ] unknown code [ WaitMotion ]\n")) << g_log;
}
