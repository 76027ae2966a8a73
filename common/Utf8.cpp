/*
 * Converts between UTF-8 and code points, and writes code points as UTF-16. DecodeUtf8Char does
 * the strict checking for one character and reports failure as length 0, which DecodeUtf8 and
 * IsValidUtf8 must test before advancing, or they would loop forever. The append functions put
 * kReplacementCharacter in place of a code that is no Unicode scalar value.
 */
#include "common/Utf8.h"

#include <cstdint>

namespace common {

namespace {

bool IsScalar(char32_t code) { return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }

}  // namespace

Utf8Char DecodeUtf8Char(std::string_view text) {
    if (text.empty()) return {};
    // Plain char may be signed, so bytes are compared as uint8_t.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    size_t length = 0;
    char32_t code = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return {};  // a continuation byte, C0, C1 (only overlong forms) or F5 and up
    }
    if (text.size() < length) return {};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    // Rejects overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80) and values
    // past 0x10FFFF (F4 90 80 80).
    if (code < least || !IsScalar(code)) return {};
    return {code, length};
}

// Appends to out without clearing it; under Reject, the characters before the bad one stay there.
bool DecodeUtf8(std::string_view text, std::u32string& out, Utf8Errors errors) {
    bool clean = true;
    while (!text.empty()) {
        const Utf8Char c = DecodeUtf8Char(text);
        if (c.length == 0) {
            if (errors == Utf8Errors::Reject) return false;
            clean = false;
            out.push_back(kReplacementCharacter);
            // Skips a single byte so that decoding resumes at the earliest place: E2 82 41 gives
            // two replacements, then "A".
            text.remove_prefix(1);
            continue;
        }
        out.push_back(c.code);
        text.remove_prefix(c.length);
    }
    return clean;
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const size_t n = DecodeUtf8Char(text).length;
        if (n == 0) return false;
        text.remove_prefix(n);
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t code) {
    if (!IsScalar(code)) code = kReplacementCharacter;
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t code) {
    if (!IsScalar(code)) code = kReplacementCharacter;
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
        return;
    }
    // Leaves 20 bits, ten for each surrogate: 0x1F600 becomes 0xF600, giving D83D and DE00.
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

}  // namespace common
