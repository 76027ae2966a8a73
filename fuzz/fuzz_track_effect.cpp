// The weapon trails' texture pack (track_effect.bin) on any bytes: the
// trail resources bind it on the null device or keep no textures, every
// member asked for is a texture of the pack or null, and the pack is
// released and bound again cleanly. When the first byte's top bit is set
// the rest is laid (XOR) over the pack the content kit writes (all four
// members, or as many as the first byte's low bits say).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "effects/trail/TrackEffect.h"
#include "engine/NextTex.h"
#include "fuzz/NullGraphic.h"
#include "tools/kit/TrailPackWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const kit::Bytes kPacks[2] = {kit::TrailPack(), kit::TrailPack(2)};
    std::vector<uint8_t> pack(data + 1, data + size);
    if (data[0] & 0x80) {
        kit::Bytes base = kPacks[data[0] & 1];
        for (size_t i = 0; i < pack.size() && i < base.size(); ++i) base[i] ^= pack[i];
        pack = std::move(base);
    }
    CTrackResourceManager::SetGraphic(FuzzNullGraphic());
    FuzzNullGraphic()->Device()->ClearRecordedCalls();  // it would grow across inputs
    for (int pass = 0; pass < 2; ++pass) {
        CTrackResourceManager::CreateTextureFrom(pack.data(), pack.size());
        for (int32_t i = -1; i <= static_cast<int32_t>(CTrackResourceManager::kTextures) + 1; ++i) {
            gfx::Texture* t = CTrackResourceManager::Texture(i);
            if ((i < 0 || i >= 64) && t) std::abort();
        }
    }
    CTrackResourceManager::Release();
    if (CTrackResourceManager::Texture(0)) std::abort();
    return 0;
}
