// Sound-effect banks measured on an offline render of the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/NextSound.h"
#include "engine/NextSoundBank.h"
#include "engine/NextFile.h"
#include "engine/NextWave.h"
#include "platform/os.h"
#include "tests/support/TestSupport.h"
#include "tools/kit/ArchiveWriter.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/WaveWriter.h"

namespace {

// Checks sound effects by their samples: banks and streams play into an offline device, Render
// mixes the next stretch into memory, and the tests read levels and end points from it. Two clocks
// run side by side. Render moves the device forward in sample frames, while Update moves the bank
// forward by one game frame and returns the number of free handles. IsPlaying and the handle
// counts follow Update, so the bank answers the same without a device. Wave parsing and decibel
// conversion are tested directly on values and byte images.
constexpr uint32_t kRate = 44100;

// Equal samples make voices countable in the mix: 17 voices of value 100 add up to 1700.
kit::Bytes ConstantWave(uint32_t frames, int16_t value) {
    kit::WaveLayout layout;
    return kit::MakeWave16(layout, std::vector<int16_t>(frames, value));
}

kit::Bytes SineWave(uint32_t frames) {
    kit::WaveLayout layout;
    return kit::MakeWave16(layout, kit::SineWave(frames, 1, kRate, 441.0, 16000.0));
}

// The output interleaves left and right, so out[2 * n] is the left sample of frame n. Each call
// continues where the last one stopped.
std::vector<int16_t> Render(CNextSound& sound, uint32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void.
    EXPECT_TRUE(sound.Device()->Render(out.data(), frames));
    return out;
}

// Channel 0 is left and 1 is right. An empty buffer gives 0 instead of a division by zero.
double Rms(const std::vector<int16_t>& stereo, int channel) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(channel); i < stereo.size(); i += 2, ++n) sum += double(stereo[i]) * stereo[i];
    return n ? std::sqrt(sum / n) : 0.0;
}

// A ratio of 0.5 gives -6.02 and 0.1 gives -20. Zero gives minus infinity, so the silent cases
// compare the RMS itself with 0.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

class Bank : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, sound.InitOffline(kRate, 16, 2)); }
    void Make(std::vector<kit::Bytes> waves, int handles = 256) {
        pack = kit::MakeSoundBank(waves);
        ASSERT_EQ(0, bank.Create(&sound, 2, pack.data(), pack.size(), handles));
    }
    CNextSound sound;
    // Declared after sound and so destroyed before it, while the device the bank was created on
    // still exists.
    CNextSoundBank bank;
    kit::Bytes pack;
};

TEST(SoundDb, VolumeAndPanConversions) {
    struct Case { float volume; int32_t db; };
    // Values are hundredths of a decibel: 2000 * log10(0.5) is -602. The volume is first cut to
    // whole percents, so 0.004 becomes 0 and lands on the floor of -10000 instead of about -4796.
    // Volumes outside 0 to 1 are clamped.
    for (const Case c : {Case{1.0f, 0}, Case{0.5f, -602}, Case{0.004f, -10000}, Case{0.0f, -10000},
                         Case{1.5f, 0}, Case{0.1f, -2000}, Case{-0.3f, -10000}})
        EXPECT_EQ(c.db, NextSoundDb::FromVolume(c.volume)) << "volume " << c.volume;
    EXPECT_EQ(0, NextSoundDb::FromPan(0.0f));
    // The size comes from what is left of the other side, 1 - 0.5, and the sign tells which side
    // is turned down.
    EXPECT_EQ(-602, NextSoundDb::FromPan(-0.5f));
    EXPECT_EQ(602, NextSoundDb::FromPan(0.5f));
    EXPECT_EQ(10000, NextSoundDb::FromPan(3.0f)) << "clamped to 1";
    EXPECT_NEAR(0.5f, NextSoundDb::ToVolume(-602), 1e-3);
    EXPECT_EQ(0.0f, NextSoundDb::ToVolume(-10000));
    EXPECT_EQ(1.0f, NextSoundDb::ToVolume(300)) << "above 0 dB reads as 1";
}

