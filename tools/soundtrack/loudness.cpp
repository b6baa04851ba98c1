/*
 * Measures frames [begin, end) with a fresh libebur128 state set up for integrated loudness and
 * true peak, keeping the louder of the two channels' linear peaks and turning it into decibels.
 * Bounds are clamped to the buffer, so an end before begin gives an empty range, and any failure
 * leaves the result's -inf defaults.
 */
#include "tools/soundtrack/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace soundtrack {

Loudness measure(const std::vector<float>& stereo, long begin, long end, int rate) {
  Loudness result;
  const long frames = static_cast<long>(stereo.size() / 2);
  begin = std::clamp(begin, 0L, frames);
  end = std::clamp(end, begin, frames);
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate),
                                   EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (st == nullptr) return result;
  if (end > begin &&
      ebur128_add_frames_float(st, stereo.data() + 2 * begin, static_cast<size_t>(end - begin)) ==
          EBUR128_SUCCESS) {
    double lufs = 0;
    if (ebur128_loudness_global(st, &lufs) == EBUR128_SUCCESS) result.lufs = lufs;
    double peak = 0;
    for (unsigned c = 0; c < 2; ++c) {
      double p = 0;
      if (ebur128_true_peak(st, c, &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
    }
    // A zero peak would give log10(0), so silence keeps -inf.
    if (peak > 0) result.true_peak_db = 20 * std::log10(peak);
  }
  ebur128_destroy(&st);
  return result;
}

}  // namespace soundtrack
