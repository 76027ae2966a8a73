// Small services shared by the screens, stages and effects: the battle's own
// random generator, the fixed camera of the menus, the mixer lines, the
// character call sounds, a 64-bit name key and a text tokeniser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/NextScene.h"

// The battle generator: its own MT19937 state, seeded alike on both peers.
void BattleRandomSeed(uint32_t seed);
uint32_t BattleRandomUInt32();
// While the switch is set, the draws that follow it take the battle
// generator instead of the game's (off until a battle sets it).
void SetBattleRandomSwitch(bool on);
bool IsBattleRandomSwitchOn();
// One draw of the switched generator, the shared draw counter advanced first.
uint32_t CountedSwitchedRandom();

// View 1, the menus' camera: eye (0, 13, -60), target (0, 0, 1), level.
void ResetFixedView();

// Placed in front of and behind a menu's 3D items: the items between draw
// with view 1.
class CFixCameraSceneTop final : public CNextScene {
public:
    CFixCameraSceneTop() : CNextScene(0) {}
    void Draw(CNextGraphic* graphic) override;
};
class CFixCameraSceneEnd final : public CNextScene {
public:
    CFixCameraSceneEnd() : CNextScene(0) {}
    void Draw(CNextGraphic* graphic) override;
};

// The screen point (pixels of the current view, index clamped to 0..2) at the
// depth of the world origin, back in world space.
struct Vec3f {
    float x = 0, y = 0, z = 0;
};
void UnprojectScreenPoint(Vec3f* out, float screenX, float screenY);
// The same through view 1, the menus' camera; the current view is restored
// (2 when it was outside 0..2) and the previous index becomes 1.
void UnprojectOnView(Vec3f* out, float screenX, float screenY);

// The developers' free camera on the current view, steered by one pad: speed
// rises while a bit is held and falls otherwise; pad 0's bit 0x80 turns in
// place of moving.
void MoveDebugCamera(float* speed, int pad);

// The platform mixer's output lines (never the desktop's volume). False for
// a value above 65535.
enum class MixerComponent : uint32_t { Speakers = 4, WaveOut = 0x1008 };
bool SetMixerVolume(uint32_t value, MixerComponent line);
bool SetSpeakerVolume(float fraction);
bool SetWaveOutVolume(float fraction);

// The sound-effect number of a character's call; the first entry's for an
// index outside 0..14.
int32_t GetCharaCallSE(int32_t character);

// Character i of the first eight, as a signed byte, in byte i of the key.
uint64_t MakeKey64(const char* text);

// Skips spaces, then copies up to the delimiter (consumed), the end of the
// text or 255 characters into one static buffer. Null when nothing was
// copied. The buffer is overwritten by the next call.
const char* ReadToken(const char*& cursor, size_t& remaining, char delimiter);
