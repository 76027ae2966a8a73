// Message tables, glyph files and cockpit font files of any content: a
// table either builds with every message terminated inside it or not at
// all, and no reader reads outside its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text/BitmapFont.h"
#include "text/CockpitFont.h"
#include "text/MessageData.h"

namespace {

template <class Table, class Char>
void CheckTable(const uint8_t* data, size_t size) {
    Table table;
    table.SetMessageFile(data, size);
    const uint32_t count = table.Build(nullptr);
    if (count != table.GetCount()) std::abort();
    for (uint32_t i = 0; i <= count; ++i) {
        const Char* s = table.GetMessage(i);
        if ((s == nullptr) != (i == count)) std::abort();
        if (s && reinterpret_cast<uintptr_t>(s) % alignof(Char) != 0) std::abort();
        size_t n = 0;
        while (s && s[n]) ++n;  // reads to the terminator the build checked
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckTable<kdcs::CAsciiMessageData, char>(data, size);
    CheckTable<kdcs::CUnicodeMessageData, char16_t>(data, size);

    BitmapFont font;
    if (font.Load(nullptr, data, size) == 0) {
        float w = 0, h = 0;
        font.Measure(u"A\\nb<i>c</i>\n\u3042", &w, &h, false);
        for (uint32_t c = 0; c < 70000; c += 97) font.GlyphFor(c);
    }

    // The same bytes as each of the three cockpit font files in turn.
    static const uint8_t kEmpty[16] = {};
    CockpitFontSet set;
    set.Build(nullptr, 0, data, size, data, size, nullptr);
    set.Build(data, size, kEmpty, sizeof kEmpty, data, size, nullptr);
    if (set.IsLoaded())
        for (int f = 0; f < kCockpitFontCount; ++f)
            for (int c = 0; c < 256; ++c) set.Face(f).Find(static_cast<uint8_t>(c));
    return 0;
}
