// Shared state of one audio device: the mixer and its list of playing buffers.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace plat {

struct AudioCore {
    explicit AudioCore(const PcmFormat& out) : output(out) {}

    // Guards every buffer's play state and the playing list; the mixer holds
    // it for a whole pass, so a buffer is never freed while it is mixed.
    mutable std::mutex mutex;
    PcmFormat output;
    std::vector<AudioBuffer*> playing;
    std::vector<float> scratch;
    std::atomic<uint64_t> notifications{0};

    void MixLocked(int16_t* out, uint32_t frames);
    void AddPlayingLocked(AudioBuffer* buffer);
    void RemovePlayingLocked(AudioBuffer* buffer);
};

// System back end (SDL); defined in SdlDevice.cpp.
bool OpenSystemOutput(int index, const PcmFormat& wanted, AudioCore* core, uint32_t* id,
                      PcmFormat* obtained);
void CloseSystemOutput(uint32_t id);

}  // namespace plat
