/*
 * Holds two volume levels from 0 to 65535, both full at the start, in relaxed atomics that can be
 * set and read without a lock, and multiplies them into one output gain.
 */
#include <atomic>

#include "platform/mixer_lines.h"

namespace plat {
namespace {
constexpr uint32_t kFull = 65535;
std::atomic<uint32_t> g_lines[2] = {kFull, kFull};

std::atomic<uint32_t>& Line(MixerLine line) { return g_lines[line == MixerLine::WaveOut ? 1 : 0]; }
}  // namespace

bool SetMixerLineVolume(MixerLine line, uint32_t value) {
    if (value > kFull) return false;
    Line(line).store(value, std::memory_order_relaxed);
    return true;
}

uint32_t GetMixerLineVolume(MixerLine line) { return Line(line).load(std::memory_order_relaxed); }

float MixerOutputGain() {
    const float s = static_cast<float>(GetMixerLineVolume(MixerLine::Speaker)) / kFull;
    const float w = static_cast<float>(GetMixerLineVolume(MixerLine::WaveOut)) / kFull;
    // Both lines at 32768 give about 0.5 * 0.5 = 0.25; a line at 0 gives 0 whatever the other
    // holds.
    return s * w;
}

void ResetMixerLines() {
    g_lines[0].store(kFull, std::memory_order_relaxed);
    g_lines[1].store(kFull, std::memory_order_relaxed);
}

}  // namespace plat
