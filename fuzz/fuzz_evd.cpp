// Window files from arbitrary bytes: a layout is held only when every count,
// offset and index checks out, and every accessor then stays in bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/NextGraphic.h"
#include "fuzz/NullGraphic.h"
#include "story/EventResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> file(data, data + size);
    kdcs::event::EventResource r;
    if (!r.Load(FuzzNullGraphic()->TexManager(), file.data(), file.size())) return 0;
    for (uint32_t p = 0; p <= r.PatternCount(); ++p)
        for (uint32_t k = 0; k <= r.PatternSize(p); ++k) {
            kdcs::event::EvdSpriteFill fill;
            r.FillSprite(p, k, &fill);
        }
    for (uint32_t e = 0; e <= r.ElementCount(); ++e) {
        kdcs::event::EvdElement element;
        r.Element(e, &element);
    }
    return 0;
}
