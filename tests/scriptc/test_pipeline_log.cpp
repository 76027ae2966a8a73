// Message routing of KRTConvert: fallbacks before any callback, then the
// installed callback stays in force. The callback is process-wide state that
// no call takes back, so the case runs in a fresh process of its own (a
// death test's re-run of this program), whatever ran before it here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "scriptc/KRTConvert.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/TestSupport.h"

namespace {
std::string g_log;
void Log(const char* text) { g_log += text; }
}  // namespace

void FallbacksThenStickyCallback() {
    kdtest::TempDir dir("krtlog");
    const std::string src = dir.Write("inc.krt", "#include \"nothere.krh\"\n");
    const std::string obj = dir.File("inc.kro");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, KRTConvert(src.c_str(), obj.c_str(), nullptr));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, out.find("nothere.krh")) << "preprocessor diagnostics on stdout\n" << out;
    EXPECT_NE(std::string::npos, err.find("PreProcess error. [ ")) << "compiler messages on stderr\n" << err;
    EXPECT_EQ(std::string::npos, err.find("nothere.krh")) << err;

    EXPECT_EQ(-1, KRTConvert(src.c_str(), obj.c_str(), Log));
    EXPECT_NE(std::string::npos, g_log.find("nothere.krh")) << g_log;
    EXPECT_NE(std::string::npos, g_log.find("PreProcess error. [ ")) << g_log;

    g_log.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, KRTConvert(src.c_str(), obj.c_str(), nullptr));
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", out);
    EXPECT_EQ("", err);
    EXPECT_NE(std::string::npos, g_log.find("PreProcess error. [ ")) << "the earlier callback still receives\n" << g_log;
}

TEST(PipelineLog, FallbacksThenStickyCallback) {
    kdtest::ExpectInOwnProcess(FallbacksThenStickyCallback);
}