TEST(WaveReader, ChunkLayouts) {
    const std::vector<int16_t> samples = {1, 2, 3, 4};
    kit::Bytes samplesBytes;
    for (int16_t s : samples) kit::PutU16(samplesBytes, static_cast<uint16_t>(s));
    // A reader that searched for the word instead of stepping from chunk to chunk would return
    // these two bytes; the size check of 8 further down catches that.
    kit::Bytes listWithData;  // a comment holding the word "data" and a fake size
    kit::PutTag(listWithData, "INFO");
    kit::PutTag(listWithData, "data");
    kit::PutU32(listWithData, 2);
    kit::PutU16(listWithData, 0x7777);

    struct Case {
        const char* what;
        std::vector<kit::WaveChunk> before, between;
        int result;
    };
    // The format chunk may come first or directly after one bext chunk; any other chunk ahead of
    // it gets the image rejected. The 7-byte bext tests the RIFF rule that bodies are padded to an
    // even length.
    const Case cases[] = {
        {"plain", {}, {}, 0},
        {"bext before fmt", {{"bext", kit::Bytes(10, 0)}}, {}, 0},
        {"odd-sized bext", {{"bext", kit::Bytes(7, 0)}}, {}, 0},
        {"fmt as third chunk", {{"bext", kit::Bytes(4, 0)}, {"LIST", kit::Bytes(4, 0)}}, {}, -1},
        {"fmt after another chunk", {{"LIST", kit::Bytes(4, 0)}}, {}, -1},
        {"data word inside a LIST", {}, {{"LIST", listWithData}}, 0},
    };
    for (const Case& c : cases) {
        kit::WaveLayout layout;
        layout.before = c.before;
        layout.between = c.between;
        const kit::Bytes img = kit::MakeWave16(layout, samples);
        NextWaveInfo w;
        ASSERT_EQ(c.result, NextWave::Read(img.data(), img.size(), &w)) << c.what;
        if (c.result != 0) continue;
        ASSERT_EQ(8u, w.size) << c.what;
        EXPECT_EQ(0, std::memcmp(samplesBytes.data(), w.data, 8)) << c.what << ": the samples of the data chunk";
    }
}

TEST(WaveReader, RejectsBadFieldsWithoutReadingPastTheImage) {
    const kit::Bytes good = kit::MakeWave16(kit::WaveLayout{}, {1, 2, 3, 4});
    // Offsets in a plain image: fmt at 12 (size at 16, body at 20), data at 36.
    struct Case { const char* what; size_t at; uint32_t value; int width; };
    // The plain image is 44 bytes of headers plus 8 bytes of samples, so a data size of 9 reaches
    // just one byte past the end. The huge sizes would wrap if added to an offset in 32 bits and
    // then pass a careless range check.
    const Case cases[] = {
        {"not RIFF", 0, 0x46464952u + 1, 4},
        {"not WAVE", 8, 0, 4},
        {"format body shorter than 16", 16, 14, 4},
        {"format body beyond the image", 16, 0x7FFFFFFF, 4},
        {"not PCM", 20, 3, 2},
        {"no channels", 22, 0, 2},
        {"three channels", 22, 3, 2},
        {"rate 0", 24, 0, 4},
        {"24-bit", 34, 24, 2},
        {"data size beyond the image", 40, 9, 4},
        {"data size huge", 40, 0xFFFFFFF0u, 4},
    };
    for (const Case& c : cases) {
        kit::Bytes img = good;
        // Two-byte fields are written low byte first and on their own, so the neighbouring field
        // keeps its valid value and only one thing is wrong per case.
        if (c.width == 4) kit::SetU32(img, c.at, c.value);
        else { img[c.at] = static_cast<uint8_t>(c.value); img[c.at + 1] = static_cast<uint8_t>(c.value >> 8); }
        NextWaveInfo w;
        EXPECT_EQ(-1, NextWave::Read(img.data(), img.size(), &w)) << c.what;
    }
    kit::WaveLayout withBext;
    withBext.before = {{"bext", kit::Bytes(4, 0)}};
    kit::Bytes bext = kit::MakeWave16(withBext, {1, 2});
    // With bext in front, offset 16 holds the size of that chunk and not of the format chunk.
    kit::SetU32(bext, 16, 0xFFFFFFF0u);
    NextWaveInfo w;
    EXPECT_EQ(-1, NextWave::Read(bext.data(), bext.size(), &w)) << "bext size beyond the image";
    // Tries each length from 0 to one byte short of the full image, so cuts inside the headers and
    // inside the samples are both covered.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(-1, NextWave::Read(good.data(), cut, &w)) << "truncated at " << cut;

    kit::Bytes zeroBits = good;
    zeroBits[34] = 0;  // bits 0: repaired from the block align
    ASSERT_EQ(0, NextWave::Read(zeroBits.data(), zeroBits.size(), &w));
    // One channel with a block align of 2 bytes leaves 16 bits per sample.
    EXPECT_EQ(16, w.format.bitsPerSample);
}

