#include "engine/NextMath.h"

#include <limits>

namespace NextMath {

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

float QuadBezier(float a, float b, float c, float t) {
    // The ends are returned as they are: the blend would round away from them.
    if (t <= std::numeric_limits<float>::min()) return a;
    if (t >= 1.0f) return c;
    const float u = 1.0f - t;
    return u * u * a + 2.0f * t * u * b + t * t * c;
}

}  // namespace NextMath
