// The WAVE reader and the sound bank on any bytes: an image is refused or
// read to whole sample frames inside it, and a bank built from any pack
// plays, counts its frames and mixes on an offline device without reading
// outside its sounds. When the first byte's top bit is set the rest is laid
// (XOR) over a bank made by the content kit (mono and stereo, 8 and 16 bits,
// chunks before and between), else taken as it is: as one WAVE image and as
// a pack.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/NextSound.h"
#include "engine/NextSoundBank.h"
#include "engine/NextWave.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/WaveWriter.h"

namespace {

const kit::Bytes& KitBank() {
    static const kit::Bytes bank = [] {
        kit::WaveLayout mono;
        kit::WaveLayout stereo8;
        stereo8.channels = 2;
        stereo8.bits = 8;
        stereo8.rate = 22050;
        stereo8.before.push_back({"bext", kit::Bytes(5, 0x20)});
        stereo8.between.push_back({"LIST", kit::Bytes{'d', 'a', 't', 'a', 9, 0, 0, 0}});
        const kit::Bytes samples8(64, 0x90);
        return kit::MakeSoundBank({kit::MakeWave16(mono, kit::SineWave(40, 1, 44100, 441.0, 9000.0)),
                                   kit::MakeWave(stereo8, samples8), kit::Bytes{}});
    }();
    return bank;
}

CNextSound& Sound() {
    static CNextSound* sound = [] {
        auto* s = new CNextSound;
        if (s->InitOffline(44100, 16, 2) != 0) std::abort();
        return s;
    }();
    return *sound;
}

void CheckWave(const uint8_t* image, size_t size) {
    NextWaveInfo wave;
    if (NextWave::Read(image, size, &wave) != 0) return;
    const uint32_t align = wave.format.BlockAlign();
    if (!wave.format.IsPlayable() || align == 0 || wave.size == 0 || wave.size % align != 0) std::abort();
    if (wave.data < image || wave.data + wave.size > image + size) std::abort();
    volatile uint32_t frames = NextWave::LengthInFrames(wave);
    (void)frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> pack(data + 1, data + size);
    if (data[0] & 0x80) {
        kit::Bytes base = KitBank();
        for (size_t i = 0; i < pack.size() && i < base.size(); ++i) base[i] ^= pack[i];
        pack = std::move(base);
    } else {
        CheckWave(pack.data(), pack.size());
    }

    CNextSoundBank bank;
    const int handles = data[0] & 0x1F;
    std::vector<uint8_t> image = pack;  // bound in place
    if (bank.Create(&Sound(), 2, image.data(), image.size(), handles) != 0) {
        if (bank.GetSoundCount() != 0) std::abort();
        return 0;
    }
    const int count = bank.GetSoundCount();
    for (int i = -1; i <= count; ++i) {
        (void)bank.Play(i, false);
        (void)bank.Play(i, (i & 1) != 0);
    }
    std::vector<int16_t> mix(2 * 256);
    for (int frame = 0; frame < 4; ++frame) {
        const int free = bank.Update();
        if (free < 0 || free > handles || bank.GetActiveCount() + free != handles) std::abort();
        Sound().Device()->Render(mix.data(), 256);
    }
    for (int i = 0; i < count; ++i)
        if (bank.GetLength(i) == 0 && bank.IsPlaying(i)) std::abort();  // a silent sound never plays
    bank.Stop(-1);
    if (bank.IsPlaying(-1)) std::abort();
    bank.Release();
    return 0;
}
