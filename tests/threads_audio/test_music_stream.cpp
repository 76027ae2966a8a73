// Music streams on an offline device: the worker, the fill states, the loop
// seam and the built-in loop table.
#include "MusicFixture.h"

#include <cstring>

using namespace musictest;

namespace {

// Plays tracks of a generated music pack through CNextOggStream on an offline device and compares
// the output with reference samples, frame by frame. The stream is opened, then started, and from
// then on a worker thread carries out the requests. Tests therefore wait for IsPlaying or for a
// rise in CommandsHandled before they render. The later tests cover damaged packs, a sound without
// a device, and the thread class by itself.
class MusicStream : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, sound.InitOffline(kRate, 16, 2));
        ASSERT_EQ(0, stream.Open(&sound, ThePack().path.c_str(), 0));
        ASSERT_EQ(0, stream.Start());
    }
    // Ends the worker while the sound it plays on still exists.
    void TearDown() override { stream.Close(); }

    void StartTrack(int track, bool loop) {
        ASSERT_EQ(0, stream.PlayTrack(track, loop));
        ASSERT_TRUE(WaitFor([&] { return stream.IsPlaying(); })) << "track " << track << " did not start";
    }
    // Takes a plain function pointer, so the lambdas passed in cannot capture. The count is read
    // before sending, so that a quick worker is not missed.
    void Command(void (*send)(CNextOggStream&)) {
        const uint64_t before = stream.CommandsHandled();
        send(stream);
        ASSERT_TRUE(WaitFor([&] { return stream.CommandsHandled() > before; }));
    }

    CNextSound sound;
    CNextOggStream stream;
    PacedOutput output{sound, stream};
};

TEST_F(MusicStream, LoopedTrackGoesFromItsEndToSampleZeroWithoutGapOrRepeat) {
    const kit::DecodedPcm& ref = ThePack().reference[kLoopTrack];
    const size_t length = ref.samples.size() / 2;
    ASSERT_EQ(size_t{kRate}, length);
    StartTrack(kLoopTrack, true);
    // Longer than the one-second track, so the output passes the seam at least once.
    const auto out = output.Render(3 * kBlockFrames + kRate / 2);
    const int64_t bad = FirstMismatch(out, out.size() / 2, [&](size_t i, int16_t& l, int16_t& r) {
        // The modulo states the loop rule: frame length is expected to be sample 0 again, with
        // nothing between it and the last sample.
        l = ref.samples[2 * (i % length)];
        r = ref.samples[2 * (i % length) + 1];
    });
    EXPECT_EQ(-1, bad) << "the output leaves the track's samples at frame " << bad;
    EXPECT_TRUE(stream.IsPlaying());
}

TEST_F(MusicStream, TrackWithoutLoopEndsWithSilenceThenStops) {
    const kit::DecodedPcm& ref = ThePack().reference[kPlainTrack];
    const size_t length = ref.samples.size() / 2;
    StartTrack(kPlainTrack, false);
    const auto out = output.Render(4 * kBlockFrames, true);
    EXPECT_FALSE(stream.IsPlaying());
    // Rendering can end early when the stream stops, so the length actually returned is checked.
    const size_t frames = out.size() / 2;
    // The end lies in the first block; the stop comes as playback enters the
    // silent block written behind it.
    EXPECT_GE(frames, size_t{kBlockFrames});
    // The stop is noticed between chunks, so up to one chunk may follow the block boundary.
    EXPECT_LE(frames, size_t{kBlockFrames} + PacedOutput::kChunk);
    const int64_t bad = FirstMismatch(out, frames, [&](size_t i, int16_t& l, int16_t& r) {
        // Behind the last sample the rest of the block must be zeros, not leftovers of older data.
        l = i < length ? ref.samples[2 * i] : 0;
        r = i < length ? ref.samples[2 * i + 1] : 0;
    });
    EXPECT_EQ(-1, bad) << "first wrong frame";
    EXPECT_EQ(0u, sound.Device()->PlayingCount());
}

TEST_F(MusicStream, BuiltInTableLoopsTheTrackEvenWhenAskedNotTo) {
    const kit::DecodedPcm& ref = ThePack().reference[kLongTrack];  // mono
    const CNextOggStream::LoopPoints loop = CNextOggStream::BuiltInLoop(kLongTrack);
    StartTrack(kLongTrack, false);
    // One block beyond the loop end is enough to show where playback continues.
    const uint32_t total = loop.end + kBlockFrames;
    const auto out = output.Render(total);
    const int64_t bad = FirstMismatch(out, total, [&](size_t i, int16_t& l, int16_t& r) {
        // Frame loop.end maps to loop.start, the next one to loop.start + 1. This handles a single
        // jump, so the looped part must be no shorter than the block rendered behind it.
        const size_t src = i < loop.end ? i : loop.start + (i - loop.end);
        // The mono track must come out alike on both channels.
        l = r = ref.samples[src];
    });
    EXPECT_EQ(-1, bad) << "loop end " << loop.end << ", first wrong frame";
    EXPECT_TRUE(stream.IsPlaying());
}

