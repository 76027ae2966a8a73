// Movie textures: a generated ".wmv" played into a texture on the null
// graphics device, frame by frame, and its sound track into an offline mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/NextMovie.h"
#include "engine/NextTex.h"
#include "platform/audio.h"
#include "tests/support/TestSupport.h"

namespace {

// Generates two short movies on first use, plays them through CNextMovie or a bare MovieTexture on
// a null device, and compares the texels, frame counts and mixed sound with what was painted or
// synthesised. Each painted frame has its own pair of colours, so a texture read back tells which
// frame it holds. Tests open, run, poll until the end event and close; the wait loops carry a
// deadline so that a stuck movie fails instead of hanging. The sound output, the current movie and
// the clock mode are static settings shared by all movies, so they are set before a movie needs
// them and cleared afterwards.
struct Rgb {
    uint8_t r, g, b;
};
// The number of colours must equal kFrames, because Paint and PlayToEnd index this table modulo
// kFrames.
const Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {40, 80, 160}, {200, 120, 20}};
constexpr uint32_t kFrames = 6;
constexpr uint32_t kWidth = 64, kHeight = 48;

// Frame i: the top half in colour i, the bottom half in colour i + 1.
void Paint(uint8_t* bgr, uint32_t pitch, uint32_t frame) {
    for (uint32_t y = 0; y < kHeight; ++y) {
        // The comparison adds 1 for the lower half. Frame 5 at row 24 gives (5 + 1) % 6 = 0, so
        // the last frame is colour 5 over colour 0, and longer movies repeat the cycle from frame
        // 6.
        const Rgb c = kColours[(frame + (y >= kHeight / 2)) % kFrames];
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Rows are found by the given pitch, not by 3 * kWidth, so padded rows work too.
            uint8_t* p = bgr + y * pitch + 3 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
}

// The function-local statics write the file once, at the first call, and later tests reuse it. The
// directory is declared before the path because the initialiser of the path writes into it.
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

// Half a second of a 1 kHz tone at half of full scale, at another rate than
// the mixer's, so the sound goes through the resampler.
constexpr uint32_t kToneFrames = 15;
constexpr uint32_t kMixRate = 48000;
const plat::MovieTestTone kTone{44100, 2, 1000.0, 0.5};

// Works like MoviePath, with the tone added. Its 15 frames at 30 a second last as long as the half
// second of sound, and their colours repeat after the sixth.
const std::string& ToneMoviePath() {
    static kdtest::TempDir dir("movietone");
    static std::string path = [] {
        std::string p = dir.File("tone.wmv");
        std::string error;
        EXPECT_TRUE(plat::WriteTestMovie(p, kWidth, kHeight, kToneFrames, 30, Paint, kTone, &error)) << error;
        return p;
    }();
    return path;
}

// Level in dB of full scale of one channel over [from, to) frames of a
// stereo mix, and the tone's frequency by its zero crossings.
struct Measure {
    double db;
    double hz;
};
// Samples are interleaved, so channel 0 is left and 1 is right. The range must not be empty, since
// its length is a divisor, and the mix must hold at least 2 * to samples.
Measure MeasureChannel(const std::vector<int16_t>& mix, int channel, uint32_t from, uint32_t to) {
    double sum = 0;
    int crossings = 0;
    for (uint32_t i = from; i < to; ++i) {
        const double v = mix[2 * i + channel] / 32768.0;
        sum += v * v;
        // A zero sample counts as positive. The first test on i keeps the look-back inside the
        // window.
        if (i > from && (mix[2 * (i - 1) + channel] < 0) != (mix[2 * i + channel] < 0)) ++crossings;
    }
    const double rms = std::sqrt(sum / (to - from));
    // The floor of 1e-9 makes pure silence read -180 dB instead of minus infinity. A cycle crosses
    // zero twice: 1 kHz over 14400 frames at 48 kHz has about 600 crossings, and 600 / 2 * 48000 /
    // 14400 = 1000 Hz.
    return {20.0 * std::log10(std::max(rms, 1e-9)), crossings / 2.0 * kMixRate / (to - from)};
}

// Consecutive calls return consecutive stretches of the mix, so a test moves the sound forward in
// time by calling this.
std::vector<int16_t> RenderMix(plat::AudioDevice& device, uint32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(device.Render(out.data(), frames));
    return out;
}

// Demands exact zeros, not merely a low level; an empty mix counts as silent.
bool AllSilent(const std::vector<int16_t>& mix) {
    return std::all_of(mix.begin(), mix.end(), [](int16_t s) { return s == 0; });
}

// The texel at (x, y) of an X8R8G8B8 level as {r, g, b}, and its alpha.
Rgb Texel(const std::vector<uint8_t>& level, uint32_t texWidth, uint32_t x, uint32_t y, uint8_t* alpha) {
    // Assumes rows of exactly texWidth texels of four bytes, without padding.
    const uint8_t* p = &level[(static_cast<size_t>(y) * texWidth + x) * 4];
    *alpha = p[3];
    // The bytes lie in memory as blue, green, red, alpha, so they are picked in reverse.
    return {p[2], p[1], p[0]};
}

// The tolerance absorbs the loss of video coding and still cannot confuse two colours: any two
// entries of kColours differ by at least 95 in some channel, while two colours near the same texel
// differ by at most 48.
bool Near(Rgb a, Rgb b) {
    auto d = [](int x, int y) { return std::abs(x - y) <= 24; };
    return d(a.r, b.r) && d(a.g, b.g) && d(a.b, b.b);
}

// Fixture with a null device and a texture manager. Movies are locals of the tests, so they are
// gone before TearDown releases the manager, and the device goes last, with the fixture.
class Movie : public ::testing::Test {
protected:
    void SetUp() override {
        // Without real-time pacing a test need not sit through the movie's running time.
        MovieTexture::SetRealTimePacing(false);
        device = gfx::CreateNullDevice(320, 240);
        textures = CNextTexManager::Create(device.get());
        ASSERT_NE(nullptr, textures);
        ASSERT_FALSE(MoviePath().empty());
    }
    void TearDown() override {
        // Both static pointers would outlive the test and dangle in the next one, so they are
        // cleared here.
        MovieTexture::SetAudioOutput(nullptr);
        CNextMovie::SetCurrent(nullptr);
        textures->Release();
    }

    // Polls until the movie ends; checks each new frame's colours.
    uint32_t PlayToEnd(CNextMovie& movie, int* wrongFrames) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Starts from the present count, so frames copied before the call are not checked again.
        uint32_t seen = movie.GetMovieTexture().GetFramesCopied();
        for (bool more = true; more;) {
            // The end can be reported by the same update that copies the last frame.
            more = movie.Update();
            EXPECT_LT(std::chrono::steady_clock::now(), until) << "the movie never ended";
            // EXPECT_LT only records the failure; this break is what ends the loop.
            if (std::chrono::steady_clock::now() > until) break;
            const uint32_t copied = movie.GetMovieTexture().GetFramesCopied();
            // An update without a new frame is normal; the texture is read back only when the
            // count has moved.
            if (copied == seen) continue;
            seen = copied;
            std::vector<uint8_t> level;
            if (!device->ReadLevel(movie.GetMovieTexture().GetTexture(), 0, level)) {
                ADD_FAILURE() << "no texture to read back at frame " << seen;
                break;
            }
            uint8_t alpha = 0;
            // Rows 4 and 44 lie well away from the colour edge at row 24, where coding may blend
            // the halves. A picture upside down would match no frame, since colour i + 1 over
            // colour i is never one of the pairs.
            const Rgb top = Texel(level, kWidth, 32, 4, &alpha);
            EXPECT_EQ(0xFF, alpha);
            const Rgb bottom = Texel(level, kWidth, 32, kHeight - 4, &alpha);
            // Which frame this is, by its colours: frames come in order.
            int frame = -1;
            // The modulo closes the cycle: frame 5 is recognised by colour 5 above colour 0.
            for (int i = 0; i < int(kFrames); ++i)
                if (Near(top, kColours[i]) && Near(bottom, kColours[(i + 1) % kFrames])) frame = i;
            // Order must rise strictly, but gaps pass here; callers detect missing frames by the
            // returned count.
            if (frame < 0 || frame <= lastFrame) {
                ++*wrongFrames;
                ADD_FAILURE() << "frame after " << lastFrame << ": top " << int(top.r) << "," << int(top.g) << ","
                              << int(top.b) << " bottom " << int(bottom.r) << "," << int(bottom.g) << ","
                              << int(bottom.b);
            }
            // After an unrecognised frame this is -1 again, so the next one is accepted at any
            // position.
            lastFrame = frame;
        }
        // The total since the movie was opened, including frames copied before this call.
        return seen;
    }

    std::unique_ptr<gfx::Device> device;
    INextTexManager* textures = nullptr;
    // Index of the last frame PlayToEnd recognised, or -1; tests read it afterwards to see that
    // the movie reached its final frame.
    int lastFrame = -1;
    // Only its address matters: Open refuses a null owner.
    int owner = 0;
};

