// Movie playback on FFmpeg: a streaming thread that demuxes, decodes, paces
// and converts each video frame, then hands it to the renderer. The sound
// track is decoded whole at open into one mixer buffer, which plays and stops
// with the movie clock; the streaming thread never touches it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/ffmpeg/FfmpegApi.h"
#include "platform/ffmpeg/MovieAudio.h"
#include "platform/movie.h"

namespace plat {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Two threads meet here. The caller's methods change the clock and mode fields under mutex_ and
// wake cv_; the streaming thread sleeps in WaitForTurn until the frame it holds is due. The
// demuxer, decoder and scaler are set up before that thread starts and belong to it until the
// destructor has joined it.
class FfPlayer final : public MoviePlayer {
public:
    // The thread uses the decoder, scaler and demuxer without a lock, so it must be joined before
    // they are freed. Setting quit_ under the lock and then notifying ends whichever wait the
    // thread is in.
    ~FfPlayer() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        audio_.reset();
        if (!api_) return;
        api_->sws_freeContext(sws_);
        api_->avcodec_free_context(&decoder_);
        api_->avformat_close_input(&format_);
    }

    // On failure the objects made so far stay in the members, and the destructor frees them.
    bool Open(const std::string& path, MovieRenderer* renderer, std::string* error) {
        renderer_ = renderer;
        // Without FFmpeg no file opens; the caller skips the movie.
        if (!api_) return Fail(error, "cannot open");
        if (api_->avformat_open_input(&format_, path.c_str(), nullptr, nullptr) != 0) return Fail(error, "cannot open");
        if (api_->avformat_find_stream_info(format_, nullptr) < 0) return Fail(error, "no stream information");
        const AVCodec* codec = nullptr;
        stream_ = api_->av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) return Fail(error, "no video stream");
        decoder_ = api_->avcodec_alloc_context3(codec);
        if (!decoder_ || api_->avcodec_parameters_to_context(decoder_, format_->streams[stream_]->codecpar) < 0 ||
            api_->avcodec_open2(decoder_, codec, nullptr) < 0)
            return Fail(error, "no decoder");
        // The upper bound also keeps the later arithmetic small: 8192 pixels give a pitch of 24576
        // and a picture of about 201 MB, which fits in 32 bits.
        if (decoder_->width <= 0 || decoder_->height <= 0 || decoder_->width > 8192 || decoder_->height > 8192)
            return Fail(error, "bad video size");
        video_.width = static_cast<uint32_t>(decoder_->width);
        video_.height = static_cast<uint32_t>(decoder_->height);
        // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16, a
        // width of 6 needs 18 and gets 20.
        video_.rowPitch = (video_.width * 3 + 3) & ~3u;
        // Source and target sizes are equal, so the scaler only converts the pixel format.
        sws_ = api_->sws_getContext(decoder_->width, decoder_->height, decoder_->pix_fmt, decoder_->width,
                                    decoder_->height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_) return Fail(error, "no colour conversion");
        bgr_.assign(static_cast<size_t>(video_.rowPitch) * video_.height, 0);
        if (!renderer_->SetMediaType(video_)) return Fail(error, "video refused by the renderer");
        // Started last, because the thread reads the members set above without a lock. It decodes
        // up to the first frame and then waits there, as running_ is still false.
        thread_ = std::thread([this] { Stream(); });
        return true;
    }

    // Opens the sound track on the device; a movie without one stays silent.
    void OpenAudio(const std::string& path, const MovieAudioOutput& out) {
        // Each early return leaves audio_ null, so HasAudio reports false and the picture plays on
        // without sound.
        if (!out.device) return;
        std::vector<int16_t> pcm;
        PcmFormat format;
        if (!DecodeMovieAudio(path, out.device->OutputFormat().samplesPerSec, &pcm, &format)) return;
        const uint32_t bytes = static_cast<uint32_t>(pcm.size() * sizeof(int16_t));
        std::shared_ptr<AudioBuffer> buffer = out.device->CreateBuffer(format, bytes);
        if (!buffer || buffer->Size() != bytes || !buffer->Write(0, pcm.data(), bytes)) return;
        // The mixer rewinds a buffer that plays out; the last frame's
        // notification tells a finished track from one never started.
        if (!buffer->SetNotificationPositions({{bytes - format.BlockAlign(), &audioEnd_}})) return;
        buffer->SetVolume(out.volume);
        buffer->SetPan(out.pan);
        audio_ = std::move(buffer);
    }

    void Run() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only a change from paused to running sets a new start; a second Run in a row must
            // not reset runStart_, or the time since the first would be lost.
            if (!running_) {
                runStart_ = SteadyClock::now();
                // A track that has played out is not started again: its buffer was rewound, so
                // Play would repeat it from the beginning.
                if (audio_ && !AudioEndedLocked()) audio_->Play(false);
            }
            running_ = true;
        }
        cv_.notify_all();
    }

    // Adds the stretch since Run to played_. Run at 10 s and Pause at 13 s leave 3 s; after a Run
    // at 20 s the movie clock reads 4 s at 21 s. There is no notification: a thread in the timed
    // wait finds running_ false when it next wakes.
    void Pause() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) {
            played_ += SteadyClock::now() - runStart_;
            if (audio_) {
                // Called for its side effect: an end of the track already signalled is recorded in
                // audioEnded_, so the next Run does not play it again.
                AudioEndedLocked();
                audio_->Stop();
            }
        }
        running_ = false;
    }

    bool HasAudio() const override { return audio_ != nullptr; }

    void SetRealTimePacing(bool on) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            paced_ = on;
        }
        cv_.notify_all();
    }

    // With the stepped clock on, the movie time is steppedTime_ alone, and the real-time pacing
    // setting has no effect.
    void SetSteppedClock(bool on) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stepped_ = on;
        }
        cv_.notify_all();
    }

    // Steps are ignored while paused, and zero or negative ones are too, so the stepped clock
    // never runs backwards.
    void StepClock(double seconds) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (running_ && seconds > 0.0) {
                steppedTime_ += seconds;
                // Not caught up until the thread has looked at the new time.
                waitingForTurn_ = false;
            }
        }
        cv_.notify_all();
    }

    // True while the thread holds a frame that is not yet due, which includes a paused movie, and
    // after the last frame. It is false while a frame is being decoded, converted or rendered.
    bool CaughtUp() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_ || waitingForTurn_;
    }

    // Returns events in the order they were queued and removes them; 0 means the queue is empty.
    int GetEvent() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (events_.empty()) return 0;
        const int code = events_.front();
        events_.pop_front();
        return code;
    }

    // Needs no lock: video_ is filled in before the thread starts and not changed afterwards.
    MovieVideoFormat Format() const override { return video_; }