TEST_F(MusicStream, VolumeAndPanReachThePlayingBuffer) {
    const kit::DecodedPcm& ref = ThePack().reference[kLoopTrack];
    StartTrack(kLoopTrack, true);
    EXPECT_EQ(1.0f, stream.GetVolume());
    Command([](CNextOggStream& s) { s.SetVolume(0.5f, -1.0f); });
    EXPECT_EQ(0.5f, stream.GetVolume());
    auto out = output.Render(kRate / 10);
    double got = 0, want = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        got += double(out[i]) * out[i];
        want += double(ref.samples[i]) * ref.samples[i];
    }
    // The sums are energies, so half the volume gives a quarter, which is -6.02 dB.
    EXPECT_NEAR(-6.02, 10 * std::log10(got / want), 0.05);

    // Volume goes back to 1 first, and each request is waited for, so the pan is tested by itself.
    Command([](CNextOggStream& s) { s.SetVolume(1.0f, -1.0f); });
    Command([](CNextOggStream& s) { s.SetPan(-1.0f); });
    out = output.Render(kRate / 10);
    double right = 0;
    // Odd samples are the right channel.
    for (size_t i = 1; i < out.size(); i += 2) right += std::fabs(out[i]);
    EXPECT_EQ(0.0, right) << "full left";
}

TEST_F(MusicStream, RequestsWhileIdleAndOutOfRange) {
    stream.SetVolume(0.3f, 0.3f);
    stream.SetPan(0.5f);
    // An idle stream answers 0, and the requests above are dropped: the track started below begins
    // at 1, not at 0.3.
    EXPECT_EQ(0.0f, stream.GetVolume()) << "nothing plays: nothing changes";
    EXPECT_EQ(kTrackCount, stream.GetTrackCount());
    EXPECT_EQ(-1, stream.PlayTrack(kTrackCount, false));
    EXPECT_EQ(-1, stream.PlayTrack(-1, false));
    EXPECT_FALSE(stream.IsPlaying());
    StartTrack(kLoopTrack, true);
    EXPECT_EQ(1.0f, stream.GetVolume()) << "a track starts at factor 1";
}

TEST_F(MusicStream, NewTrackReplacesThePlayingOneAtOnce) {
    StartTrack(kLoopTrack, true);
    output.Render(kRate / 2);
    const uint64_t before = stream.CommandsHandled();
    ASSERT_EQ(0, stream.PlayTrack(kPlainTrack, false));
    // IsPlaying alone would not do, because it is already true for the old track; the count shows
    // that the new request was handled.
    ASSERT_TRUE(WaitFor([&] { return stream.CommandsHandled() > before && stream.IsPlaying(); }));
    output.Settle();
    const kit::DecodedPcm& ref = ThePack().reference[kPlainTrack];
    const auto out = output.Render(kRate / 2);
    const int64_t bad = FirstMismatch(out, out.size() / 2, [&](size_t i, int16_t& l, int16_t& r) {
        // Compared from sample 0, so any remainder of the old track would show as a mismatch.
        l = ref.samples[2 * i];
        r = ref.samples[2 * i + 1];
    });
    EXPECT_EQ(-1, bad) << "the new track plays from its start";
    EXPECT_EQ(1u, sound.Device()->PlayingCount());

    Command([](CNextOggStream& s) { s.Stop(); });
    EXPECT_FALSE(stream.IsPlaying());
    EXPECT_EQ(0u, sound.Device()->PlayingCount());
}

TEST_F(MusicStream, RequestsInQuickSuccessionWhileMixing) {
    std::vector<int16_t> out(2 * PacedOutput::kChunk);
    // Nothing waits between the requests, so they pile up while this thread renders. The different
    // moduli vary the combinations of track, loop, volume, pan and stop.
    for (int i = 0; i < 300; ++i) {
        stream.PlayTrack(i % 3 ? kLoopTrack : kPlainTrack, i % 2 == 0);
        stream.SetVolume(0.25f * (i % 4), i % 5 ? -1.0f : 0.5f);
        stream.SetPan(i % 2 ? -0.5f : 0.5f);
        if (i % 7 == 0) stream.Stop();
        sound.Device()->Render(out.data(), PacedOutput::kChunk);
        EXPECT_LE(sound.Device()->PlayingCount(), 1u) << "one stream buffer at most";
    }
    // After the burst the stream must still take a request and play.
    StartTrack(kLoopTrack, true);
    EXPECT_LE(sound.Device()->PlayingCount(), 1u);
}