TEST_F(Movie, PlaysEveryFrameIntoTheMovieTextureTopRowFirst) {
    CNextMovie movie;
    ASSERT_TRUE(movie.Open(device.get(), textures, &owner, MoviePath().c_str(), 1.0f, 0.0f));
    // Open registers the texture under this fixed name, and Close must remove it again, as the
    // last check of this test shows.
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
    // The count proves that no frame was skipped, which the rising order alone would not.
    EXPECT_EQ(kFrames, PlayToEnd(movie, &wrong));
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(int(kFrames) - 1, lastFrame);
    movie.Stop();
    movie.Close();
    EXPECT_EQ(nullptr, textures->Find("MOVIE"));
}

// On the stepped clock each update is 1/60 s of the movie, and the update
// waits for the frames that came due: after update k the 30-frame-a-second
// movie has shown every frame whose time (the file keeps milliseconds: 0, 33,
// 67, 100...) is at most k/60 s, whatever the machine's speed; it ends with
// the update that shows its last frame, and stands still while stopped.
TEST_F(Movie, TheSteppedClockShowsTheFramesDueByTheUpdates) {
    // The clock mode is static, so it is switched on just around Open. The result is kept and
    // asserted only after the switch is back, because a failing ASSERT_TRUE leaves the test at
    // once.
    MovieTexture::SetSteppedClock(true);
    CNextMovie movie;
    const bool opened = movie.Open(device.get(), textures, &owner, MoviePath().c_str(), 1.0f, 0.0f);
    MovieTexture::SetSteppedClock(false);
    ASSERT_TRUE(opened);
    CNextMovie::SetCurrent(&movie);
    ASSERT_TRUE(movie.Play());
    // Frame times are 0, 33, 67, 100, 133 and 167 ms. Two updates reach 33.3 ms, so two frames are
    // due; four reach 66.7 ms, just short of 67, so it is still two; five reach 83.3 ms and make
    // three.
    auto due = [](uint32_t updates) {
        uint32_t n = 0;
        // The small addend keeps a frame that falls exactly on an update, such as 100 ms at update
        // 6, from being lost to rounding.
        for (uint32_t i = 0; i < kFrames; ++i) n += std::lround(i * 1000.0 / 30.0) <= updates * 1000.0 / 60.0 + 1e-6;
        return n;
    };
    uint32_t k = 0;
    bool playing = true;
    while (playing && k < 40) {
        playing = movie.Update();
        ++k;
        EXPECT_EQ(due(k), movie.GetMovieTexture().GetFramesCopied()) << "after update " << k;
        // The six updates made while stopped are not counted in k. Had they moved the clock, it
        // would stand at 166.7 ms with five frames shown instead of two.
        if (k == 4) {
            CNextMovie::StopCurrent();
            for (int i = 0; i < 6; ++i) EXPECT_TRUE(movie.Update());
            EXPECT_EQ(due(4), movie.GetMovieTexture().GetFramesCopied()) << "stopped: the clock stands";
            CNextMovie::RestartCurrent();
        }
    }
    EXPECT_FALSE(playing);
    // Ten updates reach 166.7 ms, just before the last frame; the eleventh reaches 183.3 ms and
    // shows it.
    EXPECT_EQ(11u, k) << "the end comes with the last frame, at 167 ms";
}

