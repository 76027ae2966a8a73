/*
 * Drives one music stream by frame-counted volume steps. StopBGM and FadeBGMVolume only set the
 * target, step and frame count in the shared MusicControl record; each UpdateBGMFade call then
 * moves the volume by one step and stops the stream when a stop's fade ends. Play, stop, pause and
 * resume answer -1 until LoadBGMList has succeeded.
 */
#include "app/MusicControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text/MessageData.h"
#include "engine/NextOggStream.h"
#include "engine/NextSound.h"

namespace {

constexpr float kSameTarget = 0.001f;
constexpr uint32_t kStopFadeFrames = 10;
constexpr float kStopFadeStep = 0.1f;
constexpr int kBGMCategory = 0;
constexpr int kFirstNameMessage = 325;
constexpr int kNamedTracks = 32;

struct MusicControl {
    bool listLoaded = false;
    CNextOggStream stream;
    uint32_t fadeFrames = 0;
    float fadeStep = 0.0f;
    float target = 0.0f;
    bool stopping = false;
    int current = -1;
    float pausedVolume = -1.0f;
    CNextSound* sound = nullptr;
};

MusicControl& Music() {
    static MusicControl music;
    return music;
}

// The stream volume with the master (base) volume left as it is.
void SetStreamVolume(float v) { Music().stream.SetVolume(v, -1.0f); }

}  // namespace

CNextOggStream& GetBGMStream() { return Music().stream; }

// A repeated call answers 0 and keeps the open pack; listLoaded is set last, so after a failed
// open the load can be tried again.
int LoadBGMList(CNextSound* sound, const char* path) {
    MusicControl& m = Music();
    if (m.listLoaded) return 0;
    if (!path) return -1;
    if (m.stream.Open(sound, path, kBGMCategory) != 0) return -2;
    m.stream.Start();
    m.sound = sound;
    m.fadeFrames = 0;
    m.fadeStep = 0.0f;
    m.target = 0.0f;
    m.stopping = false;
    m.current = -1;
    m.listLoaded = true;
    return 0;
}

int CloseBGM() {
    MusicControl& m = Music();
    m.stream.Close();
    m.listLoaded = false;
    return 0;
}

int PlayBGM(int track, bool loop) {
    MusicControl& m = Music();
    if (!m.listLoaded) return -1;
    SetStreamVolume(1.0f);
    m.target = 1.0f;
    // Clearing stopping and fadeFrames ends a stop that is still fading, which would otherwise
    // halt the new track when it ran out.
    m.stopping = false;
    m.fadeFrames = 0;
    m.stream.PlayTrack(track, loop);
    m.current = track;
    return 0;
}

int StopBGM() {
    MusicControl& m = Music();
    if (!m.listLoaded) return -1;
    if (!(m.target > -kSameTarget && m.target < kSameTarget)) {
        m.fadeFrames = kStopFadeFrames;
        m.fadeStep = m.stream.GetVolume() >= 0.0f ? -kStopFadeStep : kStopFadeStep;
        m.target = 0.0f;
    }
    m.stopping = true;
    m.current = -1;
    return 0;
}

int FadeBGMVolume(float target, uint32_t frames) {
    MusicControl& m = Music();
    target = std::clamp(target, 0.0f, 1.0f);
    // A repeated request for the same target leaves the running fade's count alone.
    if (std::abs(target - m.target) <= kSameTarget) return 0;
    // The step is sized for the full range, so a shorter way ends early: from 1 to 0.5 with 10
    // frames takes about 5 updates.
    m.fadeStep = frames ? 1.0f / static_cast<float>(frames) : 0.0f;
    if (!(target > m.stream.GetVolume())) m.fadeStep = -m.fadeStep;
    m.fadeFrames = frames;
    m.target = target;
    return 0;
}

void UpdateBGMFade() {
    MusicControl& m = Music();
    if (m.fadeFrames == 0) return;
    float v = std::clamp(m.stream.GetVolume() + m.fadeStep, 0.0f, 1.0f);
    --m.fadeFrames;
    if (m.fadeStep > 0.0f) {
        if (v > m.target || m.fadeFrames == 0) {
            v = m.target;
            m.fadeFrames = 0;
        }
    } else if (m.target >= v || m.fadeFrames == 0) {
        v = m.target;
        m.fadeFrames = 0;
        // A plain fade to 0 leaves the stream playing silently; only a stop halts it.
        if (m.stopping) {
            m.stream.Stop();
            m.stopping = false;
        }
    }
    SetStreamVolume(v);
}

int PauseBGM() {
    MusicControl& m = Music();
    if (!m.listLoaded) return -1;
    // Pausing silences the stream without stopping it; the kept volume doubles as the paused mark,
    // with -1 for not paused.
    m.pausedVolume = m.stream.GetVolume();
    SetStreamVolume(0.0f);
    return 0;
}

int ResumeBGM() {
    MusicControl& m = Music();
    if (!m.listLoaded) return -1;
    if (m.pausedVolume >= 0.0f) {
        SetStreamVolume(m.pausedVolume);
        m.pausedVolume = -1.0f;
    }
    return 0;
}

bool IsBGMPaused() { return Music().pausedVolume >= -0.00001f; }
bool IsBGMFadeDone() { return Music().fadeFrames == 0; }
bool IsBGMReady() { return Music().stream.IsReady(); }
bool IsBGMStopping() { return Music().stopping; }
int GetCurrentBGM() { return IsBGMReady() ? Music().current : -1; }
int GetBGMTrackCount() { return Music().stream.GetTrackCount(); }

const char* GetBGMName(int track) {
    // The 8-bit message kFirstNameMessage + track of the current language;
    // null for a track outside the pack's 32 and while no table is loaded.
    if (track < 0 || track >= kNamedTracks) return nullptr;
    return GetAsciiMessage(kFirstNameMessage + track);
}

const char* GetBGMFileName(int track) {
    static char names[kNamedTracks][12];
    if (track < 0 || track >= kNamedTracks) return nullptr;
    char* name = names[track];
    // Filled at the first request and kept, so the pointer stays valid; track 31 gives
    // "bgm32.ogg", which fits the 12 bytes.
    if (name[0] == '\0') std::snprintf(name, sizeof names[0], "bgm%02d.ogg", track + 1);
    return name;
}

void SetBGMVolumeFromOptions(float volume) {
    MusicControl& m = Music();
    if (!m.stream.IsOpen()) return;
    if (m.sound) m.sound->SetVolume(volume, kBGMCategory);
    // The master volume is read back from the sound object, or 0 without one; the stream's own
    // volume returns to 1.
    m.stream.SetVolume(1.0f, m.sound ? m.sound->GetVolume(kBGMCategory) : 0.0f);
}

void SetBGMPan(float pan) { Music().stream.SetPan(pan); }
