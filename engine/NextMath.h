// Single-precision interpolation.
#pragma once

namespace NextMath {

float Lerp(float a, float b, float t);

// Exactly a at t = 0 (and below the smallest normal float), exactly c at t >= 1.
float QuadBezier(float a, float b, float c, float t);

}  // namespace NextMath
