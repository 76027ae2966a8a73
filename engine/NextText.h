// Scanning of the comma-separated text files. Each operation works over a
// cursor and a count of characters remaining, both advanced in place.
//
// Results live in one static 1024-byte buffer per operation: longer text is
// cut to 1023 characters (the rest is still consumed), and a result is valid
// until the next call of the same operation. Main thread only.
#pragma once

#include <cstddef>

namespace NextText {

constexpr size_t kBufferSize = 1024;

// Skips CR and LF, copies up to the next CR or LF (or the end), then skips the
// CR and LF that follow. Never null; empty at the end of the text.
const char* ReadLine(const char*& cursor, size_t& remaining);

// Skips spaces, then copies up to a comma outside double quotes or the end.
// Quotes toggle the in-quotes state and are kept; the ending comma is
// consumed. Null when nothing was copied.
const char* ReadField(const char*& cursor, size_t& remaining);

// The text without one leading and one trailing double quote.
const char* StripQuotes(const char* text);

void SkipSpaces(const char*& cursor, size_t& remaining);

// Skips CR and LF; returns the count remaining.
size_t SkipNewlines(const char*& cursor, size_t& remaining);

}  // namespace NextText
