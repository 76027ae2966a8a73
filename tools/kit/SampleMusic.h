// Content kit: the sample music pack ("bgm.bin" in the start folder), 33
// short tracks: a soft chord of one second each, a different root per track.
#pragma once

#include "tools/kit/Kit.h"

namespace kit {

constexpr int kSampleMusicTracks = 33;  // 32: the ending comic's
constexpr uint32_t kSampleMusicRate = 22050;

Bytes MakeSampleMusicPack();

}  // namespace kit