TEST_F(Bank, SecondPlayTenMillisecondsLaterIsASecondVoice) {
    Make({ConstantWave(4410, 1000)});  // 100 ms
    bank.Play(0, false);
    auto first = Render(sound, 441);
    bank.Play(0, false);
    EXPECT_EQ(2u, sound.Device()->PlayingCount());
    // Index 0 here is frame 441 of the whole run. The first voice ends at 4410, which is 3969 in
    // this buffer, and the second at 4851, which is 4410; the one extra frame shows the silence
    // after it.
    auto rest = Render(sound, 4411);
    EXPECT_EQ(1000, first[0]);
    EXPECT_EQ(2000, rest[0]) << "both voices from 10 ms on";
    EXPECT_EQ(2000, rest[2 * (4410 - 441 - 1)]);
    EXPECT_EQ(1000, rest[2 * (4410 - 441)]) << "the first ends at 100 ms";
    EXPECT_EQ(1000, rest[2 * 4409]);
    EXPECT_EQ(0, rest[2 * 4410]) << "the second ends at 110 ms";
}

TEST_F(Bank, SeventeenthOverlappingDuplicateCutsTheOldest) {
    Make({ConstantWave(44100, 100)});
    for (int i = 0; i < 17; ++i) bank.Play(0, false);
    EXPECT_EQ(17u, sound.Device()->PlayingCount()) << "own buffer + 16 duplicates";
    // Moves the device without calling Update, so the bank has not yet counted a frame when the
    // next play comes.
    Render(sound, 441);
    bank.Play(0, false);  // 18th: reuses duplicate 0, started 10 ms ago
    EXPECT_EQ(17u, sound.Device()->PlayingCount());
    auto out = Render(sound, 1);
    EXPECT_EQ(1700, out[0]);
    // Eighteen plays took 18 handles but 17 voices remain, so one handle is back and 239 of 256
    // are free.
    EXPECT_EQ(256 - 17, bank.Update()) << "the handle of the cut duplicate counts as finished";
    EXPECT_EQ(17, bank.GetActiveCount());
}

TEST_F(Bank, FullHandlePoolIgnoresPlaysUntilUpdate) {
    Make({ConstantWave(441, 100), ConstantWave(44100, 100)}, 3);  // 1 frame and 60 frames long
    EXPECT_EQ(1u, bank.GetLength(0));
    EXPECT_EQ(60u, bank.GetLength(1));
    bank.Play(0, false);
    bank.Play(1, false);
    bank.Play(7, false);  // out of range: takes a handle, plays nothing
    EXPECT_EQ(0, bank.GetFreeCount());
    bank.Play(1, false);
    EXPECT_EQ(2u, sound.Device()->PlayingCount()) << "no handle: nothing more plays";
    EXPECT_EQ(2, bank.Update()) << "sound 0 and the bad number return";
    EXPECT_TRUE(bank.IsPlaying(1));
    EXPECT_FALSE(bank.IsPlaying(0));
    bank.Play(1, false);
    EXPECT_EQ(1, bank.GetFreeCount());
    // The first play of sound 1 has already counted one Update, so these 58 bring it to 59 and the
    // next one ends it. The second play began after that first Update and therefore ends one call
    // later.
    for (int i = 0; i < 58; ++i) bank.Update();
    EXPECT_EQ(2, bank.Update()) << "the first play of sound 1 ends at its 60th frame";
    EXPECT_EQ(3, bank.Update()) << "the duplicate, started a frame later, one frame after";
}

