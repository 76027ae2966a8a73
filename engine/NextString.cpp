/*
 * Folds ASCII letters in place, byte by byte, while stepping over two-byte Shift-JIS characters;
 * the forms without a length measure the text with strlen first.
 */
#include "engine/NextString.h"

#include <cstring>

namespace NextString {

bool IsShiftJisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xED && c <= 0xFC);
}

namespace {

template <char From, char To>
void Fold(char* text, size_t length) {
    if (!text) return;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A trail byte can have the value of a letter: in 0x83 0x61 the 0x61 would otherwise fold
        // to 0x41 and give another character.
        if (IsShiftJisLead(c)) {
            ++i;  // the trail byte stays as it is
            continue;
        }
        if (c >= From && c <= From + 25) text[i] = static_cast<char>(c - From + To);
    }
}

}  // namespace

void ToUpper(char* text, size_t length) { Fold<'a', 'A'>(text, length); }
void ToLower(char* text, size_t length) { Fold<'A', 'a'>(text, length); }
void ToUpper(char* text) { if (text) ToUpper(text, std::strlen(text)); }
void ToLower(char* text) { if (text) ToLower(text, std::strlen(text)); }

}  // namespace NextString
