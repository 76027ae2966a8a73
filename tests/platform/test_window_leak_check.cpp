// A program that opens a window has its leaks checked as the window opens,
// before the GL driver starts its threads, and not again at exit. The cases
// run this test program again as a child, so its exit is the one observed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Process.h"
#include "platform/gfx.h"

#if defined(__SANITIZE_ADDRESS__)
#define KD_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_TEST_LEAK_CHECK 1
#endif
#endif

namespace {

constexpr const char* kChildVariable = "KD_TEST_LEAK_CHILD";

// Several blocks, so a stale copy of one pointer left on the stack cannot
// hide them all.
__attribute__((noinline)) void LeakBlocks() {
    for (int i = 0; i < 16; ++i) {
        void* volatile block = std::malloc(96 + i * 8);
        block = nullptr;
        (void)block;
    }
}

std::unique_ptr<gfx::Device> g_device;
std::unique_ptr<gfx::Window> g_window;

void OpenWindowAndDevice() {
    gfx::WindowDesc d;
    d.clientWidth = 64;
    d.clientHeight = 64;
    d.title = "leak check";
    g_window = gfx::CreateWindow(d);
    std::printf("window open\n");
    if (g_window) g_device = gfx::CreateGlDevice(g_window.get());
    std::printf("device %s\n", g_device ? "open" : "missing");
    std::fflush(stdout);
}

// The child's halves, run only under the variable.
TEST(LeakCheckChild, LeaksBeforeTheWindow) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by WindowLeakCheck";
    LeakBlocks();
    OpenWindowAndDevice();
}

TEST(LeakCheckChild, LeaksAfterTheWindow) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by WindowLeakCheck";
    OpenWindowAndDevice();
    ASSERT_TRUE(g_device) << "no GL device under the headless driver";
    LeakBlocks();
}

struct ChildResult {
    int status = -1;
    std::string output;
};

ChildResult RunChild(const char* test) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    plat::ProcessOptions options;
    options.environment = {{kChildVariable, "1"}};
    const plat::ProcessResult p =
        plat::RunProcess(self, {self, std::string("--gtest_filter=LeakCheckChild.") + test}, options);
    return {p.started && !p.signal ? p.exitStatus : -1, p.out + p.err};
}

TEST(WindowLeakCheck, LeaksBeforeTheWindowFailAsItOpens) {
#if !KD_TEST_LEAK_CHECK
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
    const ChildResult r = RunChild("LeaksBeforeTheWindow");
    EXPECT_NE(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("LeakSanitizer: detected memory leaks")) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("window open")) << "the check runs before the window:\n" << r.output;
}

TEST(WindowLeakCheck, NoCheckAtExitOnceTheDriverRan) {
#if !KD_TEST_LEAK_CHECK
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
    const ChildResult r = RunChild("LeaksAfterTheWindow");
    EXPECT_EQ(0, r.status) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("device open")) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("LeakSanitizer")) << r.output;
}

}  // namespace
