/*
 * Plays a movie into a texture by passing frames from the player's streaming thread to the main
 * thread one at a time. The renderer publishes a pointer to the decoded pixels and blocks; the
 * main thread wakes on a signal, converts the rows into a staging buffer, uploads it and signals
 * back. Both sides share one hand-over block, whose lock guards the running flag. Opening creates
 * the texture but holds frames back until the run, and closing frees a blocked renderer before the
 * player is destroyed. The game's movie on top puts the texture behind a named entry and polls for
 * frames and events on each update.
 */
#include "engine/NextMovie.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/NextDebug.h"
#include "engine/NextSound.h"

namespace {

// Longest single wait for the main thread. The flags are tested again after each step, so a
// renderer notices a cleared flag even without a signal.
constexpr uint32_t kRendererWaitStepMs = 500;
constexpr uint32_t kUpdateWaitMs = 4;
std::atomic<bool> g_realTimePacing{true};
std::atomic<bool> g_steppedClock{false};
constexpr double kSteppedFrameSeconds = 1.0 / 60.0;
constexpr uint32_t kSteppedCatchUpMs = 5000;
std::atomic<plat::AudioDevice*> g_audioOutput{nullptr};
CNextMovie* g_currentMovie = nullptr;

// Starts at 2 and doubles, so 0 to 2 give 2, 480 gives 512 and 640 gives 1024. The bound at 2^31
// stops the shift from wrapping to 0, which would loop for ever.
uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 2;
    while (p < v && p < (1u << 31)) p <<= 1;
    return p;
}

}  // namespace

void NextMovieTextureSize(uint32_t width, uint32_t height, bool powerOfTwo, uint32_t* texWidth, uint32_t* texHeight) {
    *texWidth = powerOfTwo ? NextPowerOfTwo(width) : width;
    *texHeight = powerOfTwo ? NextPowerOfTwo(height) : height;
}

