// Single-precision interpolation.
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

}  // namespace NextMath
