// The K-weighting of loudness measurement (ITU-R BS.1770): a high shelf of about +4 dB above
// 1.5 kHz, then a high-pass at 38 Hz, as two second-order filters at any sample rate. The
// mean square of a K-weighted signal, summed over the channels, is its loudness:
// -0.691 + 10 log10(sum) in LUFS. Used by the mixer, to hear a pile-up as a listener would, and
// by make_sounds, to level the sounds by how loud they sound rather than by their plain power.
#pragma once

#include <cmath>

namespace platform {

class KWeighting {
 public:
  explicit KWeighting(double rate) {
    const double pi = 3.14159265358979323846;
    {  // the shelf
      const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
      const double k = std::tan(pi * f0 / rate);
      const double vh = std::pow(10.0, gain_db / 20.0);
      const double vb = std::pow(vh, 0.4996667741545416);
      const double a0 = 1.0 + k / q + k * k;
      shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                (1.0 - k / q + k * k) / a0};
    }
    {  // the high-pass
      const double f0 = 38.13547087602444, q = 0.5003270373238773;
      const double k = std::tan(pi * f0 / rate);
      const double a0 = 1.0 + k / q + k * k;
      high_pass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
  }

  double process(double x) { return high_pass_.process(shelf_.process(x)); }

 private:
  struct Stage {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double process(double x) {
      const double y = b0 * x + z1;
      z1 = b1 * x - a1 * y + z2;
      z2 = b2 * x - a2 * y;
      return y;
    }
  };
  Stage shelf_{}, high_pass_{};
};

// Loudness in LUFS of a mean square summed over the channels.
inline double lufs_of(double summed_mean_square) {
  return -0.691 + 10.0 * std::log10(summed_mean_square > 0 ? summed_mean_square : 1e-30);
}

}  // namespace platform
