// Sound tracks of movies: demux the audio stream on its own, decode and
// resample it to interleaved 16-bit samples.
#include "platform/ffmpeg/MovieAudio.h"

#include "platform/ffmpeg/FfmpegApi.h"

namespace plat {

namespace {

// Longer tracks are cut: a bad length field must not exhaust memory.
constexpr uint32_t kMaxSeconds = 20 * 60;

// Works on a demuxer context of its own, so reading the sound never moves the read position of
// another reader of the same file. Used once: Open, then Decode if Open succeeded. A step that
// fails just returns false and leaves what it had built to the destructor.
struct AudioDecoder {
    const ff::Api* api = ff::Get();
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    uint16_t channels = 0;
    uint32_t rate = 0;

    // Also runs after an Open that stopped half way: FFmpeg's free functions accept a pointer to a
    // null pointer, so members never filled in need no test. Without the API nothing can have been
    // allocated.
    ~AudioDecoder() {
        if (!api) return;
        api->av_frame_free(&frame);
        api->av_packet_free(&packet);
        api->swr_free(&swr);
        api->avcodec_free_context(&codec);
        api->avformat_close_input(&format);
    }

    bool Open(const std::string& path, uint32_t outRate) {
        if (!api) return false;
        if (api->avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return false;
        if (api->avformat_find_stream_info(format, nullptr) < 0) return false;
        const AVCodec* decoder = nullptr;
        stream = api->av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) return false;
        codec = api->avcodec_alloc_context3(decoder);
        if (!codec || api->avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
            api->avcodec_open2(codec, decoder, nullptr) < 0)
            return false;
        if (codec->ch_layout.nb_channels <= 0 || codec->sample_rate <= 0) return false;
        // A 5.1 track with 6 channels gives 2 here and is mixed down by the resampler; a track
        // with 1 stays at 1.
        channels = codec->ch_layout.nb_channels == 1 ? 1 : 2;
        rate = outRate;
        AVChannelLayout outLayout;
        api->av_channel_layout_default(&outLayout, channels);
        const int made = api->swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, static_cast<int>(rate),
                                                  &codec->ch_layout, codec->sample_fmt, codec->sample_rate, 0, nullptr);
        api->av_channel_layout_uninit(&outLayout);
        if (made < 0 || api->swr_init(swr) < 0) return false;
        packet = api->av_packet_alloc();
        frame = api->av_frame_alloc();
        return packet && frame;
    }

    // Appends the resampled samples of a decoded frame (null: the resampler's tail).
    bool Convert(const AVFrame* in, std::vector<int16_t>* pcm) {
        const int inSamples = in ? in->nb_samples : 0;
        // An upper bound that counts what the resampler still holds, so the vector is grown to it
        // first and cut back to the real count afterwards. For stereo with room 1000 and got 941,
        // it grows by 2000 values and ends 1882 longer.
        const int room = api->swr_get_out_samples(swr, inSamples);
        if (room < 0) return false;
        if (room == 0) return true;
        const size_t at = pcm->size();
        pcm->resize(at + static_cast<size_t>(room) * channels);
        // Interleaved output uses a single plane, so one pointer is enough whatever the channel
        // count.
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm->data() + at)};
        const int got = api->swr_convert(swr, out, room, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                         inSamples);
        if (got < 0) {
            pcm->resize(at);
            return false;
        }
        pcm->resize(at + static_cast<size_t>(got) * channels);
        return true;
    }

    bool Decode(std::vector<int16_t>* pcm) {
        // Counted in single values, not in sample frames: 1200 s at 44100 Hz in stereo is
        // 105,840,000 values, about 212 MB.
        const size_t limit = static_cast<size_t>(kMaxSeconds) * rate * channels;
        bool endOfFile = false;
        while (pcm->size() < limit) {
            const int got = api->avcodec_receive_frame(codec, frame);
            if (got == 0) {
                const bool ok = Convert(frame, pcm);
                api->av_frame_unref(frame);
                if (!ok) return false;
                continue;
            }
            // EAGAIN means the decoder wants another packet. Other codes, such as the end of a
            // drained stream, finish the loop, and what was decoded so far is kept.
            if (got != AVERROR(EAGAIN) || endOfFile) break;
            if (api->av_read_frame(format, packet) < 0) {
                // A null packet switches the decoder to draining: the next receive calls hand out
                // the frames it held back, then report the end.
                api->avcodec_send_packet(codec, nullptr);
                endOfFile = true;
                continue;
            }
            // A damaged packet is skipped, as a player would.
            if (packet->stream_index == stream) api->avcodec_send_packet(codec, packet);
            api->av_packet_unref(packet);
        }
        // The resampler keeps some samples back for its filter; without this call the end of the
        // track would be lost.
        if (!Convert(nullptr, pcm)) return false;
        // The last frame or the tail may overshoot the limit. The limit is a multiple of channels,
        // so the cut falls between sample frames.
        if (pcm->size() > limit) pcm->resize(limit);
        return true;
    }
};

}  // namespace

// A failure leaves *pcm empty, even when part of the track had been decoded. A track that decodes
// to no samples counts as a failure too.
bool DecodeMovieAudio(const std::string& path, uint32_t rate, std::vector<int16_t>* pcm, PcmFormat* format) {
    pcm->clear();
    if (rate == 0) return false;
    AudioDecoder decoder;
    if (!decoder.Open(path, rate) || !decoder.Decode(pcm) || pcm->empty()) {
        pcm->clear();
        return false;
    }
    format->channels = decoder.channels;
    format->samplesPerSec = rate;
    format->bitsPerSample = 16;
    return true;
}

}  // namespace plat
