// A harness with a planted fault: signed overflow on an input that starts
// with "UB" (its corpus holds one). CI runs it through fuzz/run.sh and
// expects the run to fail.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {
volatile int32_t g_base = std::numeric_limits<int32_t>::max();
volatile int32_t g_sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || std::memcmp(data, "UB", 2) != 0) return 0;
    const int32_t base = g_base;
    g_sink = base + data[2];
    return 0;
}
