// Movie textures: a movie decoded on a streaming thread, each frame handed to
// the main thread, which copies it into a texture that draws like any other.
// The sound track plays on the device given to SetAudioOutput, at the volume
// and pan given at open.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/NextTex.h"
#include "platform/gfx.h"
#include "platform/movie.h"
#include "platform/os.h"

// Shared by the renderer (streaming thread) and MovieTexture (main thread).
struct NextMovieHandOver {
    gfx::Texture** textureSlot = nullptr;
    gfx::Format format = gfx::Format::Unknown;
    plat::AutoResetEvent frameReady;
    plat::AutoResetEvent frameConsumed;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowPitch = 0;
    std::atomic<const uint8_t*> sample{nullptr};
    std::atomic<bool> waiting{false};
    // Set while the movie closes: a renderer never waits again.
    std::atomic<bool> closing{false};
    // A frame is handed over only while running; guarded by the lock, so a
    // stopped movie never receives one.
    std::mutex lock;
    std::condition_variable changed;
    bool running = false;
};

// Size of the movie texture: the video's, or the next powers of two (at least
// 2) on a device that needs them.
void NextMovieTextureSize(uint32_t width, uint32_t height, bool powerOfTwo, uint32_t* texWidth, uint32_t* texHeight);
// One row of BGR source pixels into X8R8G8B8 or A1R5G5B5 texels.
void NextMovieConvertRow(const uint8_t* bgr, uint32_t width, gfx::Format format, uint8_t* dst);

class CTextureRenderer final : public plat::MovieRenderer {
public:
    CTextureRenderer(gfx::Device* device, NextMovieHandOver* block) : device_(device), block_(block) {}
    bool SetMediaType(const plat::MovieVideoFormat& format) override;
    void RenderSample(const uint8_t* bgr) override;

private:
    gfx::Device* device_;
    NextMovieHandOver* block_;
    uint32_t width_ = 0, height_ = 0, pitch_ = 0;
    gfx::Texture* texture_ = nullptr;
    gfx::Format format_ = gfx::Format::Unknown;
};

class MovieTexture {
public:
    MovieTexture() = default;
    virtual ~MovieTexture();
    MovieTexture(const MovieTexture&) = delete;
    MovieTexture& operator=(const MovieTexture&) = delete;

    virtual void Stop();
    // 0, or -1 for no device or path, -2 when the movie cannot be played.
    virtual int Open(gfx::Device* device, const char* path, float volume, float pan);
    virtual gfx::Texture* GetTexture() { return texture_; }
    virtual int Run();
    // 1 when a frame arrived (and was copied) within the time, 0 on time-out.
    virtual int WaitFrame(uint32_t milliseconds);
    // Next event code, 0 for none, -1 when nothing is open.
    virtual int GetEvent();
    virtual void Close();
    virtual int Reopen();

    // Real-time pacing of the frames (on by default); tests and tools turn it
    // off to take frames as fast as they are consumed.
    static void SetRealTimePacing(bool on);
    // Movies opened from now on take their frames by a clock the game steps
    // 1/60 s each update (see CNextMovie::Update), and each update waits for
    // the frames that came due: headless runs that must repeat frame for
    // frame. Off by default.
    static void SetSteppedClock(bool on);
    static bool SteppedClock();
    // Stepped clock: advances it and copies every frame that came due; false
    // if the streaming thread did not catch up within the time.
    bool StepAndCatchUp(double seconds, uint32_t milliseconds);
    // The mixer that movies opened from now on play their sound through;
    // null (the default, or no sound device) leaves them silent. Cleared
    // before the device goes.
    static void SetAudioOutput(plat::AudioDevice* device);

    // True when the open movie's sound track plays through a device.
    bool HasAudio() const { return player_ && player_->HasAudio(); }

    uint32_t GetFramesCopied() const { return framesCopied_; }
    bool Stepped() const { return player_ && stepped_; }
    uint32_t GetVideoWidth() const { return block_.width; }
    uint32_t GetVideoHeight() const { return block_.height; }

private:
    void CopyFrame();

    gfx::Device* device_ = nullptr;
    gfx::Texture* texture_ = nullptr;
    float volume_ = 1.0f;
    float pan_ = 0.0f;
    std::unique_ptr<CTextureRenderer> renderer_;
    std::unique_ptr<plat::MoviePlayer> player_;
    std::string path_;
    NextMovieHandOver block_;
    std::vector<uint8_t> staging_;
    uint32_t framesCopied_ = 0;
    bool stepped_ = false;
};

class CNextMovie {
public:
    CNextMovie() = default;
    virtual ~CNextMovie();
    CNextMovie(const CNextMovie&) = delete;
    CNextMovie& operator=(const CNextMovie&) = delete;

    // The entry "MOVIE" is made in the texture manager and wraps the movie's
    // texture. False for a null owner or path, or a movie that cannot play.
    bool Open(gfx::Device* device, INextTexManager* textures, void* owner, const char* path, float volume, float pan);
    bool Play();
    // False once the movie has ended (or the device was lost).
    bool Update();
    void Stop();
    void Close();
    bool IsOpen() const { return open_; }
    INextTex* GetTextureEntry() const { return entry_; }
    MovieTexture& GetMovieTexture() { return movie_; }

    static void SetCurrent(CNextMovie* movie);
    static void StopCurrent();
    static void RestartCurrent();

private:
    void* owner_ = nullptr;
    MovieTexture movie_;
    INextTex* entry_ = nullptr;
    bool open_ = false;
};