TEST_F(Movie, FocusLossStopsAndRegainRunsOnToTheEnd) {
    CNextMovie movie;
    ASSERT_TRUE(movie.Open(device.get(), textures, &owner, MoviePath().c_str(), 1.0f, 0.0f));
    CNextMovie::SetCurrent(&movie);
    ASSERT_TRUE(movie.Play());
    int wrong = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Waits until the movie is under way, so that the stop falls in the middle of it.
    while (movie.GetMovieTexture().GetFramesCopied() < 2 && std::chrono::steady_clock::now() < until)
        ASSERT_TRUE(movie.Update());
    CNextMovie::StopCurrent();
    const uint32_t before = movie.GetMovieTexture().GetFramesCopied();
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(movie.Update());
    EXPECT_EQ(before, movie.GetMovieTexture().GetFramesCopied()) << "stopped: no frames";
    CNextMovie::RestartCurrent();
    // lastFrame is still -1 here, so the first frame after the restart may have any index, and
    // only the order from there on is checked.
    const uint32_t total = PlayToEnd(movie, &wrong);
    EXPECT_GT(total, before) << "runs on from where it stood";
    EXPECT_LE(total, kFrames);
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(int(kFrames) - 1, lastFrame) << "the last frame comes after the restart";
}

// Odd passes sleep so that the stream can have a frame ready; even passes close right after Play.
// Both timings must end without anyone polling.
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
    // MovieTexture reports success as 0, whereas CNextMovie returns true.
    ASSERT_EQ(0, movie.Open(device.get(), MoviePath().c_str(), 0.5f, -0.5f));
    for (int pass = 0; pass < 2; ++pass) {
        movie.Run();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int event = 0;
        while (event != plat::kMovieEventComplete && std::chrono::steady_clock::now() < until) {
            // The short wait lets a frame arrive and be copied between two looks at the event.
            movie.WaitFrame(4);
            event = movie.GetEvent();
        }
        EXPECT_EQ(plat::kMovieEventComplete, event) << "pass " << pass;
        // Holds on the second pass too, so Reopen must start the count from zero again.
        EXPECT_EQ(kFrames, movie.GetFramesCopied()) << "pass " << pass;
        EXPECT_EQ(0, movie.GetEvent()) << "the end is reported once";
        if (pass == 0) {
            ASSERT_EQ(0, movie.Reopen());
        }
    }
}