void NextMovieConvertRow(const uint8_t* bgr, uint32_t width, gfx::Format format, uint8_t* dst) {
    for (uint32_t x = 0; x < width; ++x, bgr += 3) {
        const uint32_t b = bgr[0], g = bgr[1], r = bgr[2];
        if (format == gfx::Format::A1R5G5B5) {
            // Keeps the top five bits of each channel and sets the alpha bit. For r 255, g 128, b
            // 0 the fields are 31, 16 and 0, which gives 0xFE00; the 32-bit branch gives
            // 0xFFFF8000 for the same pixel.
            const uint16_t t = static_cast<uint16_t>(0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            std::memcpy(dst + 2 * x, &t, 2);
        } else {
            const uint32_t t = 0xFF000000u | r << 16 | g << 8 | b;
            std::memcpy(dst + 4 * x, &t, 4);
        }
    }
}

// ---------------------------------------------------------------------------
// Renderer
// ---------------------------------------------------------------------------

bool CTextureRenderer::SetMediaType(const plat::MovieVideoFormat& format) {
    width_ = format.width;
    height_ = format.height;
    pitch_ = format.rowPitch;
    // CopyFrame reads the video's own size and pitch from the block, because the texture may be
    // larger than the video.
    block_->width = width_;
    block_->height = height_;
    block_->rowPitch = pitch_;
    if (!device_) return false;
    gfx::TextureDesc desc;
    NextMovieTextureSize(width_, height_, device_->Caps().powerOfTwoOnly, &desc.width, &desc.height);
    desc.levels = 1;
    desc.format = gfx::Format::X8R8G8B8;
    texture_ = device_->CreateTexture(desc);
    if (!texture_) return false;
    // The format is read back from the texture, as it may differ from the one asked for. Only the
    // two that NextMovieConvertRow can write are kept.
    format_ = texture_->Desc().format;
    if (format_ != gfx::Format::X8R8G8B8 && format_ != gfx::Format::A1R5G5B5) {
        texture_->Release();
        texture_ = nullptr;
        return false;
    }
    *block_->textureSlot = texture_;
    // The slot is MovieTexture's texture_, which Close releases; the renderer keeps a plain copy
    // of the pointer.
    block_->format = format_;
    return true;
}

// Runs on the streaming thread and holds it until the frame is consumed or dropped, because only
// the pointer is handed over and the main thread reads the pixels through it.
void CTextureRenderer::RenderSample(const uint8_t* bgr) {
    {
        // A frame that comes while the movie is stopped waits for the run.
        std::unique_lock<std::mutex> lock(block_->lock);
        block_->changed.wait(lock, [this] {
            return block_->running || block_->closing.load(std::memory_order_acquire);
        });
        if (block_->closing.load(std::memory_order_acquire)) return;
        // The pointer is stored before the signal, since the main thread loads it as soon as it
        // wakes. The lock spans all three steps, so Stop cannot fall between them and have its
        // cleared flag set again.
        block_->sample.store(bgr, std::memory_order_release);
        block_->frameReady.Set();
        block_->waiting.store(true, std::memory_order_release);
    }
    // A consumed frame ends this wait through the break; Stop and Close end it by clearing
    // waiting.
    while (block_->waiting.load(std::memory_order_acquire) && !block_->closing.load(std::memory_order_acquire)) {
        if (block_->frameConsumed.Wait(kRendererWaitStepMs)) break;
    }
}

// ---------------------------------------------------------------------------
// Movie texture
// ---------------------------------------------------------------------------

MovieTexture::~MovieTexture() { Close(); }

void MovieTexture::SetRealTimePacing(bool on) { g_realTimePacing.store(on, std::memory_order_relaxed); }

void MovieTexture::SetSteppedClock(bool on) { g_steppedClock.store(on, std::memory_order_relaxed); }

bool MovieTexture::SteppedClock() { return g_steppedClock.load(std::memory_order_relaxed); }

// Steps the clock once, then takes frames until none comes within 1 ms and the player reports that
// it has caught up. A missing player or a stopped movie counts as caught up, as no frame is due.
bool MovieTexture::StepAndCatchUp(double seconds, uint32_t milliseconds) {
    if (!player_) return true;
    {
        // A stopped movie's clock stands still.
        std::lock_guard<std::mutex> lock(block_.lock);
        if (!block_.running) return true;
    }
    player_->StepClock(seconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (WaitFrame(1)) continue;
        // Caught up means the last frame handed over was consumed.
        if (player_->CaughtUp()) return true;
        // Reached only after a wait without a frame, so the deadline does not cut in while frames
        // keep arriving.
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

void MovieTexture::SetAudioOutput(plat::AudioDevice* device) { g_audioOutput.store(device, std::memory_order_release); }

int MovieTexture::Open(gfx::Device* device, const char* path, float volume, float pan) {
    Close();
    if (!device || !path) return -1;
    device_ = device;
    path_ = plat::NormalisePath(path);
    volume_ = volume;
    pan_ = pan;
    // SetMediaType stores the new texture through this slot while the player opens, so it must be
    // set first; the code after a successful open uses texture_.
    block_.textureSlot = &texture_;
    {
        std::lock_guard<std::mutex> lock(block_.lock);
        // Undoes the flag that Close has just set. With running still false, a frame decoded early
        // waits in RenderSample until Run.
        block_.closing.store(false, std::memory_order_release);
        block_.running = false;
    }
    block_.frameReady.Reset();
    block_.frameConsumed.Reset();
    renderer_ = std::make_unique<CTextureRenderer>(device, &block_);
    // A movie file is always played whole, so its sound takes the volume and pan.
    plat::MovieAudioOutput audio;
    audio.device = g_audioOutput.load(std::memory_order_acquire);
    audio.volume = NextSoundDb::FromVolume(volume);
    audio.pan = NextSoundDb::FromPan(pan);
    std::string error;
    player_ = plat::MoviePlayer::Open(path_, renderer_.get(), audio, &error);
    if (!player_) {
        NextDebug::Printf("MovieTexture: %s: %s\n", path_.c_str(), error.c_str());
        // The texture may already exist when the open fails; Close releases it.
        Close();
        return -2;
    }
    player_->SetRealTimePacing(g_realTimePacing.load(std::memory_order_relaxed));
    // Kept per movie, so a later SetSteppedClock does not change how an open movie is updated.
    stepped_ = g_steppedClock.load(std::memory_order_relaxed);
    player_->SetSteppedClock(stepped_);
    const gfx::TextureDesc& d = texture_->Desc();
    // Sized for the whole texture and zeroed. A 640x480 video in a 1024x512 texture leaves 384
    // columns and 32 rows at zero.
    staging_.assign(gfx::LevelSize(d.format, d.width, d.height), 0);
    framesCopied_ = 0;
    return 0;
}

int MovieTexture::Run() {
    if (!player_) return -1;
    {
        std::lock_guard<std::mutex> lock(block_.lock);
        block_.frameReady.Reset();
        block_.frameConsumed.Reset();
        block_.waiting.store(true, std::memory_order_release);
        block_.running = true;
    }
    // Wakes a renderer held at the start of RenderSample; running is set first because that wait
    // tests it.
    block_.changed.notify_all();
    player_->Run();
    return 0;
}

void MovieTexture::Stop() {
    {
        // A frame handed over but not yet copied is dropped with the stop.
        std::lock_guard<std::mutex> lock(block_.lock);
        block_.running = false;
        block_.waiting.store(false, std::memory_order_release);
        block_.frameReady.Reset();
        // Ends the renderer's wait at once instead of at its next time step.
        block_.frameConsumed.Set();
    }
    if (player_) player_->Pause();
}

int MovieTexture::WaitFrame(uint32_t milliseconds) {
    if (!player_ || !block_.frameReady.Wait(milliseconds)) return 0;
    CopyFrame();
    // Set even when CopyFrame had nothing to copy, or the renderer would stay blocked on this
    // frame.
    block_.frameConsumed.Set();
    return 1;
}

void MovieTexture::CopyFrame() {
    const uint8_t* src = block_.sample.load(std::memory_order_acquire);
    if (!src || !texture_) return;
    const gfx::TextureDesc& d = texture_->Desc();
    const uint32_t bpp = gfx::FormatBytes(d.format);
    const size_t pitch = static_cast<size_t>(d.width) * bpp;
    // The smaller of both sizes bounds the copy, so it overruns neither the source nor the staging
    // rows. The two have separate pitches.
    const uint32_t rows = std::min(block_.height, d.height);
    const uint32_t cols = std::min(block_.width, d.width);
    for (uint32_t y = 0; y < rows; ++y)
        NextMovieConvertRow(src + static_cast<size_t>(y) * block_.rowPitch, cols, d.format, staging_.data() + y * pitch);
    if (device_->UploadLevel(texture_, 0, staging_.data(), staging_.size())) ++framesCopied_;
}

int MovieTexture::GetEvent() { return player_ ? player_->GetEvent() : -1; }

void MovieTexture::Close() {
    // Release a renderer that waits, and keep it from waiting again, before
    // the streaming thread is joined.
    {
        std::lock_guard<std::mutex> lock(block_.lock);
        block_.closing.store(true, std::memory_order_release);
        block_.running = false;
        block_.waiting.store(false, std::memory_order_release);
        block_.frameConsumed.Set();
    }
    block_.changed.notify_all();
    player_.reset();
    renderer_.reset();
    // The texture goes after the player and renderer that work with it. The device, path, volume
    // and pan stay behind for Reopen.
    if (texture_) texture_->Release();
    texture_ = nullptr;
    staging_.clear();
}

int MovieTexture::Reopen() {
    // A copy, so that the argument does not point into path_, which Open assigns.
    const std::string path = path_;
    return Open(device_, path.c_str(), volume_, pan_);
}

// ---------------------------------------------------------------------------
// The game's movie
// ---------------------------------------------------------------------------

CNextMovie::~CNextMovie() {
    // Keeps StopCurrent and RestartCurrent from reaching a destroyed movie.
    if (g_currentMovie == this) g_currentMovie = nullptr;
    // The entry lets go of the texture here, before movie_ is destroyed after this body and
    // releases it.
    Close();
}

bool CNextMovie::Open(gfx::Device* device, INextTexManager* textures, void* owner, const char* path, float volume,
                      float pan) {
    if (!owner || !path || !textures) return false;
    owner_ = owner;
    entry_ = textures->CreateNamed("MOVIE");
    if (!entry_) return false;
    if (movie_.Open(device, path, volume, pan) != 0) {
        // Gives back the entry made above, so a failed open leaves none behind.
        Close();
        return false;
    }
    entry_->SetTexture(movie_.GetTexture());
    open_ = true;
    return true;
}

bool CNextMovie::Play() {
    if (!open_) return false;
    movie_.Run();
    return true;
}

bool CNextMovie::Update() {
    // A stepped movie advances exactly 1/60 s per update and waits for its due frames; otherwise
    // the update waits up to 4 ms for one frame. Missing frames do not end the movie, only the
    // events below do.
    if (movie_.Stepped()) {
        if (!movie_.StepAndCatchUp(kSteppedFrameSeconds, kSteppedCatchUpMs))
            NextDebug::Printf("CNextMovie: the movie's frames did not come within %u ms\n", kSteppedCatchUpMs);
    } else {
        movie_.WaitFrame(kUpdateWaitMs);
    }
    const int event = movie_.GetEvent();
    return event != plat::kMovieEventComplete && event != plat::kMovieEventDeviceLost;
}

// Closes the movie for good, whereas StopCurrent only pauses it.
void CNextMovie::Stop() {
    movie_.Close();
    // The entry must not keep the texture that just went.
    if (entry_) entry_->SetTexture(nullptr);
}

// Drops the entry only. The movie itself is closed by Stop, by its next open or with this object.
void CNextMovie::Close() {
    if (entry_) {
        entry_->SetTexture(nullptr);
        entry_->Release();
    }
    entry_ = nullptr;
    open_ = false;
}

// Takes no ownership; null means that there is no current movie.
void CNextMovie::SetCurrent(CNextMovie* movie) { g_currentMovie = movie; }

void CNextMovie::StopCurrent() {
    if (g_currentMovie) g_currentMovie->movie_.Stop();
}

void CNextMovie::RestartCurrent() {
    if (!g_currentMovie) return;
    // Stopping first drops a frame still in the hand-over, so the run begins with both events
    // reset.
    g_currentMovie->movie_.Stop();
    if (g_currentMovie->open_) g_currentMovie->movie_.Run();
}
