// Footsteps in dry snow for the swaying pull-back.
#include <cmath>

#include "sounds.h"

namespace sounds {

using namespace synth;

namespace {

// One step: the heel lands (a dense, loud burst of grains over some 80 ms), then the sole rolls
// and presses down (sparser grains until about 230 ms). Each grain is a few crystals giving way:
// a millisecond or two of band-passed noise, most of them faint and a few loud. Under the
// heel a muffled thud of the snow pack compressing.
Mono crunch(Rng& rng) {
  constexpr double kTopRate = 4500.0;  // grains a second, the most either part reaches
  Mono step(frames(0.32), 0.0f);
  for (double t = 0.0; t < 0.27; t += rng.exponential(kTopRate)) {
    const double heel = attack_decay(t, 0.006, 0.03);
    const double roll = rise(t, 0.05, 0.09) * fall(t, 0.16, 0.25);
    const double density = (3000.0 * heel + 1400.0 * roll) / kTopRate;
    const double keep = rng.uniform();
    const double size = std::pow(rng.uniform(), 1.8);
    const double length = rng.uniform(0.0004, 0.0025);
    const double centre = 700.0 * std::pow(6000.0 / 700.0, rng.uniform());
    if (keep < density)
      add_grain(step, t, 1.5 * size * (heel + 0.6 * roll), length, centre, 1.5, rng);
  }
  Biquad thud = Biquad::lowpass(250.0);
  for (long i = 0; i < frames(0.15); ++i) {
    step[i] +=
        static_cast<float>(0.5 * thud.process(rng.noise()) * attack_decay(seconds(i), 0.01, 0.035));
  }
  return step;
}

}  // namespace

// A step every 0.75 s (1.33 a second, with the picture's sway) that slows to about one a second
// and fades by 10 dB toward the end, as the sway dies away. Left and right feet sit a little
// apart in the stereo picture.
Sound snow_footsteps() {
  constexpr double kLength = 20.0;
  Rng rng(0x7710);
  Sound out = silence(kLength, 2);
  bool left = true;
  for (double t = 0.25; t < kLength - 0.7; left = !left) {
    const double level = 1.0 - 0.68 * smoothstep(11.0, 19.5, t);
    const double gain = level * rng.uniform(0.85, 1.0);
    Mono step = crunch(rng);
    // A few big grains would otherwise hold the whole walk down in level.
    saturate(step, 5.0);
    pan_into(out, step, frames(t), gain, left ? -0.15 : 0.15);
    const double interval = 0.75 * (1.0 + 0.35 * smoothstep(12.5, 19.5, t));
    t += interval + rng.uniform(-0.02, 0.02);
  }
  // Takes off the harsh top that the clipping adds.
  for (Mono& ch : out.channels) Biquad::lowpass(9000.0).run(ch);
  return out;
}

}  // namespace sounds
