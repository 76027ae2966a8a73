/*
 * Builds message tables for 8-bit and UTF-16 texts through one template, which lays out the header
 * and offsets while a callback writes each string with its terminator. Offsets are reserved as
 * zeros first and filled in as the strings are appended.
 */
#include "tools/kit/MessageWriter.h"

namespace kit {

namespace {

template <class Text, class PutChars>
Bytes WriteTable(const std::vector<Text>& texts, const MessageTableOptions& options, PutChars put) {
    Bytes out;
    const uint32_t count = static_cast<uint32_t>(texts.size());
    PutU32(out, options.firstWord);
    PutU32(out, count);
    // The offset table directly follows this header of three words.
    PutU32(out, 12);
    const size_t table = out.size();
    for (uint32_t i = 0; i < count; ++i) PutU32(out, 0);
    // Header and table are always an even length, so the option always adds the byte. With two
    // texts the table ends at 20 and the first string starts at 21; two-byte units then keep later
    // UTF-16 strings odd.
    if (options.oddOffsets && out.size() % 2 == 0) PutU8(out, 0xEE);
    for (uint32_t i = 0; i < count; ++i) {
        SetU32(out, table + 4 * i, static_cast<uint32_t>(out.size()));
        put(out, texts[i]);
    }
    return out;
}

}  // namespace

Bytes WriteMessageTable(const std::vector<std::string>& texts, const MessageTableOptions& options) {
    return WriteTable(texts, options, [](Bytes& out, const std::string& text) {
        PutBytes(out, text.data(), text.size());
        PutU8(out, 0);
    });
}

Bytes WriteUnicodeMessageTable(const std::vector<std::u16string>& texts, const MessageTableOptions& options) {
    return WriteTable(texts, options, [](Bytes& out, const std::u16string& text) {
        for (char16_t c : text) PutU16(out, static_cast<uint16_t>(c));
        PutU16(out, 0);
    });
}

std::u16string Widen(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
    return out;
}

}  // namespace kit
