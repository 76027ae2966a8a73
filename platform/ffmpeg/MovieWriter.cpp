// Small test movies: ASF with WMV2 video, every frame a key frame, and
// optionally a WMA sine tone.
#include <cmath>
#include <vector>

#include "platform/ffmpeg/FfmpegApi.h"
#include "platform/movie.h"

namespace plat {

namespace {

// Owns everything one movie needs while it is written, so WriteMovie can return from any step and
// the destructor cleans up. The video and sound encoders share the one packet and the one muxer.
struct Writer {
    const ff::Api* api = ff::Get();
    AVFormatContext* out = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    bool fileOpen = false;
    // The sound track, when there is one.
    AVCodecContext* audioEnc = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* audioFrame = nullptr;
    int64_t audioSamples = 0;  // written so far

    ~Writer() {
        if (!api) return;
        api->av_frame_free(&audioFrame);
        api->avcodec_free_context(&audioEnc);
        api->sws_freeContext(sws);
        api->av_packet_free(&packet);
        api->av_frame_free(&frame);
        api->avcodec_free_context(&enc);
        // The I/O handle sits inside the muxer context, so it has to be closed before that context
        // is freed. The streams belong to the context and go with it.
        if (fileOpen) api->avio_closep(&out->pb);
        api->avformat_free_context(out);
    }

    bool Drain() { return Drain(enc, stream); }

    // Moves the finished packets of one encoder into the file. The loop ends, as a success, once
    // the encoder has nothing to hand out, either because it wants more input or because it has
    // been flushed; only a failed write returns false.
    bool Drain(AVCodecContext* from, AVStream* to) {
        while (api->avcodec_receive_packet(from, packet) == 0) {
            // The muxer may choose its own time base when the header is written, so encoder times
            // must be converted: frame 3 at 1/30 s becomes 100 at 1/1000 s.
            api->av_packet_rescale_ts(packet, from->time_base, to->time_base);
            packet->stream_index = to->index;
            if (api->av_interleaved_write_frame(out, packet) < 0) return false;
        }
        return true;
    }

    // Has to run before the header is written, because the header describes every stream. On
    // failure the destructor frees what was made.
    bool AddAudio(const MovieTestTone& tone) {
        const AVCodec* codec = api->avcodec_find_encoder(AV_CODEC_ID_WMAV2);
        if (!codec) return false;
        audioStream = api->avformat_new_stream(out, nullptr);
        audioEnc = api->avcodec_alloc_context3(codec);
        if (!audioStream || !audioEnc) return false;
        // Planar floats: each channel has its own plane, which is how WriteToneUntil fills the
        // frame.
        audioEnc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audioEnc->sample_rate = static_cast<int>(tone.rate);
        api->av_channel_layout_default(&audioEnc->ch_layout, tone.channels);
        audioEnc->bit_rate = 128000;
        audioEnc->time_base = AVRational{1, static_cast<int>(tone.rate)};
        // Such containers keep the codec's setup data in their header, not in the packets; the
        // encoder has to know this before it is opened.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) audioEnc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (api->avcodec_open2(audioEnc, codec, nullptr) < 0) return false;
        if (api->avcodec_parameters_from_context(audioStream->codecpar, audioEnc) < 0) return false;
        audioStream->time_base = audioEnc->time_base;
        audioFrame = api->av_frame_alloc();
        if (!audioFrame) return false;
        audioFrame->format = audioEnc->sample_fmt;
        // The encoder sets its frame size when it is opened, so the frame can only be laid out
        // after that.
        audioFrame->nb_samples = audioEnc->frame_size;
        audioFrame->sample_rate = audioEnc->sample_rate;
        if (api->av_channel_layout_copy(&audioFrame->ch_layout, &audioEnc->ch_layout) < 0) return false;
        return api->av_frame_get_buffer(audioFrame, 0) == 0;
    }

