// Little-endian fields of the engine's file formats. Readers check that the
// bytes lie inside their image before they call these.
#pragma once

#include <cstdint>
#include <cstring>

namespace NextBytes {

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline float ReadF32(const uint8_t* p) {
    const uint32_t v = ReadU32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

inline void WriteU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace NextBytes
