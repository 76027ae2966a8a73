// Content kit: message tables. A file is {u32 0, u32 count, u32 offset of
// the string-offset table}, the table of count u32 string offsets, then the
// strings, each ended by a zero character (8-bit or UTF-16).
#pragma once

#include <string>
#include <vector>

#include "tools/kit/Kit.h"

namespace kit {

struct MessageTableOptions {
    uint32_t firstWord = 0;
    // One padding byte before the strings, so every UTF-16 string sits at an
    // odd offset.
    bool oddOffsets = false;
};

Bytes WriteMessageTable(const std::vector<std::string>& texts, const MessageTableOptions& options = {});
Bytes WriteUnicodeMessageTable(const std::vector<std::u16string>& texts, const MessageTableOptions& options = {});

// ASCII text widened to UTF-16 (test and sample texts).
std::u16string Widen(const std::string& text);

}  // namespace kit
