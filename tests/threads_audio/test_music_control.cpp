// Music control over a real music stream on an offline device.
#include "MusicFixture.h"

#include "app/MusicControl.h"

using namespace musictest;

namespace {

// Drives the global music functions against a real stream, whose worker thread applies requests
// later than they are made, and measures the result in rendered samples. A test loads the list,
// starts a track and waits for it, then changes volume, pan or pause state. Fades advance only
// when the test calls UpdateBGMFade, one step a call. The volume value can be read at once, but
// the sound follows only after the worker has handled the request, so tests wait on its command
// counter before they render.
class MusicControl : public ::testing::Test {
protected:
    void SetUp() override {
        // The sound must be initialised first, since the list is loaded onto it.
        ASSERT_EQ(0, sound.InitOffline(kRate, 16, 2));
        ASSERT_EQ(0, LoadBGMList(&sound, ThePack().path.c_str()));
    }
    // The stream is global and uses this fixture's sound, so it is closed before the sound is
    // destroyed. This also leaves the list unloaded for the next test.
    void TearDown() override { CloseBGM(); }

    // PlayBGM only hands over the request, so the wait is needed before anything is rendered.
    void Play(int track) {
        ASSERT_EQ(0, PlayBGM(track, true));
        ASSERT_TRUE(WaitFor([] { return GetBGMStream().IsPlaying(); }));
    }
    // Waits until the worker has applied every request sent so far.
    void Sync() {
        CNextOggStream& s = GetBGMStream();
        const uint64_t before = s.CommandsHandled();
        s.SetVolume(s.GetVolume(), -1.0f);  // a request that changes nothing
        ASSERT_TRUE(WaitFor([&] { return s.CommandsHandled() > before; }));
    }
    // Sends one request while none is pending and waits until the worker has
    // handled it. A volume request sent after a pan request would be handled
    // first, so pan changes are waited for this way, not with Sync.
    template <typename F>
    void Request(F send) {
        // The count must be taken before sending; the worker could otherwise finish first and the
        // wait would never see it rise.
        const uint64_t before = GetBGMStream().CommandsHandled();
        send();
        ASSERT_TRUE(WaitFor([&] { return GetBGMStream().CommandsHandled() > before; }));
    }
    // Compares the energy of a tenth of a second with the start of the loop track. The reference
    // is read from sample 0, so call this before rendering anything else of the track.
    double LevelDb() {
        const auto out = output.Render(kRate / 10);
        const kit::DecodedPcm& ref = ThePack().reference[kLoopTrack];
        double got = 0, want = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            got += double(out[i]) * out[i];
            want += double(ref.samples[i]) * ref.samples[i];
        }
        // The sums are energies, hence 10 and not 20: half the amplitude is a quarter of the
        // energy, or -6.02 dB.
        return 10 * std::log10(got / want);
    }
    float Volume() { return GetBGMStream().GetVolume(); }

    CNextSound sound;
    // Declared after the sound because it is constructed from it.
    PacedOutput output{sound, GetBGMStream()};
};

// Uses no fixture, so that no list is loaded.
TEST(MusicControlUnloaded, AnswersMinusOneAndChangesNothing) {
    EXPECT_EQ(-1, PlayBGM(0, true));
    EXPECT_EQ(-1, StopBGM());
    EXPECT_EQ(-1, PauseBGM());
    EXPECT_EQ(-1, ResumeBGM());
    EXPECT_FALSE(IsBGMPaused());
    EXPECT_FALSE(IsBGMStopping());
    EXPECT_EQ(-1, GetCurrentBGM());
    CNextSound sound;
    EXPECT_EQ(-1, LoadBGMList(&sound, nullptr));
    EXPECT_EQ(-2, LoadBGMList(&sound, "no/such/bgm.bin"));
    EXPECT_EQ(-1, PlayBGM(0, true)) << "a failed load leaves the list unloaded";
}

TEST_F(MusicControl, LoadsOncePlaysAndNames) {
    // The path is not looked at once a list is loaded, so even a wrong one succeeds.
    EXPECT_EQ(0, LoadBGMList(&sound, "ignored once loaded"));
    EXPECT_EQ(kTrackCount, GetBGMTrackCount());
    EXPECT_EQ(-1, GetCurrentBGM());
    Play(kLoopTrack);
    EXPECT_EQ(kLoopTrack, GetCurrentBGM());
    EXPECT_TRUE(IsBGMReady());
    EXPECT_EQ(nullptr, GetBGMName(0)) << "no message tables yet";
    // The stage select shows a track by its file name in the list, which
    // needs no table.
    EXPECT_STREQ("bgm01.ogg", GetBGMFileName(0));
    EXPECT_STREQ("bgm32.ogg", GetBGMFileName(31));
    EXPECT_EQ(nullptr, GetBGMFileName(32));
    EXPECT_EQ(nullptr, GetBGMFileName(-1));
    EXPECT_NEAR(0.0, LevelDb(), 0.01);
}

