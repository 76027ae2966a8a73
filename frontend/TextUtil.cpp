/*
 * Bounded UTF-16 copying and joining, plus small number helpers, all free of shared state.
 */
#include "frontend/TextUtil.h"

#include <cstring>

namespace kdcs {

size_t U16Length(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

size_t U16Copy(char16_t* out, size_t capacity, const char16_t* text) {
    if (!out || capacity == 0) return 0;
    size_t n = 0;
    if (text)
        for (; n + 1 < capacity && text[n]; ++n) out[n] = text[n];
    out[n] = 0;
    return n;
}

size_t U16JoinLines(char16_t* out, size_t capacity, const char16_t* first, const char16_t* second) {
    if (!out || capacity == 0) return 0;
    size_t n = U16Copy(out, capacity, first);
    // The line feed overwrites the first copy's terminator. With capacity 6, "AB" and "CDE" give
    // "AB", a line feed and "CD": 5 units and the terminator.
    if (n + 1 < capacity) out[n++] = u'\n';
    n += U16Copy(out + n, capacity - n, second);
    return n;
}

std::string FormatPlace(const char* text, int32_t value) {
    std::string out;
    if (!text) return out;
    bool done = false;
    for (const char* p = text; *p; ++p) {
        if (!done && p[0] == '%' && p[1] == 'd') {
            out += std::to_string(value);
            done = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

int32_t PositiveModulo(int32_t value, int32_t divisor) {
    if (divisor <= 0) return 0;
    // The remainder takes the sign of value: -7 modulo 5 leaves -2, which becomes 3.
    const int32_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

}  // namespace kdcs