TEST_F(Bank, OutOfRangeNumbersAreSafe) {
    Make({ConstantWave(441, 100)}, 4);
    EXPECT_EQ(0, bank.Play(-1, false));
    EXPECT_EQ(0, bank.Play(1, false));
    EXPECT_FALSE(bank.IsPlaying(1));
    EXPECT_FALSE(bank.IsPlaying(-1));
    bank.Stop(5);
    EXPECT_EQ(0u, sound.Device()->PlayingCount());
    // Both bad plays had taken a handle; the next Update hands them back, so the pool is full
    // again.
    EXPECT_EQ(4, bank.Update());
}

TEST_F(Bank, StopAndLoopFollowTheFrameCount) {
    Make({ConstantWave(441, 100), ConstantWave(441, 100)});
    bank.Play(0, true);
    bank.Play(1, false);
    for (int i = 0; i < 10; ++i) bank.Update();
    EXPECT_TRUE(bank.IsPlaying(0)) << "a looping sound plays until stopped";
    EXPECT_FALSE(bank.IsPlaying(1));
    // As a sound number, -1 means the whole bank: it asks whether anything plays here, and stops
    // everything below.
    EXPECT_TRUE(bank.IsPlaying(-1));
    bank.Stop(-1);
    EXPECT_FALSE(bank.IsPlaying(-1));
    EXPECT_EQ(0u, sound.Device()->PlayingCount());
    EXPECT_EQ(256, bank.Update());
}

TEST_F(Bank, CategoryVolumeMeasuresAsDecibelsAtPlayTime) {
    Make({SineWave(44100)});
    bank.Play(0, false);
    // The reference goes through the same path as the measurements, so the ratio shows the volume
    // setting alone.
    const double full = Rms(Render(sound, 4410), 0);
    bank.Stop(0);
    struct Case { float volume; double db; };
    for (const Case c : {Case{0.5f, -6.02}, Case{0.25f, -12.04}, Case{0.1f, -20.0}}) {
        // Category 2 is the one the fixture creates its bank with, and it has to be set before
        // Play, since the level is taken when a sound starts.
        sound.SetVolume(c.volume, 2);
        bank.Play(0, false);
        const double got = Rms(Render(sound, 4410), 0);
        EXPECT_NEAR(c.db, Db(got / full), 0.01) << "volume " << c.volume;
        bank.Stop(0);
    }
    sound.SetVolume(0.004f, 2);
    bank.Play(0, false);
    EXPECT_EQ(0.0, Rms(Render(sound, 4410), 0)) << "0.004 is 0 percent: silence";
    bank.Stop(0);

    // Setting 3 reaches the bank's category 2 as well: the play starts at full level although 2
    // was last set to 0.004.
    sound.SetVolume(1.0f, 3);
    bank.Play(0, false);
    sound.SetVolume(0.5f, 3);
    EXPECT_NEAR(0.0, Db(Rms(Render(sound, 4410), 0) / full), 0.01) << "a playing sound keeps its volume";
    bank.Stop(0);
    sound.SetMute(true);
    bank.Play(0, false);
    EXPECT_EQ(0.0, Rms(Render(sound, 4410), 0)) << "muted";
}

