/*
 * Splits a path in one forward scan that remembers the last separator and the last dot after it,
 * then copies the stretches between those marks into fixed buffers. SplitInto writes to the
 * caller's buffers; Split uses one static set and hands out pointers into it.
 */
#include "engine/NextPath.h"

#include <cstddef>
#include <cstring>

namespace NextPath {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Copies length characters (or as many as fit) and terminates.
template <size_t N>
void CopyBounded(char (&dst)[N], const char* src, size_t length) {
    // One place is kept for the terminator: 300 characters into a buffer of 256 leave 255.
    if (length > N - 1) length = N - 1;
    std::memcpy(dst, src, length);
    dst[length] = '\0';
}

// The first string has precedence and the second gets what room is left. Drive plus directory
// always fits, at most 2 + 255 characters, but a long name can cut the extension.
template <size_t N>
void Join(char (&dst)[N], const char* a, const char* b) {
    const size_t la = std::strlen(a);
    CopyBounded(dst, a, la);
    const size_t used = std::strlen(dst);
    size_t lb = std::strlen(b);
    if (lb > N - 1 - used) lb = N - 1 - used;
    std::memcpy(dst + used, b, lb);
    dst[used + lb] = '\0';
}

}  // namespace

// "C:\a.b\tex.dds" gives "C:", "\a.b\", "tex" and ".dds"; ".cfg" gives an empty name and the
// extension ".cfg". A null path is treated as empty.
void SplitInto(const char* path, NextPathParts* parts) {
    if (!parts) return;
    if (!path) path = "";
    const char* p = path;
    if (p[0] != '\0' && p[1] == ':') {
        CopyBounded(parts->drive, p, 2);
        p += 2;
    } else {
        parts->drive[0] = '\0';
    }

    const char* lastSeparator = nullptr;
    const char* lastDot = nullptr;
    for (const char* q = p; *q; ++q) {
        if (IsSeparator(*q)) {
            lastSeparator = q;
            lastDot = nullptr;  // a dot only counts in the last component
        } else if (*q == '.') {
            lastDot = q;
        }
    }
    const char* nameBegin = lastSeparator ? lastSeparator + 1 : p;
    const char* end = p + std::strlen(p);
    const char* nameEnd = lastDot ? lastDot : end;

    if (nameBegin == p)
        CopyBounded(parts->directory, "./", 2);
    else
        CopyBounded(parts->directory, p, static_cast<size_t>(nameBegin - p));
    CopyBounded(parts->name, nameBegin, static_cast<size_t>(nameEnd - nameBegin));
    CopyBounded(parts->extension, nameEnd, static_cast<size_t>(end - nameEnd));

    Join(parts->driveDirectory, parts->drive, parts->directory);
    Join(parts->nameExtension, parts->name, parts->extension);
}

void Split(const char* path, char** drive, char** directory, char** name, char** extension) {
    // Shared by all callers, so a second call overwrites what earlier pointers refer to.
    static NextPathParts parts;
    SplitInto(path, &parts);
    if (drive) *drive = parts.drive;
    if (directory) *directory = parts.directory;
    if (name) *name = parts.name;
    if (extension) *extension = parts.extension;
}

}  // namespace NextPath
