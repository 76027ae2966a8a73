// libFuzzer harness for the voice decoder, which takes a peer's bytes: it
// refuses what it cannot decode, never reports more than the capacity and
// never writes past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/VoiceCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static plat::store::VoiceDecoder decoder;
    const uint32_t capacity = (static_cast<uint32_t>(data[0]) << 8 | data[1]) * 2u;
    std::vector<uint8_t> out(capacity + 64, 0xA5);
    uint32_t written = 0;
    const plat::store::VoiceResult r =
        decoder.Decode(data + 2, static_cast<uint32_t>(size - 2), out.data(), capacity, &written, 11000);
    if (written > capacity) std::abort();
    if (r != plat::store::VoiceResult::kOk && written != 0) std::abort();
    for (size_t i = capacity; i < out.size(); ++i)
        if (out[i] != 0xA5) std::abort();
    return 0;
}
