// Content kit of the battle: the fight camera's motions ("camera.bin"), the
// button icons ("button.dds") and the common sound bank ("secmn.bin"), each
// made from fixed numbers so the same bytes come out on every build.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

constexpr uint32_t kButtonIconsWidth = 512;
constexpr uint32_t kButtonIconsHeight = 192;
constexpr int kCommonSounds = 150;

// A NextBlob of two "CAM " motions: 0 a slow push-in on the stage centre,
// 1 a sideways pan; each 60 frames.
Bytes CameraBin();
// One "CAM " motion of length frames whose eye moves from distance d0 to d1
// in front of target (x, y, z).
Bytes CameraMotion(const char* name, uint32_t length, float x, float y, float z, float d0, float d1);

// 64 x 64 cells, eight a row; each cell framed and numbered with its icon
// number in a small pixel font.
std::vector<uint32_t> ButtonIconPixels();
Bytes ButtonIconsDds();

// The common sounds, mono 16-bit at 11025 Hz, each made for what plays it:
// menu sounds 0..9 (1 back: a falling pair, 3 confirm: a rising pair, 9 a
// chime, the rest single blips), the swing (10), hits (29 the landed one; 26,
// 27, 28 light, medium, heavy), the guard's clank (25, 36, 64), steps, jumps
// and landings, the announcer's words and the character calls.
// The pitch of menu sound n's first note.
uint32_t CommonSoundPitch(int n);
Bytes CommonSoundBank();

// The speed-line background "gyunbg.nxb": one 12 x 9 quad facing -z with a
// material of three textures: a dark vignette base, white streaks that run
// along u and a blue-to-white gradation.
Bytes SpeedLineBackgroundModel();

}  // namespace kit
