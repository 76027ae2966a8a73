// Run with a libavformat that lacks its functions first in the library path:
// every movie call fails as an unreadable file does, and says why once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/ffmpeg/FfmpegApi.h"
#include "platform/ffmpeg/MovieAudio.h"
#include "platform/movie.h"

namespace {

struct Renderer : plat::MovieRenderer {
    bool SetMediaType(const plat::MovieVideoFormat&) override {
        ++calls;
        return true;
    }
    void RenderSample(const uint8_t*) override { ++calls; }
    int calls = 0;
};

TEST(NoFfmpeg, MoviesFailAsUnreadableFilesAndTheReasonIsLoggedOnce) {
    testing::internal::CaptureStderr();
    Renderer renderer;
    std::string error;
    // A movie that plays where FFmpeg loads (the staged opening).
    EXPECT_EQ(nullptr, plat::MoviePlayer::Open(KD_GOOD_MOVIE, &renderer, &error));
    EXPECT_EQ("cannot open", error);
    EXPECT_EQ(0, renderer.calls);

    std::vector<int16_t> pcm = {1, 2};
    plat::PcmFormat format;
    format.channels = 7;
    EXPECT_FALSE(plat::DecodeMovieAudio(KD_GOOD_MOVIE, 44100, &pcm, &format));
    EXPECT_TRUE(pcm.empty());
    EXPECT_EQ(7, format.channels) << "left untouched";

    error.clear();
    EXPECT_FALSE(plat::WriteTestMovie(
        testing::TempDir() + "no_ffmpeg.wmv", 8, 8, 1, 30, [](uint8_t*, uint32_t, uint32_t) {}, &error));
    EXPECT_FALSE(error.empty());
    const std::string log = testing::internal::GetCapturedStderr();

    const std::string line = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR) + ": av_find_best_stream";
    const size_t at = log.find(line);
    EXPECT_NE(std::string::npos, at) << log;
    EXPECT_EQ(std::string::npos, log.find(line, at + 1)) << "one line, not one a call:\n" << log;
    EXPECT_EQ(nullptr, plat::ff::Get());
}

}  // namespace
