// A movie's sound track decoded whole into 16-bit PCM at a given rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace plat {

// Decodes the file's best audio stream, resampled to rate (mono stays mono,
// anything wider becomes stereo). False, with *format untouched, when there
// is no sound track that decodes.
bool DecodeMovieAudio(const std::string& path, uint32_t rate, std::vector<int16_t>* pcm, PcmFormat* format);

}  // namespace plat
