// Sound from the system's default recording device: mono 16-bit samples at
// the rate asked for, queued by the device and read when the caller likes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

class SystemCapture {
public:
    SystemCapture() = default;
    SystemCapture(const SystemCapture&) = delete;
    SystemCapture& operator=(const SystemCapture&) = delete;
    ~SystemCapture() { Close(); }

    // False when there is no recording device; opens paused.
    bool Open(uint32_t samplesPerSec);
    bool IsOpen() const { return id_ != 0; }
    // Pausing throws away what was queued, so a new start hears only new sound.
    void SetPaused(bool paused);
    // Up to max samples of what the device queued since the last read.
    size_t Read(int16_t* out, size_t max);
    void Close();

private:
    uint32_t id_ = 0;
};

}  // namespace plat
