/*
 * Checks the run-time loading of the FFmpeg libraries from a list of library names, one for each
 * Lib slot. The tests call Load with the default list, or with a list made wrong on purpose, then
 * look at the returned table or at the text left in missing. The last test goes through Get, which
 * hands the same table to every caller here.
 */
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/ffmpeg/FfmpegApi.h"

namespace {

using plat::ff::Lib;

// Copies the default list and changes one entry, so a failure can come only from that slot. The
// Lib value is used as the index, so its order must match the list's.
std::vector<std::string> WithSlot(Lib slot, const std::string& soname) {
    std::vector<std::string> names = plat::ff::DefaultSonames();
    names[static_cast<size_t>(slot)] = soname;
    return names;
}

TEST(FfmpegLoader, FillsATableWhoseFunctionsWork) {
    std::string missing;
    const auto api = plat::ff::Load(plat::ff::DefaultSonames(), &missing);
    ASSERT_NE(nullptr, api) << missing;
    AVFrame* frame = api->av_frame_alloc();
    ASSERT_NE(nullptr, frame);
    frame->format = AV_PIX_FMT_BGR24;
    frame->width = 4;
    frame->height = 2;
    EXPECT_EQ(0, api->av_frame_get_buffer(frame, 0));
    EXPECT_NE(nullptr, frame->data[0]);
    // av_frame_free takes the pointer's address and nulls it, which the next check relies on.
    api->av_frame_free(&frame);
    EXPECT_EQ(nullptr, frame);
}

TEST(FfmpegLoader, AMissingLibraryOrSymbolFailsAndIsNamed) {
    const std::string avutil = plat::ff::DefaultSonames()[static_cast<size_t>(Lib::avutil)];
    struct Case {
        const char* what;
        std::vector<std::string> sonames;
        std::string named;  // what *missing must hold
    };
    const Case cases[] = {
        {"no such avformat", WithSlot(Lib::avformat, "libavformat.so.0-none"), "libavformat.so.0-none"},
        {"no such avutil (first loaded)", WithSlot(Lib::avutil, "libavutil.so.0-none"), "libavutil.so.0-none"},
        // A library that loads but lacks the functions looked up in it.
        {"avutil in the avformat slot", WithSlot(Lib::avformat, avutil), avutil + ": av_find_best_stream"},
        {"avutil in the swscale slot", WithSlot(Lib::swscale, avutil), avutil + ": sws_freeContext"},
        {"a short list", {avutil}, "FFmpeg library list"},
    };
    for (const Case& c : cases) {
        std::string missing;
        EXPECT_EQ(nullptr, plat::ff::Load(c.sonames, &missing)) << c.what;
        EXPECT_EQ(c.named, missing) << c.what;
    }
}

TEST(FfmpegLoader, TwoThreadsGetTheSameTable) {
    std::latch start(2);
    const plat::ff::Api* seen[2] = {};
    auto ask = [&](int i) {
        // Neither thread passes until both have arrived, so the two calls to Get fall as close
        // together as the scheduler allows.
        start.arrive_and_wait();
        seen[i] = plat::ff::Get();
    };
    std::thread a(ask, 0), b(ask, 1);
    a.join();
    b.join();
    ASSERT_NE(nullptr, seen[0]);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], plat::ff::Get());
    EXPECT_NE(nullptr, seen[0]->avformat_open_input);
}

}  // namespace
