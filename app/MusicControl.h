// Background music: the game-side control of the one music stream (loading
// the pack once, starting tracks, frame-counted fades, pause on focus loss).
// Main thread only; the stream's worker applies every change.
#pragma once

#include <cstdint>

class CNextSound;
class CNextOggStream;

int LoadBGMList(CNextSound* sound, const char* path);
int CloseBGM();
int PlayBGM(int track, bool loop);
int StopBGM();
int FadeBGMVolume(float target, uint32_t frames);
void UpdateBGMFade();
int PauseBGM();
int ResumeBGM();
bool IsBGMPaused();
bool IsBGMFadeDone();
bool IsBGMReady();
bool IsBGMStopping();
int GetCurrentBGM();
int GetBGMTrackCount();
// The track's name from the message tables; null while they do not exist.
const char* GetBGMName(int track);
// The track's file name in the music list ("bgm01.ogg" for track 0, as the
// pack numbers its entries from 1); null for a track outside the list's 32.
const char* GetBGMFileName(int track);
void SetBGMVolumeFromOptions(float volume);
void SetBGMPan(float pan);

// The stream itself (tests and diagnostics).
CNextOggStream& GetBGMStream();