TEST_F(Movie, RefusesWhatItCannotOpen) {
    kdtest::TempDir dir("notmovie");
    // Five hundred equal bytes form a readable file that is not a movie, unlike the missing file
    // tried below.
    const std::string junk = dir.Write("junk.wmv", std::vector<uint8_t>(500, 0x41));
    CNextMovie movie;
    EXPECT_FALSE(movie.Open(device.get(), textures, nullptr, MoviePath().c_str(), 1, 0)) << "no owner";
    EXPECT_FALSE(movie.Open(device.get(), textures, &owner, nullptr, 1, 0)) << "no path";
    EXPECT_FALSE(movie.Open(device.get(), textures, &owner, junk.c_str(), 1, 0));
    EXPECT_FALSE(movie.Open(device.get(), textures, &owner, dir.File("missing.wmv").c_str(), 1, 0));
    EXPECT_EQ(nullptr, textures->Find("MOVIE")) << "a failed open leaves no entry";
    EXPECT_FALSE(movie.Play());
    // -1 means that no movie is open, as distinct from 0, which means no event.
    EXPECT_EQ(-1, movie.GetMovieTexture().GetEvent());
}

// Adds an offline mixer as the sound output. The base TearDown clears that output before the mixer
// is destroyed with the fixture.
class MovieSound : public Movie {
protected:
    void SetUp() override {
        Movie::SetUp();
        mixer = plat::AudioDevice::OpenOffline(plat::PcmFormat{2, kMixRate, 16});
        ASSERT_NE(nullptr, mixer);
        ASSERT_FALSE(ToneMoviePath().empty());
        MovieTexture::SetAudioOutput(mixer.get());
    }
    std::unique_ptr<plat::AudioDevice> mixer;
};

