// Content kit: the sample music pack ("bgm.bin" in the start folder), 33
// tracks made by a small synthesiser: a chord progression on a pad, a bass
// line, a melody walked over the track's scale and a drum pattern, in one of
// a few styles (battle, menu, story, ending, fanfare). Each track is an intro
// followed by a loop body of at least 20 s: the intro ends where the game's
// loop point of the track lies, and the body is periodic so that the jump
// from its end back to the loop point is seamless.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

constexpr int kSampleMusicTracks = 33;  // 32: the ending comic's
constexpr uint32_t kSampleMusicRate = 22050;
constexpr uint16_t kSampleMusicChannels = 1;
constexpr double kSampleMusicMinLoopSeconds = 20.0;

enum class MusicStyle { kBattle, kMenu, kStory, kEnding, kFanfare };

MusicStyle SampleMusicStyle(int track);

// Track `track` as mono PCM at kSampleMusicRate; introFrames (the game's loop
// start at this rate) is the first frame of the loop body. A track that does
// not loop fades in and out.
std::vector<int16_t> SynthesiseSampleTrack(int track, uint32_t introFrames, bool loops,
                                           uint32_t* bodyFrames = nullptr);

Bytes MakeSampleMusicPack();

}  // namespace kit
