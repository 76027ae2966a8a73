// The platform mixer on an offline device: duplicates, frequency, cursors,
// notifications, loss.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio.h"
#include "platform/mixer_lines.h"

namespace {

// One frame in this format is two bytes, so the tests turn frame counts into byte sizes and cursor
// offsets by doubling them.
plat::PcmFormat Mono16(uint32_t rate) {
    plat::PcmFormat f;
    f.channels = 1;
    f.samplesPerSec = rate;
    f.bitsPerSample = 16;
    return f;
}

// Playback moves on by exactly the frames asked for here, so a test decides how far the cursors
// travel. The result is interleaved: with the stereo fixture device, frame i starts at out[2 * i].
std::vector<int16_t> Render(plat::AudioDevice& dev, uint32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * dev.OutputFormat().channels);
    EXPECT_TRUE(dev.Render(out.data(), frames));
    return out;
}

// Fills the whole buffer with one value. With a value other than 0, a zero in the output means
// that nothing was playing at that frame.
std::shared_ptr<plat::AudioBuffer> Constant(plat::AudioDevice& dev, uint32_t rate, uint32_t frames, int16_t value) {
    auto b = dev.CreateBuffer(Mono16(rate), frames * 2);
    std::vector<int16_t> s(frames, value);
    EXPECT_TRUE(b->Write(0, s.data(), frames * 2));
    return b;
}

// Looks at the first channel of each frame and steps by two, so it must be given stereo output.
size_t CountNonZeroFrames(const std::vector<int16_t>& stereo) {
    size_t n = 0;
    for (size_t i = 0; i < stereo.size(); i += 2) n += stereo[i] != 0;
    return n;
}

class Mixer : public ::testing::Test {
protected:
    void SetUp() override { dev = plat::AudioDevice::OpenOffline(plat::PcmFormat{2, 44100, 16}); }
    std::unique_ptr<plat::AudioDevice> dev;
};

TEST_F(Mixer, DuplicateSharesSamplesButNotPosition) {
    auto a = Constant(*dev, 44100, 100, 1000);
    auto d = a->Duplicate();
    std::vector<int16_t> other(100, 3000);
    ASSERT_TRUE(a->Write(0, other.data(), 200));  // after duplicating: shared
    ASSERT_TRUE(d->Play(false));
    auto out = Render(*dev, 50);
    EXPECT_EQ(3000, out[0]) << "the duplicate plays the samples written to the original";
    EXPECT_FALSE(a->IsPlaying()) << "the original keeps its own state";
    uint32_t play = 0;
    d->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(100u, play) << "50 frames of 16-bit mono";
}

TEST_F(Mixer, OutputFollowsTheProcessMixerLines) {
    auto a = Constant(*dev, 44100, 100, 10000);
    ASSERT_TRUE(a->Play(true));
    ASSERT_TRUE(plat::SetMixerLineVolume(plat::MixerLine::Speaker, 22937));  // 0.35
    ASSERT_TRUE(plat::SetMixerLineVolume(plat::MixerLine::WaveOut, 32767));  // 0.5
    const auto scaled = Render(*dev, 10);
    // The lines are set without naming a device, so they must be put back here or later tests in
    // this process would render scaled output.
    plat::ResetMixerLines();
    const auto full = Render(*dev, 10);
    EXPECT_EQ(10000, full[0]) << "full lines leave the mix as it is";
    // The two lines multiply: 10000 * 0.35 * 0.5 = 1750, with a margin of 2 for rounding.
    EXPECT_NEAR(10000 * 0.35 * 0.5, scaled[0], 2);
}

TEST_F(Mixer, FrequencyStepsThroughTheSamples) {
    struct Case { uint32_t rate; uint32_t frequency; size_t frames; };
    // Frequency 0 means the buffer's own rate. The frames heard are 100 * 44100 / effective rate:
    // 22050 stretches the 100 samples to 200 frames, 88200 squeezes them into 50.
    for (const Case c : {Case{44100, 0, 100}, Case{22050, 0, 200}, Case{22050, 44100, 100}, Case{44100, 88200, 50}}) {
        auto b = Constant(*dev, c.rate, 100, 500);
        b->SetFrequency(c.frequency);
        ASSERT_TRUE(b->Play(false));
        // 400 frames outlast the longest case, 200, so every buffer reaches its end within this
        // call.
        auto out = Render(*dev, 400);
        EXPECT_EQ(c.frames, CountNonZeroFrames(out)) << "rate " << c.rate << " frequency " << c.frequency;
        EXPECT_FALSE(b->IsPlaying()) << "a non-looping buffer stops at its end";
    }
}

TEST_F(Mixer, LoopingWrapsWithoutGap) {
    auto b = Constant(*dev, 44100, 64, 700);
    ASSERT_TRUE(b->Play(true));
    auto out = Render(*dev, 1000);
    EXPECT_EQ(1000u, CountNonZeroFrames(out));
    EXPECT_TRUE(b->IsPlaying());
    uint32_t play = 0;
    b->GetCurrentPosition(&play, nullptr);
    // 1000 frames are 15 full loops of 64 and 40 more, so the cursor stands at byte 80.
    EXPECT_EQ((1000u % 64u) * 2u, play);
}

