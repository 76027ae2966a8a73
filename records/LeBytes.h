// Little-endian field access for the stored records. Every block of a stored
// file is written and read field by field through these, at fixed offsets of
// a buffer whose size the caller has checked once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace le {

inline uint32_t GetU32(const uint8_t* base, size_t offset) {
    const uint8_t* p = base + offset;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* base, size_t offset) {
    return static_cast<int32_t>(GetU32(base, offset));
}
inline float GetF32(const uint8_t* base, size_t offset) {
    return std::bit_cast<float>(GetU32(base, offset));
}
inline void PutU32(uint8_t* base, size_t offset, uint32_t v) {
    uint8_t* p = base + offset;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutI32(uint8_t* base, size_t offset, int32_t v) {
    PutU32(base, offset, static_cast<uint32_t>(v));
}
inline void PutF32(uint8_t* base, size_t offset, float v) {
    PutU32(base, offset, std::bit_cast<uint32_t>(v));
}
inline void GetBytes(const uint8_t* base, size_t offset, void* dst, size_t size) {
    std::memcpy(dst, base + offset, size);
}
inline void PutBytes(uint8_t* base, size_t offset, const void* src, size_t size) {
    std::memcpy(base + offset, src, size);
}

// A fixed-width name from a file is usable only with a NUL inside its width.
inline bool HasTerminator(const char* name, size_t width) {
    return std::memchr(name, '\0', width) != nullptr;
}

}  // namespace le
