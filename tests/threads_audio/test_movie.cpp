// Movie textures: a generated ".wmv" played into a texture on the null
// graphics device, frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/NextMovie.h"
#include "engine/NextTex.h"
#include "tests/support/TestSupport.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};
const Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {40, 80, 160}, {200, 120, 20}};
constexpr uint32_t kFrames = 6;
constexpr uint32_t kWidth = 64, kHeight = 48;

// Frame i: the top half in colour i, the bottom half in colour i + 1.
void Paint(uint8_t* bgr, uint32_t pitch, uint32_t frame) {
    for (uint32_t y = 0; y < kHeight; ++y) {
        const Rgb c = kColours[(frame + (y >= kHeight / 2)) % kFrames];
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = bgr + y * pitch + 3 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
}

const std::string& MoviePath() {
    static kdtest::TempDir dir("movie");
    static std::string path = [] {
        std::string p = dir.File("opening.wmv");
        std::string error;
        EXPECT_TRUE(plat::WriteTestMovie(p, kWidth, kHeight, kFrames, 30, Paint, &error)) << error;
        return p;
    }();
    return path;
}

// The texel at (x, y) of an X8R8G8B8 level as {r, g, b}, and its alpha.
Rgb Texel(const std::vector<uint8_t>& level, uint32_t texWidth, uint32_t x, uint32_t y, uint8_t* alpha) {
    const uint8_t* p = &level[(static_cast<size_t>(y) * texWidth + x) * 4];
    *alpha = p[3];
    return {p[2], p[1], p[0]};
}

bool Near(Rgb a, Rgb b) {
    auto d = [](int x, int y) { return std::abs(x - y) <= 24; };
    return d(a.r, b.r) && d(a.g, b.g) && d(a.b, b.b);
}

class Movie : public ::testing::Test {
protected:
    void SetUp() override {
        MovieTexture::SetRealTimePacing(false);
        device = gfx::CreateNullDevice(320, 240);
        textures = CNextTexManager::Create(device.get());
        ASSERT_NE(nullptr, textures);
        ASSERT_FALSE(MoviePath().empty());
    }
    void TearDown() override {
        CNextMovie::SetCurrent(nullptr);
        textures->Release();
    }

    // Polls until the movie ends; checks each new frame's colours.
    uint32_t PlayToEnd(CNextMovie& movie, int* wrongFrames) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        uint32_t seen = movie.GetMovieTexture().GetFramesCopied();
        for (bool more = true; more;) {
            // The end can be reported by the same update that copies the last frame.
            more = movie.Update();
            EXPECT_LT(std::chrono::steady_clock::now(), until) << "the movie never ended";
            if (std::chrono::steady_clock::now() > until) break;
            const uint32_t copied = movie.GetMovieTexture().GetFramesCopied();
            if (copied == seen) continue;
            seen = copied;
            std::vector<uint8_t> level;
            if (!device->ReadLevel(movie.GetMovieTexture().GetTexture(), 0, level)) {
                ADD_FAILURE() << "no texture to read back at frame " << seen;
                break;
            }
            uint8_t alpha = 0;
            const Rgb top = Texel(level, kWidth, 32, 4, &alpha);
            EXPECT_EQ(0xFF, alpha);
            const Rgb bottom = Texel(level, kWidth, 32, kHeight - 4, &alpha);
            // Which frame this is, by its colours: frames come in order.
            int frame = -1;
            for (int i = 0; i < int(kFrames); ++i)
                if (Near(top, kColours[i]) && Near(bottom, kColours[(i + 1) % kFrames])) frame = i;
            if (frame < 0 || frame <= lastFrame) {
                ++*wrongFrames;
                ADD_FAILURE() << "frame after " << lastFrame << ": top " << int(top.r) << "," << int(top.g) << ","
                              << int(top.b) << " bottom " << int(bottom.r) << "," << int(bottom.g) << ","
                              << int(bottom.b);
            }
            lastFrame = frame;
        }
        return seen;
    }

    std::unique_ptr<gfx::Device> device;
    INextTexManager* textures = nullptr;
    int lastFrame = -1;
    int owner = 0;
};

TEST_F(Movie, PlaysEveryFrameIntoTheMovieTextureTopRowFirst) {
    CNextMovie movie;
    ASSERT_TRUE(movie.Open(device.get(), textures, &owner, MoviePath().c_str(), 1.0f, 0.0f));
    INextTex* entry = textures->Find("MOVIE");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(entry, movie.GetTextureEntry());
    uint32_t w = 0, h = 0;
    gfx::Format f = gfx::Format::Unknown;
    entry->GetInfo(&w, &h, &f);
    EXPECT_EQ(kWidth, w);
    EXPECT_EQ(kHeight, h);
    EXPECT_EQ(gfx::Format::X8R8G8B8, f);
    EXPECT_EQ(entry->GetTexture(), movie.GetMovieTexture().GetTexture());
    entry->Release();  // the reference Find gave

    EXPECT_TRUE(movie.Update()) << "no event before the movie runs";
    ASSERT_TRUE(movie.Play());
    int wrong = 0;
    EXPECT_EQ(kFrames, PlayToEnd(movie, &wrong));
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(int(kFrames) - 1, lastFrame);
    movie.Stop();
    movie.Close();
    EXPECT_EQ(nullptr, textures->Find("MOVIE"));
}

