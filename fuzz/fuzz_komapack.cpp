// Comic-animation packs from arbitrary bytes: the input as a pack, loaded on
// the null graphic, then every sequence played with and without keeping its
// place, mirrored, and drawn in order. The sample pack seeds the run when
// the input is empty.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/gallery/KomaAnime.h"
#include "fuzz/NullGraphic.h"
#include "tools/kit/KomaPackWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    if (size == 0) bytes = kit::WriteKomaPack(kit::MakeSampleKomaPack());
    kdcs::scn::CKomaAnimeTask task(nullptr, nullptr, 0);
    task.SetGraphic(FuzzNullGraphic());
    task.HoldPack(bytes.data(), bytes.size());
    task.Initialise();
    std::vector<const kdcs::scn::KomaSprite*> order;
    const int32_t count = task.GetAnimeCount();
    for (int32_t i = -1; i <= count && i < 16; ++i) {
        for (int32_t keep : {0, 1}) {
            task.SetMirror(keep);
            task.SetAnimeByIndex(i, keep);
            for (int f = 0; f < 24; ++f) task.UpdateAnime();
            task.DrawOrder(order);
        }
    }
    task.SetAnimeByName("idle", 1);
    task.UpdateAnime();
    return 0;
}
