// Music streams: one Ogg Vorbis track at a time from a music pack, decoded on
// a worker thread into a two-block sound stream, looped between built-in loop
// points, steered from the main thread through events.
//
// Music pack: u32 (unused), u32 track count N, N x {u32 offset, u32 size} in
// the file; each track a complete Ogg Vorbis stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/NextSound.h"
#include "engine/NextThread.h"
#include "platform/os.h"

class CNextOggStream : public CNextThread {
public:
    static constexpr int kBuiltInLoopTracks = 33;
    static constexpr uint32_t kLoopPointRate = 48000;
    static constexpr uint32_t kBlockCount = 2;

    struct LoopPoints {
        uint32_t start;
        uint32_t end;  // 0: the track does not loop by the table
    };
    // Loop points of tracks 0 to 32 in samples at 48000 Hz; {0, 0} otherwise.
    static LoopPoints BuiltInLoop(int track);

    CNextOggStream();
    ~CNextOggStream() override;

    // 0; -1 when the pack cannot be opened or its table does not fit the file;
    // -2 when the table cannot be allocated.
    int Open(CNextSound* sound, const char* packPath, int category);
    // 0, or -1 for a track out of range.
    int PlayTrack(int track, bool loop);
    void Stop();
    // Only while playing; a base volume below 0 keeps the current one.
    void SetVolume(float volume, float baseVolume);
    float GetVolume() const;
    void SetPan(float pan);
    bool IsPlaying() const { return playing_.load(std::memory_order_acquire); }
    // A stream buffer exists for the current track.
    bool IsReady() const { return ready_.load(std::memory_order_acquire); }
    void Close();

    bool IsOpen() const { return open_; }
    int GetTrackCount() const { return static_cast<int>(tracks_.size()); }
    // Block notifications the worker has dealt with (tests pace an offline
    // device by it).
    uint64_t NotificationsHandled() const { return handled_.load(std::memory_order_acquire); }
    // Play, stop, volume and pan requests the worker has dealt with.
    uint64_t CommandsHandled() const { return commands_.load(std::memory_order_acquire); }
    // The worker has passed the last volume asked for to the mix.
    bool VolumeApplied() const;

protected:
    int Run() override;

private:
    struct Range {
        uint64_t offset;
        uint64_t size;
    };
    struct Pending {
        uint64_t start = 0;
        uint64_t end = 0;
        uint64_t loopStart = 0;
        uint64_t loopEnd = 0;
        bool loop = false;
    };
    struct Decoder;

    int StartTrack();
    void FillBlock();
    void FillFromDecoder();
    void Silence();
    void CloseDecoder();

    // Main thread only (set in Open, while no worker runs).
    CNextSound* sound_ = nullptr;
    std::string path_;
    std::vector<Range> tracks_;
    int category_ = 0;
    bool open_ = false;

    plat::AutoResetEvent playEvent_, stopEvent_, quitEvent_, volumeEvent_, panEvent_;

    // Written by the main thread, read by the worker.
    mutable std::mutex mutex_;
    Pending pending_;
    float volumeFactor_ = 1.0f;
    float baseVolume_ = 1.0f;
    uint64_t volumeAsked_ = 0, volumeApplied_ = 0;
    float pan_ = 0.0f;
    std::atomic<bool> playing_{false};
    std::atomic<bool> ready_{false};
    std::atomic<uint64_t> handled_{0};
    std::atomic<uint64_t> commands_{0};

    // Worker only.
    std::unique_ptr<Decoder> decoder_;
    CNextSoundStream stream_;
    Pending current_;
    int fillState_ = 3;
    uint32_t blockSize_ = 0;
    uint32_t frameBytes_ = 4;
    std::vector<uint8_t> pcm_;
};
