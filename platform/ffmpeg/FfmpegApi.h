// FFmpeg reached through a table of function pointers. The libraries are
// opened with dlopen when the first movie needs them, so a process that plays
// no movie never maps them (nor the hundred libraries they pull in). The
// headers still give the types, macros and inline helpers.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>
#include <vector>

namespace plat::ff {

#define KD_FF_FUNCTIONS(X)                                                  \
    X(avutil, av_channel_layout_copy)                                       \
    X(avutil, av_channel_layout_default)                                    \
    X(avutil, av_channel_layout_uninit)                                     \
    X(avutil, av_frame_alloc)                                               \
    X(avutil, av_frame_free)                                                \
    X(avutil, av_frame_get_buffer)                                          \
    X(avutil, av_frame_make_writable)                                       \
    X(avutil, av_frame_unref)                                               \
    X(swresample, swr_alloc_set_opts2)                                      \
    X(swresample, swr_convert)                                              \
    X(swresample, swr_free)                                                 \
    X(swresample, swr_get_out_samples)                                      \
    X(swresample, swr_init)                                                 \
    X(swscale, sws_freeContext)                                             \
    X(swscale, sws_getContext)                                              \
    X(swscale, sws_scale)                                                   \
    X(avcodec, av_packet_alloc)                                             \
    X(avcodec, av_packet_free)                                              \
    X(avcodec, av_packet_rescale_ts)                                        \
    X(avcodec, av_packet_unref)                                             \
    X(avcodec, avcodec_alloc_context3)                                      \
    X(avcodec, avcodec_find_encoder)                                        \
    X(avcodec, avcodec_free_context)                                        \
    X(avcodec, avcodec_open2)                                               \
    X(avcodec, avcodec_parameters_from_context)                             \
    X(avcodec, avcodec_parameters_to_context)                               \
    X(avcodec, avcodec_receive_frame)                                       \
    X(avcodec, avcodec_receive_packet)                                      \
    X(avcodec, avcodec_send_frame)                                          \
    X(avcodec, avcodec_send_packet)                                         \
    X(avformat, av_find_best_stream)                                        \
    X(avformat, av_interleaved_write_frame)                                 \
    X(avformat, av_read_frame)                                              \
    X(avformat, av_write_trailer)                                           \
    X(avformat, avformat_alloc_output_context2)                             \
    X(avformat, avformat_close_input)                                       \
    X(avformat, avformat_find_stream_info)                                  \
    X(avformat, avformat_free_context)                                      \
    X(avformat, avformat_new_stream)                                        \
    X(avformat, avformat_open_input)                                        \
    X(avformat, avformat_write_header)                                      \
    X(avformat, avio_closep)                                                \
    X(avformat, avio_open)

struct Api {
#define KD_FF_MEMBER(lib, name) decltype(&::name) name = nullptr;
    KD_FF_FUNCTIONS(KD_FF_MEMBER)
#undef KD_FF_MEMBER
};

// The five libraries in load order: avutil, swresample, swscale, avcodec,
// avformat.
enum class Lib { avutil, swresample, swscale, avcodec, avformat };
constexpr int kLibCount = 5;

// The sonames the headers were written for ("libavformat.so.59"...), in the
// order of Lib.
std::vector<std::string> DefaultSonames();

// Opens the libraries named (one per Lib, in its order) and fills a table.
// Null when a library does not open or a symbol is absent; *missing then
// names it. The libraries stay loaded for the life of the process.
std::unique_ptr<Api> Load(const std::vector<std::string>& sonames, std::string* missing);

// The process's table, loaded from DefaultSonames() on the first call (once,
// whichever thread calls first). Null when FFmpeg cannot be loaded, after one
// debug line naming what is missing.
const Api* Get();

}  // namespace plat::ff