TEST_F(Bank, PanAttenuatesOneSide) {
    Make({SineWave(44100)});
    struct Case { float pan; double left, right; };
    // The side turned away from drops to 1 - |pan| and the other stays untouched: a pan of 0.9
    // leaves 0.1 on the left, which is -20 dB.
    for (const Case c : {Case{0.0f, 0, 0}, Case{-0.5f, 0, -6.02}, Case{0.5f, -6.02, 0}, Case{0.9f, -20.0, 0}}) {
        sound.SetPan(c.pan);
        bank.Play(0, false);
        const auto out = Render(sound, 4410);
        bank.Stop(0);
        // RMS of a sine with a peak of 16000, about 11314. Unlike the volume test this is an
        // absolute reference, so it also shows that a centred sound is not attenuated.
        const double ref = 16000.0 / std::sqrt(2.0);
        EXPECT_NEAR(c.left, Db(Rms(out, 0) / ref), 0.02) << "pan " << c.pan << " left";
        EXPECT_NEAR(c.right, Db(Rms(out, 1) / ref), 0.02) << "pan " << c.pan << " right";
    }
    sound.SetPan(-1.0f);
    bank.Play(0, false);
    const auto out = Render(sound, 4410);
    EXPECT_EQ(0.0, Rms(out, 1)) << "full left silences the right channel";
}

TEST_F(Bank, BadImagesStaySilentAndBadPacksFail) {
    kit::Bytes bad = ConstantWave(441, 100);
    kit::SetU32(bad, 40, 0x10000);  // data size beyond the image
    Make({bad, ConstantWave(441, 100)});
    // The unreadable image keeps its slot with length 0, so the numbers of the sounds behind it do
    // not shift.
    EXPECT_EQ(2, bank.GetSoundCount());
    EXPECT_EQ(0u, bank.GetLength(0));
    bank.Play(0, false);
    EXPECT_FALSE(bank.IsPlaying(0));
    EXPECT_EQ(0u, sound.Device()->PlayingCount());
    bank.Play(1, false);
    EXPECT_TRUE(bank.IsPlaying(1));

    kit::Bytes truncated = kit::MakeSoundBank({ConstantWave(441, 100)});
    truncated.resize(truncated.size() - 1);
    EXPECT_EQ(-1, bank.Create(&sound, 2, truncated.data(), truncated.size(), 8));
    // A failed Create also drops the two sounds loaded before, leaving the bank empty and not on
    // its old contents.
    EXPECT_EQ(0, bank.GetSoundCount());
}

TEST(BankWithoutDevice, GivesTheSameAnswers) {
    // The same script of plays, stops and updates, with and without a device.
    const kit::Bytes pack0 = kit::MakeSoundBank({ConstantWave(2205, 1), ConstantWave(8820, 1)});
    auto run = [&](CNextSound& sound) {
        // Each run gets its own copy, so nothing done to the bytes in one run can affect the
        // other.
        kit::Bytes pack = pack0;
        CNextSoundBank bank;
        EXPECT_EQ(0, bank.Create(&sound, 2, pack.data(), pack.size(), 6));
        std::vector<int> trace;
        for (int frame = 0; frame < 20; ++frame) {
            if (frame % 3 == 0) bank.Play(frame % 2, false);
            // Sound 1 was started in frame 9 and lasts 8820 / 735 = 12 frames, so this stop cuts
            // it while it plays.
            if (frame == 10) bank.Stop(1);
            trace.push_back(bank.Update());
            // Folds two answers into one number from 0 to 3, with sound 0 worth 2 and sound 1
            // worth 1.
            trace.push_back(bank.IsPlaying(0) * 2 + bank.IsPlaying(1));
            // A 60th of a second is 735 samples. Rendering 50 more with each frame makes the
            // device drift from the frame count, and the trace must not notice.
            if (sound.Device()) Render(sound, 735 + frame * 50);  // any device timing
        }
        return trace;
    };
    CNextSound silent;  // never initialised: no device
    CNextSound offline;
    ASSERT_EQ(0, offline.InitOffline(kRate, 16, 2));
    EXPECT_FALSE(silent.IsAvailable());
    EXPECT_EQ(run(offline), run(silent));
}

