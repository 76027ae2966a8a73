// Sound device, sound buffers and block streams over the platform mixer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

// Conversions to the device's hundredths of a decibel.
namespace NextSoundDb {
// (int)(volume x 100) percent; 0 percent gives silence (-10000).
int32_t FromVolume(float volume);
// 0 gives 0; left of centre the dB of 1 - |pan| (negative), right its negation.
int32_t FromPan(float pan);
// 10^(min(value, 0) / 2000); 0 at -10000 or below.
float ToVolume(int32_t hundredthsDb);
}  // namespace NextSoundDb

class CNextSound {
public:
    static constexpr int kCategoryCount = 3;
    static constexpr int kAllCategories = 3;

    struct DeviceEntry {
        bool hasId = false;
        uint8_t id[16] = {};
        char description[256] = {};
        char module[256] = {};
    };

    CNextSound();
    ~CNextSound();
    CNextSound(const CNextSound&) = delete;
    CNextSound& operator=(const CNextSound&) = delete;

    int EnumerateDevices();
    int GetDeviceCount() const { return static_cast<int>(devices_.size()); }
    const DeviceEntry* GetDevice(int index) const;

    // 0 (also with no output device at all: sound unavailable) or -1.
    int Init(void* window, int deviceIndex, int rate, int bits, int channels);
    // An offline device (mixed only by Render; tests and tools). 0 or -1.
    int InitOffline(int rate, int bits, int channels);

    void SetVolume(float volume, int category);
    float GetVolume(int category) const;
    void SetPan(float pan);
    float GetPan() const { return pan_.load(std::memory_order_relaxed); }
    void SetMute(bool mute) { mute_.store(mute, std::memory_order_relaxed); }
    bool IsMuted() const { return mute_.load(std::memory_order_relaxed); }
    bool IsAvailable() const { return available_; }

    void Release();

    // The mixer device; null while sound is unavailable.
    plat::AudioDevice* Device() const { return device_.get(); }

private:
    int Open(std::unique_ptr<plat::AudioDevice> device);

    void* window_ = nullptr;
    std::vector<DeviceEntry> devices_;
    bool available_ = false;
    std::unique_ptr<plat::AudioDevice> device_;
    // Read by music workers at track start, written by the main thread.
    std::atomic<float> volumes_[kCategoryCount];
    std::atomic<float> pan_{0.0f};
    std::atomic<bool> mute_{false};
};

// A parsed RIFF WAVE image (see NextWave.h).
struct NextWaveInfo;

class CNextSoundBuffer {
public:
    CNextSoundBuffer() = default;
    virtual ~CNextSoundBuffer();
    CNextSoundBuffer(const CNextSoundBuffer&) = delete;
    CNextSoundBuffer& operator=(const CNextSoundBuffer&) = delete;

    int CreateFromWave(CNextSound* sound, const NextWaveInfo& wave, int category);
    int CreateRaw(CNextSound* sound, const plat::PcmFormat& format, int category, uint32_t size);
    // A buffer on the same samples as source, with its category. 0 or -1.
    int CreateDuplicate(const CNextSoundBuffer& source);

    int Play(bool loop);
    void Pause();
    void Stop();
    bool IsPlaying() const;

    void SetVolume(float volume);
    float GetVolume() const;
    void SetPan(float pan);

    virtual void Release();
    void Reset();

    bool IsCreated() const { return buffer_ != nullptr; }
    int GetCategory() const { return category_; }
    plat::AudioBuffer* Raw() const { return buffer_.get(); }

protected:
    // The volume a play starts at: 1 with the fixed-volume flag, else the
    // category volume (0 when muted or for an unknown category).
    float StartVolume() const;
    void ApplyStartVolumeAndPan();

    CNextSound* sound_ = nullptr;
    std::shared_ptr<plat::AudioBuffer> buffer_;
    bool paused_ = false;
    int category_ = 0;
    bool fixedVolume_ = false;
};

// A buffer of blockCount blocks with a notification at each block start, all
// signalling the stream's one event. Written by one thread only.
class CNextSoundStream : public CNextSoundBuffer {
public:
    ~CNextSoundStream() override;

    int Create(CNextSound* sound, int category, int rate, int bits, int channels, uint32_t blockSize,
               uint32_t blockCount);
    // 0, or -2 with no blocks or when the buffer is lost (it is restored and
    // nothing is written).
    int WriteBlock(const void* bytes, uint32_t length);
    // True when playback has entered the block written last.
    bool IsBlockDue() const;
    int RestartLoop();
    void Release() override;

    plat::AutoResetEvent* Event() { return &event_; }
    bool IsReady() const { return ready_; }
    uint32_t BlockSize() const { return blockSize_; }
    uint32_t BlockCount() const { return blockCount_; }

private:
    plat::AutoResetEvent event_;
    uint32_t blockCount_ = 0;
    uint32_t bufferSize_ = 0;
    uint32_t blockSize_ = 0;
    uint32_t writePos_ = 0;
    bool ready_ = false;
    uint32_t currentBlock_ = 0;
};