    // Encodes whole frames of the tone until the given sample.
    bool WriteToneUntil(const MovieTestTone& tone, int64_t until) {
        if (!audioEnc) return true;
        // The angle the sine advances per sample: 440 Hz at 44100 samples a second gives about
        // 0.0627 radians.
        const double w = 2.0 * 3.14159265358979323846 * tone.frequency / tone.rate;
        // Whole frames may run past the target, and later calls make up for it. With frames of
        // 2048 samples and targets 1470, 2940, 4410 and 5880, the first three calls write one
        // frame each, up to 6144, and the fourth writes none.
        while (audioSamples < until) {
            // The encoder may still hold a reference to the frame it was last sent; this gives the
            // frame fresh storage in that case, so the new samples don't overwrite the old.
            if (api->av_frame_make_writable(audioFrame) < 0) return false;
            for (int c = 0; c < audioFrame->ch_layout.nb_channels; ++c) {
                auto* dst = reinterpret_cast<float*>(audioFrame->extended_data[c]);
                // The angle is taken from the sample's position in the whole track, so the wave
                // continues across frames without a click.
                for (int i = 0; i < audioFrame->nb_samples; ++i)
                    dst[i] = static_cast<float>(tone.amplitude * std::sin(w * static_cast<double>(audioSamples + i)));
            }
            // The time base is one sample, so the running sample count is the timestamp.
            audioFrame->pts = audioSamples;
            audioSamples += audioFrame->nb_samples;
            if (api->avcodec_send_frame(audioEnc, audioFrame) < 0 || !Drain(audioEnc, audioStream)) return false;
        }
        return true;
    }

