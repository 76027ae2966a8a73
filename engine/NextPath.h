// Path splitting into drive, directory, name and extension. "\" and "/" both
// separate directories; every part is cut to fit its buffer.
#pragma once

struct NextPathParts {
    char drive[3];            // "C:" or empty
    char directory[256];      // with its trailing separator; "./" when empty
    char name[256];           // without the extension
    char extension[256];      // with its dot
    char driveDirectory[260];
    char nameExtension[260];
};

namespace NextPath {

void SplitInto(const char* path, NextPathParts* parts);

// The same split into static buffers (valid until the next call); each out
// pointer that is not null receives the address of its part.
void Split(const char* path, char** drive, char** directory, char** name, char** extension);

}  // namespace NextPath