TEST_F(MusicControl, FadeStepsOncePerFrameToTheTarget) {
    Play(kLoopTrack);
    // The frame count is for the full range, so ten frames mean steps of 0.1, and going from 1 to
    // 0.5 takes five.
    FadeBGMVolume(0.5f, 10);
    const float expected[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
    for (float e : expected) {
        EXPECT_FALSE(IsBGMFadeDone());
        UpdateBGMFade();
        EXPECT_NEAR(e, Volume(), 1e-5);
    }
    EXPECT_TRUE(IsBGMFadeDone()) << "a half-range change ends after half the frames";
    Sync();
    EXPECT_NEAR(-6.02, LevelDb(), 0.05);

    FadeBGMVolume(1.7f, 4);  // clamped to 1
    // Steps of 0.25 get from 0.5 to 1 in two updates; the other two must not overshoot.
    for (int i = 0; i < 4; ++i) UpdateBGMFade();
    EXPECT_TRUE(IsBGMFadeDone());
    EXPECT_EQ(1.0f, Volume());

    // Set behind the fade's back: its remembered target is still 1, so the next call finds nothing
    // to do although the volume is 0.3.
    GetBGMStream().SetVolume(0.3f, -1.0f);
    FadeBGMVolume(1.0005f, 5);
    EXPECT_TRUE(IsBGMFadeDone()) << "same target: nothing changes, even with another volume";
    FadeBGMVolume(0.2f, 0);
    UpdateBGMFade();
    EXPECT_NEAR(0.3f, Volume(), 1e-6) << "no frames: the volume stays";
}

TEST_F(MusicControl, StopFadesOverTenFramesOnceThenStops) {
    Play(kLoopTrack);
    StopBGM();
    // The track is no longer current as soon as the stop is asked for, although it is heard until
    // the fade ends.
    EXPECT_EQ(-1, GetCurrentBGM());
    EXPECT_TRUE(IsBGMStopping());
    for (int i = 0; i < 3; ++i) UpdateBGMFade();
    EXPECT_NEAR(0.7f, Volume(), 1e-5);
    StopBGM();  // the fade stays as it is
    // Nine updates have run by now. Had the second StopBGM restarted the fade, the tenth would not
    // finish it.
    for (int i = 0; i < 6; ++i) UpdateBGMFade();
    EXPECT_FALSE(IsBGMFadeDone());
    EXPECT_TRUE(GetBGMStream().IsPlaying());
    UpdateBGMFade();
    EXPECT_TRUE(IsBGMFadeDone());
    EXPECT_FALSE(IsBGMStopping());
    EXPECT_TRUE(WaitFor([] { return !GetBGMStream().IsPlaying(); })) << "the end of the fade stops the stream";
}

TEST_F(MusicControl, PauseRemembersTheVolume) {
    Play(kLoopTrack);
    GetBGMStream().SetVolume(0.8f, -1.0f);
    EXPECT_FALSE(IsBGMPaused());
    // Pausing mutes the stream and keeps the old volume for ResumeBGM.
    PauseBGM();
    EXPECT_TRUE(IsBGMPaused());
    EXPECT_EQ(0.0f, Volume());
    Sync();
    const auto out = output.Render(kRate / 20);
    EXPECT_EQ(out.end(), std::find_if(out.begin(), out.end(), [](int16_t s) { return s != 0; })) << "paused";
    ResumeBGM();
    EXPECT_FALSE(IsBGMPaused());
    EXPECT_NEAR(0.8f, Volume(), 1e-6);

    PauseBGM();
    PauseBGM();  // remembers the muted volume
    ResumeBGM();
    EXPECT_EQ(0.0f, Volume());
}

TEST_F(MusicControl, OptionsVolumeSetsTheMusicCategory) {
    Play(kLoopTrack);
    SetBGMVolumeFromOptions(0.5f);
    // The option acts on category 0 of the sound and leaves the stream's own volume at 1, so a
    // fade and the option do not overwrite each other.
    EXPECT_EQ(0.5f, sound.GetVolume(0));
    EXPECT_EQ(1.0f, Volume());
    Sync();
    EXPECT_NEAR(-6.02, LevelDb(), 0.05);
    Request([] { SetBGMPan(1.0f); });
    const auto out = output.Render(kRate / 20);
    double left = 0;
    // Even samples are the left channel.
    for (size_t i = 0; i < out.size(); i += 2) left += std::fabs(out[i]);
    EXPECT_EQ(0.0, left) << "full right";
}

}  // namespace