    // A null frame tells the encoder that no more input comes; Drain then writes the packets it
    // held back. Without a sound track there is nothing to do.
    bool FlushAudio() {
        if (!audioEnc) return true;
        return api->avcodec_send_frame(audioEnc, nullptr) >= 0 && Drain(audioEnc, audioStream);
    }
};

// Declared here because the two public functions below call it ahead of its definition.
bool WriteMovie(const std::string& path, uint32_t width, uint32_t height, uint32_t frames, uint32_t fps,
                const MovieFramePainter& paint, const MovieTestTone* tone, std::string* error);

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool WriteTestMovie(const std::string& path, uint32_t width, uint32_t height, uint32_t frames, uint32_t fps,
                    const MovieFramePainter& paint, std::string* error) {
    return WriteMovie(path, width, height, frames, fps, paint, nullptr, error);
}

bool WriteTestMovie(const std::string& path, uint32_t width, uint32_t height, uint32_t frames, uint32_t fps,
                    const MovieFramePainter& paint, const MovieTestTone& tone, std::string* error) {
    // The rate is used as a divisor and as a time base, so zero must be stopped before the writer
    // sees it.
    if (tone.rate == 0 || tone.rate > 48000 || tone.channels < 1 || tone.channels > 2)
        return Fail(error, "bad tone format");
    return WriteMovie(path, width, height, frames, fps, paint, &tone, error);
}

namespace {

// The steps follow the muxer's order: all streams are set up, then the file is opened and the
// header written, then come the packets, and the trailer last. An error after the file was created
// leaves an incomplete file behind.
bool WriteMovie(const std::string& path, uint32_t width, uint32_t height, uint32_t frames, uint32_t fps,
                const MovieFramePainter& paint, const MovieTestTone* tone, std::string* error) {
    if (width == 0 || height == 0 || fps == 0) return Fail(error, "bad size or rate");
    Writer w;
    const ff::Api* api = w.api;
    if (!api) return Fail(error, "FFmpeg cannot be loaded");
    if (api->avformat_alloc_output_context2(&w.out, nullptr, "asf", path.c_str()) < 0 || !w.out)
        return Fail(error, "no ASF muxer");
    const AVCodec* codec = api->avcodec_find_encoder(AV_CODEC_ID_WMV2);
    if (!codec) return Fail(error, "no WMV2 encoder");
    w.stream = api->avformat_new_stream(w.out, nullptr);
    w.enc = api->avcodec_alloc_context3(codec);
    if (!w.stream || !w.enc) return Fail(error, "out of memory");
    w.enc->width = static_cast<int>(width);
    w.enc->height = static_cast<int>(height);
    w.enc->pix_fmt = AV_PIX_FMT_YUV420P;
    w.enc->time_base = AVRational{1, static_cast<int>(fps)};
    w.enc->framerate = AVRational{static_cast<int>(fps), 1};
    w.enc->gop_size = 1;
    w.enc->bit_rate = 8000000;
    // Low quantiser bounds keep the decoded picture close to the painted one.
    w.enc->qmin = 2;
    w.enc->qmax = 4;
    if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (api->avcodec_open2(w.enc, codec, nullptr) < 0) return Fail(error, "encoder refused the settings");
    if (api->avcodec_parameters_from_context(w.stream->codecpar, w.enc) < 0) return Fail(error, "stream parameters");
    w.stream->time_base = w.enc->time_base;
    if (tone && !w.AddAudio(*tone)) return Fail(error, "no WMA encoder for the tone");
    if (api->avio_open(&w.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(error, "cannot create the file");
    // Set only after the open succeeded, so the destructor closes nothing that was not opened.
    w.fileOpen = true;
    if (api->avformat_write_header(w.out, nullptr) < 0) return Fail(error, "header");

    w.frame = api->av_frame_alloc();
    w.packet = api->av_packet_alloc();
    if (!w.frame || !w.packet) return Fail(error, "out of memory");
    w.frame->format = w.enc->pix_fmt;
    w.frame->width = w.enc->width;
    w.frame->height = w.enc->height;
    if (api->av_frame_get_buffer(w.frame, 0) < 0) return Fail(error, "frame buffer");
    w.sws = api->sws_getContext(w.enc->width, w.enc->height, AV_PIX_FMT_BGR24, w.enc->width, w.enc->height,
                                AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!w.sws) return Fail(error, "colour conversion");
    // Rows of the painted picture are padded to 4 bytes: a width of 5 takes 16 bytes, not 15. The
    // painter gets this pitch and must step by it.
    const uint32_t pitch = (width * 3 + 3) & ~3u;
    std::vector<uint8_t> bgr(static_cast<size_t>(pitch) * height);
    for (uint32_t i = 0; i < frames; ++i) {
        // The same buffer is used for every frame, so pixels the painter leaves alone keep their
        // value from the frame before; the first frame starts out zeroed.
        paint(bgr.data(), pitch, i);
        if (api->av_frame_make_writable(w.frame) < 0) return Fail(error, "frame buffer");
        const uint8_t* src[4] = {bgr.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {static_cast<int>(pitch), 0, 0, 0};
        api->sws_scale(w.sws, src, srcStride, 0, w.enc->height, w.frame->data, w.frame->linesize);
        // The time base is one frame, so at 25 frames a second index 50 is shown at 2 s.
        w.frame->pts = i;
        if (api->avcodec_send_frame(w.enc, w.frame) < 0 || !w.Drain()) return Fail(error, "encode");
        // Brings the sound up to the end of this picture, which keeps both streams close together
        // for interleaving. At 44100 Hz and 30 frames a second the first target is 1470 samples.
        // Widening to 64 bits comes before the product, which would pass 32 bits after about
        // 97,000 frames.
        if (tone && !w.WriteToneUntil(*tone, static_cast<int64_t>(i + 1) * tone->rate / fps))
            return Fail(error, "encode the tone");
    }
    // Both encoders are flushed before the trailer, since no packet can follow it.
    if (api->avcodec_send_frame(w.enc, nullptr) < 0 || !w.Drain()) return Fail(error, "encode");
    if (!w.FlushAudio()) return Fail(error, "encode the tone");
    if (api->av_write_trailer(w.out) < 0) return Fail(error, "trailer");
    return true;
}

}  // namespace

}  // namespace plat
