// The platform's own output mixer lines: a speaker line and a wave-out line,
// each 0..65535 as a system mixer holds them. They scale this process's
// audio output only; the desktop's volume is never touched.
#pragma once

#include <cstdint>

namespace plat {

enum class MixerLine : int { Speaker = 0, WaveOut = 1 };

// False (and nothing set) for a value above 65535.
bool SetMixerLineVolume(MixerLine line, uint32_t value);
uint32_t GetMixerLineVolume(MixerLine line);
// The product of both lines as a linear gain 0..1, for the mixer's output.
float MixerOutputGain();
// Both lines back at full scale.
void ResetMixerLines();

}  // namespace plat
