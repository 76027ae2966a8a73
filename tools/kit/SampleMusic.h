// Content kit: the sample music pack ("bgm.bin" in the start folder), 32
// short tracks: a soft chord of one second each, a different root per track.
#pragma once

#include "tools/kit/Kit.h"

namespace kit {

constexpr int kSampleMusicTracks = 32;
constexpr uint32_t kSampleMusicRate = 22050;

Bytes MakeSampleMusicPack();

}  // namespace kit
