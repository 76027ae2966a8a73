// The story's sound-effect table (story_se.bin) on any bytes: the table
// binds or is empty, the numbers a scene's play command may name (any
// integer) play or are ignored, the bank counts its frames and mixes on an
// offline device, and the table is released and bound again cleanly. When
// the first byte's top bit is set the rest is laid (XOR) over a table made
// by the content kit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/NextSound.h"
#include "story/StoryResources.h"
#include "tools/kit/SoundBankWriter.h"
#include "tools/kit/WaveWriter.h"

namespace {

CNextSound& Sound() {
    static CNextSound* sound = [] {
        auto* s = new CNextSound;
        if (s->InitOffline(22050, 16, 2) != 0) std::abort();
        return s;
    }();
    return *sound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const kit::Bytes kTable = [] {
        kit::WaveLayout layout;
        layout.rate = 22050;
        return kit::MakeSoundBank({kit::MakeWave16(layout, kit::SineWave(300, 1, 22050, 600.0, 8000.0)),
                                   kit::MakeWave16(layout, std::vector<int16_t>(90, 1200))});
    }();
    std::vector<uint8_t> table(data + 1, data + size);
    if (data[0] & 0x80) {
        kit::Bytes base = kTable;
        for (size_t i = 0; i < table.size() && i < base.size(); ++i) base[i] ^= table[i];
        table = std::move(base);
    }
    using namespace kdcs::event;
    for (int pass = 0; pass < 2; ++pass) {
        const int made = CreateStorySoundTable(&Sound(), table.data(), table.size());
        CNextSoundBank& bank = StorySoundBank();
        if (made != 0 && bank.GetSoundCount() != 0) std::abort();
        // As the scene's play command: a number in range plays, any other is skipped.
        const int count = bank.GetSoundCount();
        for (const int n : {-1, 0, 1, count - 1, count, 1 << 30})
            if (n >= 0 && n < count) bank.Play(n, (n & 1) != 0);
        std::vector<int16_t> mix(2 * 128);
        for (int frame = 0; frame < 3; ++frame) {
            bank.Update();
            Sound().Device()->Render(mix.data(), 128);
        }
        for (int i = 0; i < count; ++i) bank.Stop(i);
        if (bank.IsPlaying(-1)) std::abort();
    }
    ReleaseStorySoundTable();
    if (StorySoundBank().GetSoundCount() != 0) std::abort();
    return 0;
}
