/*
 * Splits text by moving the caller's cursor and remaining count forward together, so the input
 * needs no terminator. A line from ReadLine can be scanned with ReadField and a field passed to
 * StripQuotes, because each writes to its own buffer.
 */
#include "engine/NextText.h"

#include <cstring>

namespace NextText {

namespace {

char g_line[kBufferSize];
char g_field[kBufferSize];
char g_stripped[kBufferSize];

bool IsNewline(char c) { return c == '\r' || c == '\n'; }

void Advance(const char*& cursor, size_t& remaining) {
    ++cursor;
    --remaining;
}

}  // namespace

size_t SkipNewlines(const char*& cursor, size_t& remaining) {
    while (remaining > 0 && IsNewline(*cursor)) Advance(cursor, remaining);
    return remaining;
}

void SkipSpaces(const char*& cursor, size_t& remaining) {
    while (remaining > 0 && *cursor == ' ') Advance(cursor, remaining);
}

const char* ReadLine(const char*& cursor, size_t& remaining) {
    std::memset(g_line, 0, sizeof g_line);
    if (!cursor) return g_line;
    SkipNewlines(cursor, remaining);
    size_t length = 0;
    while (remaining > 0 && !IsNewline(*cursor)) {
        if (length < kBufferSize - 1) g_line[length++] = *cursor;
        Advance(cursor, remaining);
    }
    // This leaves remaining at 0 after the last line, so a loop on remaining ends without an extra
    // empty line.
    SkipNewlines(cursor, remaining);
    return g_line;
}

const char* ReadField(const char*& cursor, size_t& remaining) {
    g_field[0] = '\0';
    if (!cursor) return nullptr;
    SkipSpaces(cursor, remaining);
    size_t length = 0;
    bool copied = false;
    bool inQuotes = false;
    while (remaining > 0) {
        const char c = *cursor;
        Advance(cursor, remaining);
        if (c == ',' && !inQuotes) break;
        if (c == '"') inQuotes = !inQuotes;
        if (length < kBufferSize - 1) g_field[length++] = c;
        copied = true;
    }
    g_field[length] = '\0';
    // Null does not mean the end: for ,5 the first call consumes the comma and returns null, and
    // the second returns 5.
    return copied ? g_field : nullptr;
}

const char* StripQuotes(const char* text) {
    g_stripped[0] = '\0';
    if (!text) return g_stripped;
    size_t begin = text[0] == '"' ? 1 : 0;
    size_t end = std::strlen(text);
    // For a text of one lone quote, begin and end are both 1, so length is 0 instead of wrapping
    // below zero.
    if (end > begin && text[end - 1] == '"') --end;
    size_t length = end - begin;
    if (length > kBufferSize - 1) length = kBufferSize - 1;
    std::memcpy(g_stripped, text + begin, length);
    g_stripped[length] = '\0';
    return g_stripped;
}

}  // namespace NextText