TEST(SoundStream, BlocksNotificationsAndLoss) {
    CNextSound sound;
    ASSERT_EQ(0, sound.InitOffline(kRate, 16, 2));
    CNextSoundStream stream;
    // A frame of 16-bit mono is 2 bytes, so blocks of 3 bytes would split a sample.
    EXPECT_EQ(-1, stream.Create(&sound, 0, kRate, 16, 1, 3, 2)) << "block not a whole number of frames";
    EXPECT_EQ(-2, stream.WriteBlock("xx", 2)) << "no blocks";
    ASSERT_EQ(0, stream.Create(&sound, 0, kRate, 16, 1, 2000, 2));  // two blocks of 1000 frames
    EXPECT_TRUE(stream.IsReady());
    std::vector<int16_t> block(1000, 300);
    ASSERT_EQ(0, stream.WriteBlock(block.data(), 2000));
    ASSERT_EQ(0, stream.RestartLoop());
    Render(sound, 10);
    EXPECT_TRUE(stream.Event()->Wait(0)) << "the first block start is reached at once";
    EXPECT_TRUE(stream.IsBlockDue()) << "playing the first half after writing it";
    std::fill(block.begin(), block.end(), int16_t{-300});
    ASSERT_EQ(0, stream.WriteBlock(block.data(), 2000));
    EXPECT_FALSE(stream.IsBlockDue()) << "the second half is not playing yet";
    // The cursor moves from frame 10 to 1010, into the second block, so the first may be refilled.
    // The second block starts at frame 1000, which is 990 in this buffer, so index 995 lies inside
    // it.
    const auto out = Render(sound, 1000);
    EXPECT_TRUE(stream.Event()->Wait(0));
    EXPECT_EQ(300, out[0]);
    EXPECT_EQ(-300, out[2 * 995]) << "the second block follows the first";
    EXPECT_TRUE(stream.IsBlockDue());

    stream.Raw()->SimulateLoss();
    // The call that finds the buffer lost only restores it, so a caller has to write the same
    // block again.
    EXPECT_EQ(-2, stream.WriteBlock(block.data(), 2000)) << "lost: restored, nothing written";
    EXPECT_FALSE(stream.Raw()->IsLost());
    EXPECT_EQ(0, stream.WriteBlock(block.data(), 2000));

    CNextSoundStream four;
    ASSERT_EQ(0, four.Create(&sound, 0, kRate, 16, 1, 200, 4));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(0, four.WriteBlock(block.data(), 200));
    EXPECT_TRUE(four.IsBlockDue()) << "index back at block 0, whose start is at or before the cursor";
}

TEST(BankFromFile, LoadsThroughTheArchivesWithOrWithoutDevice) {
    kdtest::TempDir dir("bankfile");
    kit::ArchiveWriter writer;
    ASSERT_TRUE(writer.Add("data/common/secmn.bin", kit::MakeSoundBank({ConstantWave(441, 100), ConstantWave(882, 1)})));
    ASSERT_TRUE(writer.Write(dir.Path())) << writer.Error();
    kit::LoaderTable table(writer);
    const std::string saved = plat::CurrentDirectory();
    // The archives are opened relative to the current directory, which belongs to the whole
    // process and is therefore put back at the end.
    ASSERT_TRUE(plat::SetCurrentDirectory(dir.Path()));
    NextFile::SetArchiveTable(table.Get());
    ASSERT_EQ(0, NextFile::Start(16));
    NextFile::OpenArchives();

    CNextSound offline, silent;
    ASSERT_EQ(0, offline.InitOffline(kRate, 16, 2));
    for (CNextSound* sound : {&offline, &silent}) {
        CNextSoundBank bank;
        EXPECT_EQ(0, bank.CreateFromFile(sound, 2, "data/common/secmn.bin", 256));
        EXPECT_EQ(2, bank.GetSoundCount());
        // 882 samples are two frames of 735 when rounded up.
        EXPECT_EQ(2u, bank.GetLength(1)) << "lengths are read even with no device";
        // Loading a missing file over a filled bank must empty it, not keep the two old sounds.
        EXPECT_EQ(-1, bank.CreateFromFile(sound, 2, "data/common/missing.bin", 256));
        EXPECT_EQ(0, bank.GetSoundCount());
    }
    NextFile::Shutdown();
    // The table is a local of this test, so the static pointer to it has to be cleared before it
    // goes out of scope, and after Shutdown has finished with it.
    NextFile::SetArchiveTable(nullptr);
    plat::SetCurrentDirectory(saved);
}

}  // namespace
