// Binds arbitrary bytes as a pack, walks every entry and binds each entry as a
// nested pack, a few levels deep.
#include "engine/NextBlob.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

volatile uint8_t g_sink;

void Walk(const NextBlob::View& view, const uint8_t* begin, const uint8_t* end, int depth) {
    const uint32_t count = view.Count();
    for (uint32_t i = 0; i < count; ++i) {
        NextBlobEntry e = view.Entry(i);
        if (!e) continue;  // a sibling's marker may have changed the table
        if (e.data < begin || e.data + e.size > end) std::abort();
        uint8_t x = 0;
        for (uint32_t k = 0; k < e.size; ++k) x ^= e.data[k];
        g_sink = x;
        if (depth < 4) {
            NextBlob::View sub = view.BindEntry(i);
            if (sub) Walk(sub, begin, end, depth + 1);
        }
    }
    if (view.Entry(count)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> buffer(data, data + size);
    uint8_t* p = buffer.data();
    const uint8_t* end = p + size;

    const bool valid = NextBlob::IsValid(p, size);
    NextBlob::View view = NextBlob::Relocate(p, size);
    if (valid != static_cast<bool>(view)) std::abort();
    if (!view) {
        if (!std::equal(buffer.begin(), buffer.end(), data)) std::abort();  // a failed bind writes nothing
        return 0;
    }
    Walk(view, p, end, 0);

    // Binding again changes nothing.
    const std::vector<uint8_t> once(buffer);
    NextBlob::View again = NextBlob::Relocate(p, size);
    if (again && again.Count() != view.Count()) std::abort();
    if (buffer != once) std::abort();

    NextBlob::View readOnly = NextBlob::GetData(data, size);
    if (readOnly) Walk(readOnly, data, data + size, 0);
    return 0;
}
