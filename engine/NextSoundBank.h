// A bank of short sounds from one pack of RIFF WAVE images, played by number
// through a pool of play handles; a sound asked for while it plays goes to one
// of 16 duplicate buffers.
//
// Whether a sound still plays is answered from its length in 60 Hz frames,
// counted by Update (one call = one frame), never from the audio device: game
// logic gets the same answer with any device timing and with no device at
// all. The lengths are read from the WAVE images even when sound is off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/NextSound.h"

class CNextSoundBank {
public:
    static constexpr int kDuplicateCount = 16;

    CNextSoundBank();
    ~CNextSoundBank();
    CNextSoundBank(const CNextSoundBank&) = delete;
    CNextSoundBank& operator=(const CNextSoundBank&) = delete;

    int CreateFromFile(CNextSound* sound, int category, const char* path, int handleCount);
    // The pack is bound in place (see NextBlob.h) and may be freed afterwards:
    // the samples are copied into the mixer's buffers.
    int Create(CNextSound* sound, int category, void* pack, size_t size, int handleCount);

    int Play(int number, bool loop);
    void Stop(int number);
    bool IsPlaying(int number) const;
    // Counts one frame, then returns the handles whose sound has finished to
    // the end of the free list. Returns the number of free handles.
    int Update();
    void Release();

    int GetSoundCount() const { return static_cast<int>(sounds_.size()); }
    int GetHandleCount() const { return static_cast<int>(handles_.size()); }
    int GetActiveCount() const { return activeCount_; }
    int GetFreeCount() const { return freeCount_; }
    int GetLastUpdate() const { return lastUpdate_; }
    // Length of a sound in 60 Hz frames; 0 for a silent or unknown sound.
    uint32_t GetLength(int number) const;
    // The device buffer of a sound (tests).
    const CNextSoundBuffer* GetBuffer(int number) const;

private:
    struct Handle {
        int next = -1;
        int slot = -1;          // sound number, or sound count + duplicate index
        uint32_t generation = 0;
    };
    // The frame-counted play state of one buffer slot: a sound plays until
    // the bank's frame count reaches its end.
    struct Voice {
        uint64_t endFrame = 0;
        bool looping = false;
        uint32_t generation = 0;
    };
    bool Playing(const Voice& v) const { return v.looping || v.endFrame > frame_; }

    void StartVoice(int slot, int number, bool loop);
    bool HandlePlays(const Handle& h) const;

    CNextSound* sound_ = nullptr;
    std::vector<std::unique_ptr<CNextSoundBuffer>> sounds_;
    std::vector<uint32_t> lengths_;
    std::unique_ptr<CNextSoundBuffer> duplicates_[kDuplicateCount];
    int nextDuplicate_ = 0;
    std::vector<Handle> handles_;
    std::vector<Voice> voices_;
    int activeHead_ = -1;
    int freeHead_ = -1;
    int freeTail_ = -1;
    int lastUpdate_ = 0;
    int activeCount_ = 0;
    int freeCount_ = 0;
    uint64_t frame_ = 0;  // Update calls since Create
};