TEST(MusicPack, BadPacksAndTracks) {
    kdtest::TempDir dir("badpack");
    const kit::Bytes good = kit::MakeMusicPack({kit::Bytes(100, 7)});
    CNextSound sound;
    ASSERT_EQ(0, sound.InitOffline(kRate, 16, 2));
    CNextOggStream stream;
    EXPECT_EQ(-1, stream.Open(&sound, dir.File("missing.bin").c_str(), 0));
    EXPECT_EQ(-1, stream.Open(&sound, nullptr, 0));
    kit::Bytes huge = good;
    kit::SetU32(huge, 4, 0x40000000);
    EXPECT_EQ(-1, stream.Open(&sound, dir.Write("huge.bin", huge).c_str(), 0)) << "table beyond the file";
    EXPECT_EQ(-1, stream.Open(&sound, dir.Write("short.bin", kit::Bytes(6, 0)).c_str(), 0));

    kit::Bytes outside = kit::MakeMusicPack({kit::Bytes(100, 7), kit::Bytes(10, 1)});
    kit::SetU32(outside, 16, 0x7FFFFFFF);  // track 1 starts beyond the file
    // Open succeeds although track 1 lies outside the file; the bad entry shows only when it is
    // played.
    ASSERT_EQ(0, stream.Open(&sound, dir.Write("outside.bin", outside).c_str(), 0));
    ASSERT_EQ(0, stream.Start());
    for (int track : {0, 1}) {
        const uint64_t before = stream.CommandsHandled();
        // The index is valid, so PlayTrack accepts it, and the failure happens later on the
        // worker. The wait is on the count because IsPlaying would never become true.
        ASSERT_EQ(0, stream.PlayTrack(track, false));
        ASSERT_TRUE(WaitFor([&] { return stream.CommandsHandled() > before; }));
        EXPECT_FALSE(stream.IsPlaying()) << "track " << track << " is not Ogg Vorbis";
        EXPECT_FALSE(stream.IsReady());
    }
    stream.Close();
    EXPECT_FALSE(stream.IsRunning());
}

TEST(MusicPack, NoDeviceStaysSilent) {
    CNextSound sound;  // not initialised
    CNextOggStream stream;
    ASSERT_EQ(0, stream.Open(&sound, ThePack().path.c_str(), 0));
    ASSERT_EQ(0, stream.Start());
    const uint64_t before = stream.CommandsHandled();
    ASSERT_EQ(0, stream.PlayTrack(kLoopTrack, true));
    // The worker must finish the request even though there is nothing to play on.
    ASSERT_TRUE(WaitFor([&] { return stream.CommandsHandled() > before; }));
    EXPECT_FALSE(stream.IsPlaying());
    EXPECT_FALSE(stream.IsReady());
}

class CountingThread : public CNextThread {
public:
    // Joins here and not only in the base class, because the running thread still uses this
    // class's Run and its counter.
    ~CountingThread() override { Join(); }
    int Run() override {
        ++runs;
        // WaitStop gives 0 when the time runs out without a stop, so the loop lasts until one is
        // requested.
        while (WaitStop(1000) == 0) {}
        return 0;
    }
    // Atomic because the worker raises it while the test thread owns the object.
    std::atomic<int> runs{0};
};

TEST(WorkerThread, StartJoinAndInline) {
    CountingThread t;
    EXPECT_EQ(-1, t.WaitStop(0)) << "no run: no event";
    EXPECT_EQ(0, t.Join()) << "no thread";
    ASSERT_EQ(0, t.Start());
    EXPECT_TRUE(t.IsRunning());
    EXPECT_TRUE(t.IsActive());
    // No stop was requested before this, and Run would loop for ever, so Join must ask for it
    // itself.
    EXPECT_EQ(0, t.Join());
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.IsActive());
    ASSERT_EQ(0, t.Start());
    ASSERT_EQ(0, t.Start()) << "a second start joins the first thread";
    t.RequestStop();
    EXPECT_EQ(0, t.Join());
    // One run from the first start and two from the double start. Run counts before its first
    // wait, so a thread stopped at once is counted too.
    EXPECT_EQ(3, t.runs.load());
}

}  // namespace
