// The one UTF-8 reader of the game and its tools. Only well-formed UTF-8 is
// taken: a stray continuation byte, a lead byte that no sequence has (C0, C1,
// F5 to FF), an overlong form, a surrogate (U+D800 to U+DFFF), a value past
// U+10FFFF and a sequence cut short (by the end of the text or by a byte that
// does not continue it) are all malformed. Each reader says what a malformed
// byte becomes: U+FFFD, or the end of the reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character at the start of text: its code point and its length in bytes
// (1 to 4), or length 0 when the bytes there are malformed (or text is empty).
struct Utf8Char {
    char32_t code = 0;
    size_t length = 0;
};
Utf8Char DecodeUtf8Char(std::string_view text);

enum class Utf8Errors {
    Replace,  // a malformed byte becomes U+FFFD and decoding goes on at the next byte
    Reject,   // the first malformed byte ends decoding
};

// Appends the code points of text to out. True when the text was well formed
// throughout; on false with Reject, out holds the characters before the
// first malformed byte.
bool DecodeUtf8(std::string_view text, std::u32string& out, Utf8Errors errors);
bool IsValidUtf8(std::string_view text);

// A code point as UTF-8 or UTF-16 (a pair past U+FFFF); a surrogate or a
// value past U+10FFFF, which no text may hold, is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t code);
void AppendUtf16(std::u16string& out, char32_t code);

}  // namespace common
