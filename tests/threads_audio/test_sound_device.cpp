// The system audio device (SDL; the dummy driver in CI) and the silent path
// when no device can be opened.
#include <gtest/gtest.h>

#include "engine/NextSound.h"
#include "engine/NextSoundBank.h"
#include "platform/os.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/WaveWriter.h"

namespace {

// Opens a sound device, or goes on without one, and then plays a short sound from a bank in either
// case. Under the dummy driver a device must open; elsewhere a failed Init is accepted as long as
// the sound object then reports itself unavailable.
TEST(SoundDevice, OpensTheSystemDeviceOrRunsSilent) {
    CNextSound sound;
    const int count = sound.EnumerateDevices();
    const bool dummy = plat::GetEnv("SDL_AUDIODRIVER") == "dummy";
    if (dummy) {
        ASSERT_GE(count, 1);
        EXPECT_FALSE(sound.GetDevice(0)->hasId) << "the default device comes first, without identifier";
    }
    const int result = sound.Init(nullptr, 99, 44100, 16, 2);  // out of range: device 0
    if (dummy) {
        EXPECT_EQ(0, result);
        ASSERT_TRUE(sound.IsAvailable());
        EXPECT_FALSE(sound.Device()->IsOffline());
        int16_t out[4];
        EXPECT_FALSE(sound.Device()->Render(out, 2)) << "the system device mixes on its own thread";
    } else {
        EXPECT_TRUE(result == 0 || !sound.IsAvailable());
    }

    kit::Bytes pack = kit::MakeSoundBank({kit::MakeWave16(kit::WaveLayout{}, kit::SineWave(4410, 1, 44100, 440, 8000))});
    CNextSoundBank bank;
    ASSERT_EQ(0, bank.Create(&sound, 2, pack.data(), pack.size(), 8));
    EXPECT_EQ(0, bank.Play(0, false));
    EXPECT_TRUE(bank.IsPlaying(0));
    // The bank was created with 8 and one sound is playing, which leaves 8 - 1 = 7.
    EXPECT_EQ(7, bank.Update());
    // The bank was created on &sound, so it is released first.
    bank.Release();
    sound.Release();
    EXPECT_FALSE(sound.IsAvailable());
}

}  // namespace
