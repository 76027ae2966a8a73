// The stand-in microphone of test runs (KD_VOICE_CAPTURE): a RIFF WAVE file
// of 16-bit PCM (1 to 8 channels, 1000 to 192000 Hz), mixed to mono and
// resampled to the capture rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::store {

// The samples at the capture rate; empty when the bytes are not such a file.
std::vector<int16_t> DecodeCaptureWave(const uint8_t* bytes, size_t size);
// The same from a file; empty when it cannot be read.
std::vector<int16_t> ReadCaptureWave(const std::string& path);

}  // namespace plat::store
