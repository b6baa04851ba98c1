// Loudness of a stretch of stereo output, measured with libebur128: integrated loudness
// (K-weighted and gated, in LUFS) and true peak (in dBTP, the higher of the two sides).
#pragma once

#include <cmath>
#include <vector>

namespace soundtrack {

struct Loudness {
  double lufs = -HUGE_VAL;       // -inf for silence
  double true_peak_db = -HUGE_VAL;
};

// Frames [begin, end) of interleaved stereo at `rate`.
Loudness measure(const std::vector<float>& stereo, long begin, long end, int rate);

}  // namespace soundtrack