TEST_F(MovieSound, TrackReachesTheMixAtTheMovieVolumeAndPan) {
    // Levels relative to the movie at full volume, centre pan.
    struct Case { float volume, pan; double left, right; };
    // The RMS of a sine is its amplitude over the square root of 2: 0.5 gives 0.354, or about
    // -9.03 dB.
    const double full = 20.0 * std::log10(kTone.amplitude / std::sqrt(2.0));
    double reference[2] = {0, 0};
    // Halving a level is 20 * log10(0.5) = -6.02 dB, and pan lowers only the side it moves away
    // from. The full-volume centre case must come first because it fills the reference for the
    // others; -100 marks a channel expected silent.
    for (const Case c : {Case{1, 0, 0, 0}, Case{0.5f, 0, -6.02, -6.02}, Case{1, -0.5f, 0, -6.02},
                         Case{1, 0.5f, -6.02, 0}, Case{1, 1, -100, 0}}) {
        MovieTexture movie;
        ASSERT_EQ(0, movie.Open(device.get(), ToneMoviePath().c_str(), c.volume, c.pan));
        ASSERT_TRUE(movie.HasAudio());
        EXPECT_TRUE(AllSilent(RenderMix(*mixer, kMixRate / 10))) << "nothing before the run";
        movie.Run();
        const std::vector<int16_t> mix = RenderMix(*mixer, kMixRate / 2);
        for (int ch = 0; ch < 2; ++ch) {
            // The window from 0.1 s to 0.4 s leaves out the start and the end of the half-second
            // tone.
            const Measure m = MeasureChannel(mix, ch, kMixRate / 10, kMixRate * 4 / 10);
            if (c.volume == 1 && c.pan == 0) {
                reference[ch] = m.db;
                EXPECT_NEAR(full, m.db, 1.0) << "channel " << ch << ": the tone at full volume";
                EXPECT_NEAR(kTone.frequency, m.hz, 20.0) << "channel " << ch;
            }
            const double expected = ch ? c.right : c.left;
            // A silent channel measures -180 dB, about 171 dB under the reference, so a bound is
            // tested instead of an exact level.
            if (expected <= -100)
                EXPECT_LT(m.db - reference[ch], -80.0) << "channel " << ch << " silenced by pan " << c.pan;
            else
                EXPECT_NEAR(expected, m.db - reference[ch], 0.05)
                    << "channel " << ch << " volume " << c.volume << " pan " << c.pan;
        }
    }
}

TEST_F(MovieSound, FocusLossPausesTheTrackAndRegainContinuesIt) {
    // At 0.6 s this outlasts the half-second track, so the comparison also covers its end.
    const uint32_t total = kMixRate * 6 / 10;
    std::vector<int16_t> straight;
    {
        MovieTexture movie;
        ASSERT_EQ(0, movie.Open(device.get(), ToneMoviePath().c_str(), 1, 0));
        movie.Run();
        straight = RenderMix(*mixer, total);
    }
    ASSERT_FALSE(AllSilent(straight));
    CNextMovie movie;
    ASSERT_TRUE(movie.Open(device.get(), textures, &owner, ToneMoviePath().c_str(), 1, 0));
    CNextMovie::SetCurrent(&movie);
    ASSERT_TRUE(movie.Play());
    // Together with the 0.5 s rendered after the restart this makes 0.6 s, the length of the
    // uninterrupted run. The silent stretch between them is checked but not joined in.
    std::vector<int16_t> joined = RenderMix(*mixer, kMixRate / 10);
    CNextMovie::StopCurrent();
    EXPECT_TRUE(AllSilent(RenderMix(*mixer, kMixRate / 20))) << "stopped: no sound";
    CNextMovie::RestartCurrent();
    const std::vector<int16_t> rest = RenderMix(*mixer, total - kMixRate / 10);
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_TRUE(joined == straight) << "the track runs on from where it stood, no gap, no repeat";
    EXPECT_EQ(0u, mixer->PlayingCount()) << "the track has played out";
    CNextMovie::StopCurrent();
    CNextMovie::RestartCurrent();
    EXPECT_EQ(0u, mixer->PlayingCount()) << "a track that played out does not start again";
}

