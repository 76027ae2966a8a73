// The chunk walk of model files: {four-character tag, u32 payload size,
// payload}, little-endian, each chunk right after the previous payload. The
// cursor never reads past its bytes: a header or payload that does not fit
// stops the walk and marks it failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/NextBytes.h"

// A tag as the little-endian word of its four characters in file order.
constexpr uint32_t NextTag(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

struct NextChunk {
    uint32_t tag = 0;
    const uint8_t* data = nullptr;  // the payload
    uint32_t size = 0;              // payload bytes
    const uint8_t* whole = nullptr;  // the header
    size_t wholeSize = 0;            // header and payload
};

class NextChunkCursor {
public:
    NextChunkCursor(const uint8_t* bytes, size_t size) : p_(bytes), size_(bytes ? size : 0) {}

    // The next chunk; false at the end or when it does not fit (Failed).
    bool Next(NextChunk* out) {
        if (failed_ || at_ == size_) return false;
        if (size_ - at_ < 8) return Fail();
        const uint32_t payload = NextBytes::ReadU32(p_ + at_ + 4);
        if (payload > size_ - at_ - 8) return Fail();
        out->tag = NextBytes::ReadU32(p_ + at_);
        out->whole = p_ + at_;
        out->data = p_ + at_ + 8;
        out->size = payload;
        out->wholeSize = size_t{payload} + 8;
        at_ += out->wholeSize;
        return true;
    }
    bool Failed() const { return failed_; }
    bool AtEnd() const { return !failed_ && at_ == size_; }
    size_t Offset() const { return at_; }

private:
    bool Fail() {
        failed_ = true;
        return false;
    }
    const uint8_t* p_;
    size_t size_;
    size_t at_ = 0;
    bool failed_ = false;
};