TEST_F(Movie, FocusLossStopsAndRegainRunsOnToTheEnd) {
    CNextMovie movie;
    ASSERT_TRUE(movie.Open(device.get(), textures, &owner, MoviePath().c_str(), 1.0f, 0.0f));
    CNextMovie::SetCurrent(&movie);
    ASSERT_TRUE(movie.Play());
    int wrong = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (movie.GetMovieTexture().GetFramesCopied() < 2 && std::chrono::steady_clock::now() < until)
        ASSERT_TRUE(movie.Update());
    CNextMovie::StopCurrent();
    const uint32_t before = movie.GetMovieTexture().GetFramesCopied();
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(movie.Update());
    EXPECT_EQ(before, movie.GetMovieTexture().GetFramesCopied()) << "stopped: no frames";
    CNextMovie::RestartCurrent();
    const uint32_t total = PlayToEnd(movie, &wrong);
    EXPECT_GT(total, before) << "runs on from where it stood";
    EXPECT_LE(total, kFrames);
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(int(kFrames) - 1, lastFrame) << "the last frame comes after the restart";
}

TEST_F(Movie, ClosingNeverHangsOnAWaitingStreamThread) {
    for (int i = 0; i < 5; ++i) {
        CNextMovie movie;
        ASSERT_TRUE(movie.Open(device.get(), textures, &owner, MoviePath().c_str(), 1.0f, 0.0f));
        ASSERT_TRUE(movie.Play());
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let a frame wait
        movie.Stop();  // closes the graph while nobody polls
        movie.Close();
    }
    MovieTexture alone;
    ASSERT_EQ(0, alone.Open(device.get(), MoviePath().c_str(), 1.0f, 0.0f));
    alone.Run();
    EXPECT_EQ(1, alone.WaitFrame(5000));
}  // the destructor closes with a frame pending

TEST_F(Movie, ReopenPlaysTheSameMovieAgain) {
    MovieTexture movie;
    ASSERT_EQ(0, movie.Open(device.get(), MoviePath().c_str(), 0.5f, -0.5f));
    for (int pass = 0; pass < 2; ++pass) {
        movie.Run();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int event = 0;
        while (event != plat::kMovieEventComplete && std::chrono::steady_clock::now() < until) {
            movie.WaitFrame(4);
            event = movie.GetEvent();
        }
        EXPECT_EQ(plat::kMovieEventComplete, event) << "pass " << pass;
        EXPECT_EQ(kFrames, movie.GetFramesCopied()) << "pass " << pass;
        EXPECT_EQ(0, movie.GetEvent()) << "the end is reported once";
        if (pass == 0) {
            ASSERT_EQ(0, movie.Reopen());
        }
    }
}

TEST_F(Movie, RefusesWhatItCannotOpen) {
    kdtest::TempDir dir("notmovie");
    const std::string junk = dir.Write("junk.wmv", std::vector<uint8_t>(500, 0x41));
    CNextMovie movie;
    EXPECT_FALSE(movie.Open(device.get(), textures, nullptr, MoviePath().c_str(), 1, 0)) << "no owner";
    EXPECT_FALSE(movie.Open(device.get(), textures, &owner, nullptr, 1, 0)) << "no path";
    EXPECT_FALSE(movie.Open(device.get(), textures, &owner, junk.c_str(), 1, 0));
    EXPECT_FALSE(movie.Open(device.get(), textures, &owner, dir.File("missing.wmv").c_str(), 1, 0));
    EXPECT_EQ(nullptr, textures->Find("MOVIE")) << "a failed open leaves no entry";
    EXPECT_FALSE(movie.Play());
    EXPECT_EQ(-1, movie.GetMovieTexture().GetEvent());
}

TEST(MovieTextureSize, PowerOfTwoDevices) {
    struct Case { uint32_t w, h; bool pow2; uint32_t tw, th; };
    for (const Case c : {Case{640, 360, true, 1024, 512}, Case{640, 360, false, 640, 360}, Case{1, 1, true, 2, 2},
                         Case{512, 256, true, 512, 256}}) {
        uint32_t tw = 0, th = 0;
        NextMovieTextureSize(c.w, c.h, c.pow2, &tw, &th);
        EXPECT_EQ(c.tw, tw) << c.w << "x" << c.h;
        EXPECT_EQ(c.th, th) << c.w << "x" << c.h;
    }
}

TEST(MovieFrameCopy, ConvertsBgrToTexels) {
    const uint8_t bgr[6] = {0x10, 0x80, 0xF8, 0xFF, 0x00, 0x08};  // (b,g,r) = (16,128,248), (255,0,8)
    uint32_t x8[2];
    NextMovieConvertRow(bgr, 2, gfx::Format::X8R8G8B8, reinterpret_cast<uint8_t*>(x8));
    EXPECT_EQ(0xFFF88010u, x8[0]);
    EXPECT_EQ(0xFF0800FFu, x8[1]);
    uint16_t a1[2];
    NextMovieConvertRow(bgr, 2, gfx::Format::A1R5G5B5, reinterpret_cast<uint8_t*>(a1));
    EXPECT_EQ(0x8000 | (0xF8 >> 3) << 10 | (0x80 >> 3) << 5 | (0x10 >> 3), a1[0]);
    EXPECT_EQ(0x8000 | (0x08 >> 3) << 10 | 0 | (0xFF >> 3), a1[1]);
}

}  // namespace