private:
    // The caller holds mutex_. A successful wait uses up the event, so the result is latched in
    // audioEnded_ for later calls.
    bool AudioEndedLocked() {
        if (audioEnd_.Wait(0)) audioEnded_ = true;
        return audioEnded_;
    }

    static bool Fail(std::string* error, const char* why) {
        if (error) *error = why;
        return false;
    }

    // Waits until the frame's time on the movie clock (which runs only while
    // running); false when the player is closing.
    bool WaitForTurn(double seconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (quit_) break;
            if (running_) {
                if (stepped_) {
                    if (steppedTime_ + 1e-9 >= seconds) break;  // sums of 1/60 round
                    waitingForTurn_ = true;
                    // No timeout is needed, since real time does not move the stepped clock;
                    // StepClock, a mode change or closing wakes the thread.
                    cv_.wait(lock);
                    continue;
                }
                if (!paced_) break;
                const auto clock = played_ + (SteadyClock::now() - runStart_);
                const auto due = std::chrono::duration<double>(seconds);
                if (clock >= due) break;
                waitingForTurn_ = true;
                // Sleeps at most 50 ms at a time, then tests everything again. A frame due at 2.0
                // s with the clock at 1.9 s takes a wait of 50 ms and then one for the rest. The
                // cap also bounds how long a Pause goes unnoticed.
                cv_.wait_for(lock, std::min<SteadyClock::duration>(
                                       std::chrono::duration_cast<SteadyClock::duration>(due - clock),
                                       std::chrono::milliseconds(50)));
            } else {
                waitingForTurn_ = true;
                cv_.wait(lock);
            }
        }
        // Cleared before the frame is delivered, so CaughtUp stays false until the thread waits
        // for the next one.
        waitingForTurn_ = false;
        return !quit_;
    }

    bool Deliver(AVFrame* frame) {
        // A frame without a timestamp counts as time 0 and is therefore due as soon as the movie
        // runs.
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
        // Timestamps count in units of the stream's time base: 2000 units of 1/1000 s are 2.0 s.
        const double seconds = static_cast<double>(pts) * av_q2d(format_->streams[stream_]->time_base);
        if (!WaitForTurn(seconds)) return false;
        uint8_t* dst[4] = {bgr_.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {static_cast<int>(video_.rowPitch), 0, 0, 0};
        api_->sws_scale(sws_, frame->data, frame->linesize, 0, decoder_->height, dst, dstStride);
        // Runs on the streaming thread with mutex_ released. The next frame's conversion
        // overwrites the same buffer.
        renderer_->RenderSample(bgr_.data());
        return true;
    }

    // Takes frames out of the decoder until it asks for input, and only then reads one packet, so
    // the decoder has room for what it is sent. A packet it rejects is dropped, as the result of
    // the send is not tested.
    void Stream() {
        AVPacket* packet = api_->av_packet_alloc();
        AVFrame* frame = api_->av_frame_alloc();
        bool endOfFile = false;
        bool alive = packet && frame;
        while (alive) {
            const int got = api_->avcodec_receive_frame(decoder_, frame);
            if (got == 0) {
                // False only when the player is closing, which ends the loop.
                alive = Deliver(frame);
                api_->av_frame_unref(frame);
                continue;
            }
            if (got != AVERROR(EAGAIN) || endOfFile) break;
            if (api_->av_read_frame(format_, packet) < 0) {
                api_->avcodec_send_packet(decoder_, nullptr);  // drain what the decoder holds
                endOfFile = true;
                continue;
            }
            if (packet->stream_index == stream_) api_->avcodec_send_packet(decoder_, packet);
            api_->av_packet_unref(packet);
        }
        api_->av_frame_free(&frame);
        api_->av_packet_free(&packet);
        std::unique_lock<std::mutex> lock(mutex_);
        ended_ = true;
        // Queued once, whether the stream ended, decoding stopped on an error or the packet and
        // frame could not be allocated; a player being closed queues nothing.
        if (!quit_) events_.push_back(kMovieEventComplete);
        // The thread stays alive after the last frame until the destructor sets quit_.
        cv_.wait(lock, [this] { return quit_; });
    }

    const ff::Api* api_ = ff::Get();
    MovieRenderer* renderer_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    SwsContext* sws_ = nullptr;
    int stream_ = -1;
    MovieVideoFormat video_;
    std::vector<uint8_t> bgr_;  // streaming thread only, after Open

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool running_ = false;
    bool quit_ = false;
    bool paced_ = true;
    bool stepped_ = false;
    double steppedTime_ = 0.0;
    bool waitingForTurn_ = false;
    bool ended_ = false;
    // Meaningful only while running_ is true; played_ holds the sum of the earlier running
    // stretches.
    SteadyClock::time_point runStart_{};
    SteadyClock::duration played_{};
    std::deque<int> events_;
    // Main thread only (under the lock); declared so the buffer goes first.
    AutoResetEvent audioEnd_;
    bool audioEnded_ = false;
    std::shared_ptr<AudioBuffer> audio_;
};

}  // namespace

std::unique_ptr<MoviePlayer> MoviePlayer::Open(const std::string& path, MovieRenderer* renderer, std::string* error) {
    return Open(path, renderer, MovieAudioOutput{}, error);
}

// A null renderer returns null without writing *error. Only the picture decides success: a sound
// track that cannot be opened does not fail the movie.
std::unique_ptr<MoviePlayer> MoviePlayer::Open(const std::string& path, MovieRenderer* renderer,
                                               const MovieAudioOutput& audio, std::string* error) {
    if (!renderer) return nullptr;
    auto player = std::make_unique<FfPlayer>();
    if (!player->Open(path, renderer, error)) return nullptr;
    player->OpenAudio(path, audio);
    return player;
}

}  // namespace plat
