// Audio output: the project's own software mixer. Secondary buffers hold PCM
// samples (8 or 16 bit, mono or stereo, any rate), play with a volume and a pan
// in hundredths of a decibel and a frequency of their own, keep a play and a
// write cursor, share their samples with duplicates, and signal events when
// playback reaches notification positions. A device mixes every playing buffer
// into 16-bit output, either on the system's audio device (SDL) or offline,
// into memory, when the caller asks (tests, tools: no device, no real time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"

namespace plat {

struct PcmFormat {
    uint16_t channels = 2;
    uint32_t samplesPerSec = 44100;
    uint16_t bitsPerSample = 16;

    uint32_t BlockAlign() const { return channels * bitsPerSample / 8u; }
    // Mono or stereo, 8 or 16 bits, a rate the mixer can step through.
    bool IsPlayable() const;
};

// Volumes and pans, hundredths of a decibel.
constexpr int32_t kAudioVolumeMin = -10000;  // silence
constexpr int32_t kAudioVolumeMax = 0;
constexpr int32_t kAudioPanLeft = -10000;    // right channel silent
constexpr int32_t kAudioPanRight = 10000;    // left channel silent

struct AudioNotify {
    uint32_t offset;          // byte offset in the buffer
    AutoResetEvent* event;    // must outlive the buffer's notifications
};

struct AudioDeviceInfo {
    bool isDefault = false;   // the default device has no identifier
    uint8_t id[16] = {};
    std::string description;
    std::string module;
};

struct AudioCore;

class AudioBuffer {
public:
    ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    const PcmFormat& Format() const { return format_; }
    uint32_t Size() const { return size_; }

    // Copies bytes in at the offset, wrapping round the end of the buffer.
    // False (nothing written) while the buffer is lost or when bytes > Size.
    bool Write(uint32_t offset, const void* src, uint32_t bytes);
    // Reads bytes back (tests); wraps like Write.
    bool Read(uint32_t offset, void* dst, uint32_t bytes) const;

    // A lost buffer stops and refuses writes until it is restored. The mixer
    // never loses buffers by itself; SimulateLoss lets tests take that path.
    bool IsLost() const;
    void Restore();
    void SimulateLoss();

    void SetCurrentPosition(uint32_t byteOffset);
    // Play cursor, and the write cursor a little ahead of it while playing
    // (the bytes up to it may already be mixed).
    void GetCurrentPosition(uint32_t* play, uint32_t* write) const;

    bool Play(bool loop);
    void Stop();
    bool IsPlaying() const;
    bool IsLooping() const;

    void SetVolume(int32_t hundredthsDb);  // clamped to -10000..0
    int32_t GetVolume() const;
    void SetPan(int32_t hundredthsDb);     // clamped to -10000..10000
    int32_t GetPan() const;
    // 0 restores the format's own rate.
    void SetFrequency(uint32_t hz);
    uint32_t GetFrequency() const;

    // Replaces the notification positions; only while stopped. False for an
    // offset beyond the buffer or a null event.
    bool SetNotificationPositions(const std::vector<AudioNotify>& positions);

    // A new, stopped buffer on the same samples with this one's format,
    // volume, pan and frequency. Null when the device is gone.
    std::shared_ptr<AudioBuffer> Duplicate() const;

private:
    friend struct AudioCore;
    friend class AudioDevice;
    AudioBuffer(std::shared_ptr<AudioCore> core, const PcmFormat& format,
                std::shared_ptr<std::vector<uint8_t>> data);
    void StopLocked();

    std::shared_ptr<AudioCore> core_;
    PcmFormat format_;
    uint32_t size_ = 0;
    uint32_t frames_ = 0;
    std::shared_ptr<std::vector<uint8_t>> data_;
    // Everything below is guarded by the core's mutex.
    uint64_t pos_ = 0;  // 32.32 fixed-point frame position
    uint32_t frequency_ = 0;
    int32_t volume_ = 0;
    int32_t pan_ = 0;
    bool playing_ = false;
    bool looping_ = false;
    bool lost_ = false;
    bool freshStart_ = false;  // the start position itself counts as reached
    std::vector<AudioNotify> notify_;
};

class AudioDevice {
public:
    // Output devices of the system: the default first. Empty when the audio
    // system cannot start.
    static std::vector<AudioDeviceInfo> Enumerate();
    // Opens the system device at that index of Enumerate (an index out of
    // range means the default). Null when it cannot be opened.
    static std::unique_ptr<AudioDevice> OpenSystem(int index, const PcmFormat& output);
    // A device that mixes only when Render is called.
    static std::unique_ptr<AudioDevice> OpenOffline(const PcmFormat& output);

    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    const PcmFormat& OutputFormat() const;
    bool IsOffline() const;

    // A stopped, silent-filled buffer at volume 0 dB and centre pan. Null for
    // a format the mixer cannot play or a size of 0.
    std::shared_ptr<AudioBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes);

    // Mixes frames of output (interleaved, OutputFormat().channels wide) on
    // the caller's thread. Offline devices only; false on a system device.
    bool Render(int16_t* out, uint32_t frames);

    uint32_t PlayingCount() const;
    // Notification events signalled so far (tests pace workers by it).
    uint64_t NotificationsSignalled() const;

private:
    AudioDevice() = default;
    std::shared_ptr<AudioCore> core_;
    uint32_t systemId_ = 0;  // 0 when offline
};

// Hundredths of a decibel as a linear gain (0 at -10000 and below).
float AudioDbToGain(int32_t hundredthsDb);

}  // namespace plat