TEST_F(Mixer, WriteCursorLeadsOnlyWhilePlaying) {
    // One second of sound leaves room for the write cursor's lead, so neither cursor wraps in this
    // test.
    auto b = Constant(*dev, 44100, 44100, 1);
    uint32_t play = 0, write = 0;
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, write) << "stopped";
    ASSERT_TRUE(b->Play(true));
    Render(*dev, 100);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(200u, play);
    // 10 ms at 44100 Hz are 441 frames or 882 bytes, which puts the write cursor at byte 1082.
    EXPECT_EQ(200u + 441u * 2u, write) << "10 ms ahead";
}

TEST_F(Mixer, NotificationsFireWhenThePlayCursorReachesThem) {
    // The buffer is handed bare pointers to these events. They are declared before it so that they
    // are destroyed after it.
    plat::AutoResetEvent e0, e1;
    auto b = dev->CreateBuffer(Mono16(44100), 200);  // 100 frames
    ASSERT_TRUE(b->SetNotificationPositions({{0, &e0}, {100, &e1}}));
    ASSERT_TRUE(b->Play(true));
    Render(*dev, 10);
    // Wait(0) polls without blocking, and a successful wait resets the event. A later success
    // therefore proves a new signal.
    EXPECT_TRUE(e0.Wait(0)) << "the start position counts once";
    EXPECT_FALSE(e1.Wait(0));
    Render(*dev, 40);  // cursor at frame 50 = byte 100
    EXPECT_TRUE(e1.Wait(0));
    // 10 + 40 + 49 frames bring the cursor to frame 99, one short of the wrap.
    Render(*dev, 49);
    EXPECT_FALSE(e0.Wait(0));
    Render(*dev, 1);  // wraps onto 0
    EXPECT_TRUE(e0.Wait(0));
    // Offset 0 signalled twice, at the start and at the wrap, and offset 100 once.
    EXPECT_EQ(3u, dev->NotificationsSignalled());
    // The buffer has 200 bytes, so 199 is the last valid offset and 200 is the first to be
    // refused.
    EXPECT_FALSE(b->SetNotificationPositions({{200, &e0}})) << "offset beyond the buffer";
}

TEST_F(Mixer, LostBufferRefusesWritesUntilRestored) {
    auto b = Constant(*dev, 44100, 10, 5);
    ASSERT_TRUE(b->Play(true));
    // Losing the memory also stops the sound. Until Restore, both Write and Play report failure.
    b->SimulateLoss();
    EXPECT_FALSE(b->IsPlaying());
    int16_t s[10] = {};
    EXPECT_FALSE(b->Write(0, s, sizeof s));
    EXPECT_FALSE(b->Play(false));
    b->Restore();
    EXPECT_TRUE(b->Write(0, s, sizeof s));
}

TEST_F(Mixer, BufferMayOutliveItsDevice) {
    auto b = Constant(*dev, 44100, 10, 5);
    ASSERT_TRUE(b->Play(true));
    // The device goes while the buffer is still playing. The buffer must then report itself
    // stopped, and its own destruction below has to work with no device left.
    dev.reset();
    EXPECT_FALSE(b->IsPlaying());
    b.reset();
}

TEST(MixerFormats, RefusesWhatItCannotPlay) {
    auto dev = plat::AudioDevice::OpenOffline(plat::PcmFormat{2, 44100, 16});
    // Each refused call has one bad property: channel count, sample width, rate or size. 600 bytes
    // divide evenly into 4-byte and 6-byte frames, so a partial frame cannot be the reason.
    EXPECT_EQ(nullptr, dev->CreateBuffer(plat::PcmFormat{3, 44100, 16}, 600));
    EXPECT_EQ(nullptr, dev->CreateBuffer(plat::PcmFormat{2, 44100, 24}, 600));
    EXPECT_EQ(nullptr, dev->CreateBuffer(plat::PcmFormat{2, 0, 16}, 600));
    EXPECT_EQ(nullptr, dev->CreateBuffer(plat::PcmFormat{2, 44100, 16}, 0));
    auto b8 = dev->CreateBuffer(plat::PcmFormat{1, 44100, 8}, 4);
    ASSERT_NE(nullptr, b8);
    const uint8_t s[4] = {0x80 + 10, 0x80 + 10, 0x80 + 10, 0x80 + 10};
    ASSERT_TRUE(b8->Write(0, s, 4));
    ASSERT_TRUE(b8->Play(false));
    std::vector<int16_t> out(8);
    dev->Render(out.data(), 4);
    // The byte is 138, which is 10 above the midpoint 128. Scaling to 16 bits multiplies by 256
    // and gives 2560.
    EXPECT_EQ(10 * 256, out[0]) << "8-bit samples are unsigned around 128";
}

}  // namespace