TEST_F(MovieSound, SilentWithoutADeviceOrATrackAndFramesStillArrive) {
    // The path may be a reference because both path functions return static strings.
    struct Case { bool withDevice; const std::string& path; uint32_t frames; };
    // The first case has a track but no output, the second an output but no track; neither may
    // report audio.
    for (const Case c : {Case{false, ToneMoviePath(), kToneFrames}, Case{true, MoviePath(), kFrames}}) {
        MovieTexture::SetAudioOutput(c.withDevice ? mixer.get() : nullptr);
        CNextMovie movie;
        ASSERT_TRUE(movie.Open(device.get(), textures, &owner, c.path.c_str(), 1, 0));
        EXPECT_FALSE(movie.GetMovieTexture().HasAudio()) << c.path;
        ASSERT_TRUE(movie.Play());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The body is empty because Update itself moves the movie on.
        while (movie.Update() && std::chrono::steady_clock::now() < until) {
        }
        EXPECT_EQ(c.frames, movie.GetMovieTexture().GetFramesCopied()) << c.path;
        EXPECT_EQ(0u, mixer->PlayingCount()) << c.path;
    }
}

TEST_F(MovieSound, ClosingWhileTheTrackPlaysStopsItWithoutHanging) {
    for (int i = 0; i < 3; ++i) {
        CNextMovie movie;
        ASSERT_TRUE(movie.Open(device.get(), textures, &owner, ToneMoviePath().c_str(), 1, 0));
        ASSERT_TRUE(movie.Play());
        // A fifth of a second is less than the track, so it is still playing when Stop comes.
        EXPECT_FALSE(AllSilent(RenderMix(*mixer, kMixRate / 5))) << "pass " << i;
        if (i == 1) movie.Update();  // a frame copied, the next one waiting
        movie.Stop();
        EXPECT_EQ(0u, mixer->PlayingCount()) << "pass " << i;
        EXPECT_TRUE(AllSilent(RenderMix(*mixer, kMixRate / 20))) << "pass " << i;
        movie.Close();
    }
    // The device may go before a movie that still plays.
    MovieTexture movie;
    ASSERT_EQ(0, movie.Open(device.get(), ToneMoviePath().c_str(), 1, 0));
    movie.Run();
    // The output is cleared before the mixer is destroyed, while the movie still runs; its frames
    // must keep coming without sound.
    MovieTexture::SetAudioOutput(nullptr);
    mixer.reset();
    EXPECT_EQ(1, movie.WaitFrame(5000));
}

TEST(MovieTextureSize, PowerOfTwoDevices) {
    struct Case { uint32_t w, h; bool pow2; uint32_t tw, th; };
    // Each side is rounded up on its own: 640 becomes 1024 and 360 becomes 512. An exact power
    // stays as it is, and 1 becomes 2, so the smallest side is 2.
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
    // The unused top byte is filled with 0xFF, which PlayToEnd also expects of every frame.
    EXPECT_EQ(0xFFF88010u, x8[0]);
    EXPECT_EQ(0xFF0800FFu, x8[1]);
    uint16_t a1[2];
    NextMovieConvertRow(bgr, 2, gfx::Format::A1R5G5B5, reinterpret_cast<uint8_t*>(a1));
    // Each channel keeps its top five bits: red 248 gives 31, green 128 gives 16 and blue 16 gives
    // 2, which with the alpha bit makes 0xFE02.
    EXPECT_EQ(0x8000 | (0xF8 >> 3) << 10 | (0x80 >> 3) << 5 | (0x10 >> 3), a1[0]);
    EXPECT_EQ(0x8000 | (0x08 >> 3) << 10 | 0 | (0xFF >> 3), a1[1]);
}

}  // namespace
