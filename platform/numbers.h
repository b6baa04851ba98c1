// Exact arithmetic helpers shared by the whole program.
//
// The show's pictures depend on exact numbers. A fractional constant such as 0.9 is a
// single-precision value, and its product with an integer is formed in double precision from
// that single value: trunc(0.9 * 1920) is 1727, while `0.9f * 1920` (float arithmetic) gives
// 1728 and `0.9 * 1920` (a double constant) gives 1728 too. Write `f32(0.9f) * w`.
#pragma once

#include <cmath>
#include <cstdint>

namespace num {

// A single-precision constant widened exactly to double, so that products with integers are
// formed from the float's own value. Use it for every fractional constant of a formula.
constexpr double f32(float v) { return static_cast<double>(v); }

// Round a value to single precision: for values the formulas say are "held in a real".
constexpr float single(double v) { return static_cast<float>(v); }

// Truncation toward zero. The value must lie within the range of int32_t.
constexpr int32_t trunc32(double v) { return static_cast<int32_t>(v); }

// Milliseconds between two readings of a wrapping 32-bit clock, as a signed 32-bit count.
// Formed in unsigned arithmetic: a signed subtraction overflows (undefined) at the wrap.
constexpr int32_t elapsed_ms(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

// Sine of an angle in degrees. The angle is reduced to [0, 360) first, so that large angles
// (the sway reaches 9600 degrees) keep their precision and whole multiples of 90 are exact.
inline double sin_deg(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  if (d == 0.0 || d == 180.0) return 0.0;
  if (d == 90.0) return 1.0;
  if (d == 270.0) return -1.0;
  return std::sin(d * (3.14159265358979323846 / 180.0));
}

inline double cos_deg(double degrees) { return sin_deg(degrees + 90.0); }

}  // namespace num
