// Movie playback on a streaming thread: demuxing and video decoding, each
// frame converted to 24-bit BGR (top row first, rows 4-byte aligned) and
// handed to a renderer that blocks until the frame is consumed. The sound
// track plays through the mixer, started and paused with the video. Also a
// writer of small test movies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat {

class AudioDevice;

// Where a movie's sound track goes. No device: the movie is silent.
struct MovieAudioOutput {
    AudioDevice* device = nullptr;
    int32_t volume = 0;  // hundredths of a decibel
    int32_t pan = 0;     // hundredths of a decibel, as a buffer's pan
};

struct MovieVideoFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowPitch = 0;  // (width x 3 + 3) rounded down to a multiple of 4
};

class MovieRenderer {
public:
    virtual ~MovieRenderer() = default;
    // Called once inside MoviePlayer::Open, on the caller's thread; false
    // refuses the video (the open fails).
    virtual bool SetMediaType(const MovieVideoFormat& format) = 0;
    // Streaming thread: one frame; returns once it is consumed (or given up).
    virtual void RenderSample(const uint8_t* bgr) = 0;
};

// Event codes, as the game reads them.
constexpr int kMovieEventComplete = 1;
constexpr int kMovieEventDeviceLost = 31;

class MoviePlayer {
public:
    // Opens the file and its video stream and tells the renderer the format.
    // The player starts paused. Null on failure (reason in *error).
    static std::unique_ptr<MoviePlayer> Open(const std::string& path, MovieRenderer* renderer,
                                             std::string* error = nullptr);
    // The same, with the sound track decoded at open and played on the
    // output's device; a movie without one (or without a device) plays silent.
    static std::unique_ptr<MoviePlayer> Open(const std::string& path, MovieRenderer* renderer,
                                             const MovieAudioOutput& audio, std::string* error = nullptr);
    // Stops and joins the streaming thread. A renderer blocked in
    // RenderSample must be released by its owner first.
    virtual ~MoviePlayer() = default;

    // Frames are delivered at their presentation times from Run on (the clock
    // halts while paused), or as fast as they are consumed without pacing.
    virtual void Run() = 0;
    virtual void Pause() = 0;
    virtual void SetRealTimePacing(bool on) = 0;
    // A clock the caller steps instead of the wall clock, for runs that must
    // repeat frame for frame however busy the machine is: a frame comes due
    // once the stepped time (advanced only while running) reaches it.
    virtual void SetSteppedClock(bool on) = 0;
    virtual void StepClock(double seconds) = 0;
    // True once every frame due by the clock has been handed over and the
    // streaming thread waits (for a later time, for the run) or has ended.
    virtual bool CaughtUp() = 0;
    // Next event code without waiting; 0 when there is none.
    virtual int GetEvent() = 0;
    virtual MovieVideoFormat Format() const = 0;
    // True when the sound track plays through a device.
    virtual bool HasAudio() const = 0;
};

// Writes an ASF movie (".wmv") of frames solid-coloured or drawn by the
// callback (bgr, row pitch, frame index), WMV2 video. False on failure.
using MovieFramePainter = std::function<void(uint8_t* bgr, uint32_t pitch, uint32_t frame)>;
bool WriteTestMovie(const std::string& path, uint32_t width, uint32_t height, uint32_t frames, uint32_t fps,
                    const MovieFramePainter& paint, std::string* error = nullptr);

// A sine tone for the sound track of a test movie (WMA version 2), as long
// as the video.
struct MovieTestTone {
    uint32_t rate = 44100;
    uint16_t channels = 2;
    double frequency = 1000.0;
    double amplitude = 0.5;  // of full scale
};
bool WriteTestMovie(const std::string& path, uint32_t width, uint32_t height, uint32_t frames, uint32_t fps,
                    const MovieFramePainter& paint, const MovieTestTone& tone, std::string* error = nullptr);

}  // namespace plat
