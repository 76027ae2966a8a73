// The stand-in microphone's WAVE file (KD_VOICE_CAPTURE) on any bytes: it is
// refused or decoded to mono samples at the capture rate, never more than
// its data chunk can give, and a file the content kit writes always decodes.
// When the first byte's top bit is set the rest is laid (XOR) over a kit
// file (stereo, with a chunk between "fmt " and "data"), else taken as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "store/CaptureWave.h"
#include "store/VoiceCodec.h"
#include "tools/kit/WaveWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const kit::Bytes kWave = [] {
        kit::WaveLayout layout;
        layout.channels = 2;
        layout.rate = 24000;
        layout.between.push_back({"LIST", kit::Bytes(7, 'x')});
        return kit::MakeWave16(layout, kit::SineWave(480, 2, 24000, 500.0, 12000.0));
    }();
    std::vector<uint8_t> file(data + 1, data + size);
    if (data[0] & 0x80) {
        kit::Bytes base = kWave;
        for (size_t i = 0; i < file.size() && i < base.size(); ++i) base[i] ^= file[i];
        file = std::move(base);
    }
    const std::vector<int16_t> out = plat::store::DecodeCaptureWave(file.data(), file.size());
    // At least 1000 Hz and 2 bytes a frame: at most capture rate / 1000 samples
    // for every 2 bytes of the file.
    if (out.size() > file.size() / 2 * (plat::store::kVoiceCaptureRate / 1000)) std::abort();
    if ((data[0] & 0x80) && size == 1 && out.size() != 240) std::abort();
    return 0;
}
