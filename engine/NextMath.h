// Single-precision interpolation, and the one float-to-integer conversion of
// values that come from scripts and files.
#pragma once

#include <cstdint>

namespace NextMath {

// Toward zero, saturated to the int32 range; NaN gives 0 (a plain cast of a
// float out of range is undefined).
inline int32_t SaturatingTrunc(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

float Lerp(float a, float b, float t);

// Exactly a at t = 0 (and below the smallest normal float), exactly c at t >= 1.
float QuadBezier(float a, float b, float c, float t);

// Toward zero; NaN gives 0 and values outside the int32 range saturate (a
// plain cast of them is undefined).
constexpr int32_t TruncToInt32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace NextMath
