// Small test movies: ASF with WMV2 video, every frame a key frame.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <vector>

#include "platform/movie.h"

namespace plat {

namespace {

struct Writer {
    AVFormatContext* out = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    bool fileOpen = false;

    ~Writer() {
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
        if (fileOpen) avio_closep(&out->pb);
        avformat_free_context(out);
    }

    bool Drain() {
        while (avcodec_receive_packet(enc, packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0) return false;
        }
        return true;
    }
};

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool WriteTestMovie(const std::string& path, uint32_t width, uint32_t height, uint32_t frames, uint32_t fps,
                    const MovieFramePainter& paint, std::string* error) {
    if (width == 0 || height == 0 || fps == 0) return Fail(error, "bad size or rate");
    Writer w;
    if (avformat_alloc_output_context2(&w.out, nullptr, "asf", path.c_str()) < 0 || !w.out)
        return Fail(error, "no ASF muxer");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    if (!codec) return Fail(error, "no WMV2 encoder");
    w.stream = avformat_new_stream(w.out, nullptr);
    w.enc = avcodec_alloc_context3(codec);
    if (!w.stream || !w.enc) return Fail(error, "out of memory");
    w.enc->width = static_cast<int>(width);
    w.enc->height = static_cast<int>(height);
    w.enc->pix_fmt = AV_PIX_FMT_YUV420P;
    w.enc->time_base = AVRational{1, static_cast<int>(fps)};
    w.enc->framerate = AVRational{static_cast<int>(fps), 1};
    w.enc->gop_size = 1;
    w.enc->bit_rate = 8000000;
    w.enc->qmin = 2;
    w.enc->qmax = 4;
    if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.enc, codec, nullptr) < 0) return Fail(error, "encoder refused the settings");
    if (avcodec_parameters_from_context(w.stream->codecpar, w.enc) < 0) return Fail(error, "stream parameters");
    w.stream->time_base = w.enc->time_base;
    if (avio_open(&w.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(error, "cannot create the file");
    w.fileOpen = true;
    if (avformat_write_header(w.out, nullptr) < 0) return Fail(error, "header");

    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.frame || !w.packet) return Fail(error, "out of memory");
    w.frame->format = w.enc->pix_fmt;
    w.frame->width = w.enc->width;
    w.frame->height = w.enc->height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return Fail(error, "frame buffer");
    w.sws = sws_getContext(w.enc->width, w.enc->height, AV_PIX_FMT_BGR24, w.enc->width, w.enc->height,
                           AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!w.sws) return Fail(error, "colour conversion");
    const uint32_t pitch = (width * 3 + 3) & ~3u;
    std::vector<uint8_t> bgr(static_cast<size_t>(pitch) * height);
    for (uint32_t i = 0; i < frames; ++i) {
        paint(bgr.data(), pitch, i);
        if (av_frame_make_writable(w.frame) < 0) return Fail(error, "frame buffer");
        const uint8_t* src[4] = {bgr.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {static_cast<int>(pitch), 0, 0, 0};
        sws_scale(w.sws, src, srcStride, 0, w.enc->height, w.frame->data, w.frame->linesize);
        w.frame->pts = i;
        if (avcodec_send_frame(w.enc, w.frame) < 0 || !w.Drain()) return Fail(error, "encode");
    }
    if (avcodec_send_frame(w.enc, nullptr) < 0 || !w.Drain()) return Fail(error, "encode");
    if (av_write_trailer(w.out) < 0) return Fail(error, "trailer");
    return true;
}

}  // namespace plat
