// The finale's bells: four church bells rung in rounds, then left to ring out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "sounds.h"

namespace sounds {

using namespace synth;

namespace {

// A bell's partials, as ratios to its nominal (the strike note), with their level and how
// long they ring in the largest bell (seconds to fall by 1/e). The five named ones make the
// bell: hum an octave below the prime, prime an octave below the nominal, a minor-third
// tierce, a quint, the nominal; the higher ones add the clang of the strike.
struct Partial {
  double ratio, amplitude, tau;
};

constexpr Partial kPartials[] = {
    {0.2505, 0.30, 6.0},  // hum
    {0.5, 0.38, 4.0},     // prime
    {0.598, 0.45, 3.2},   // tierce
    {0.751, 0.20, 2.0},   // quint
    {1.0, 0.90, 2.6},     // nominal
    {1.26, 0.14, 1.5},    // major third above the nominal
    {1.503, 0.26, 1.2},   // superquint
    {2.01, 0.14, 0.8},    // octave nominal
    {2.53, 0.07, 0.5},    // the strike's clang
    {3.03, 0.05, 0.35},
};

struct Bell {
  double nominal_hz;
  double pan;
  double gain;
};

// Tuned as the top four notes of C major going down, C5 B4 A4 G4: the treble first, the tenor
// (the largest) last.
constexpr Bell kBells[] = {
    {523.25, -0.45, 0.80},
    {493.88, -0.15, 0.85},
    {440.00, 0.15, 0.92},
    {392.00, 0.45, 1.00},
};

struct Strike {
  double time;  // seconds
  double velocity;
};

// A bell's modes, each to be struck with its partial's amplitude. Every partial is slightly
// mistuned and split into a pair a fraction of a hertz apart (a real bell is never quite round),
// which gives the slow beating of a ringing bell. Smaller bells ring for less time.
struct Mode {
  Resonator resonator;
  double amplitude;
};

std::vector<Mode> bell_modes(const Bell& bell, Rng& rng) {
  const double size = bell.nominal_hz / kBells[3].nominal_hz;
  std::vector<Mode> modes;
  for (const Partial& p : kPartials) {
    const double freq = bell.nominal_hz * p.ratio * (1.0 + rng.uniform(-0.003, 0.003));
    const double split = rng.uniform(0.3, 1.4);
    const double share = rng.uniform(0.55, 0.7);
    modes.push_back({Resonator(freq - split / 2, p.tau / size), p.amplitude * share});
    modes.push_back({Resonator(freq + split / 2, p.tau / size), p.amplitude * (1.0 - share)});
  }
  return modes;
}

// The sound of one bell over the whole peal: its modes driven by its strikes, plus for each
// strike a short bright clank of the clapper.
Mono ring_bell(const Bell& bell, const std::vector<Strike>& strikes, long length, Rng& rng) {
  std::vector<Mode> modes = bell_modes(bell, rng);
  Mono out(length, 0.0f);
  size_t next = 0;
  for (long i = 0; i < length; ++i) {
    while (next < strikes.size() && frames(strikes[next].time) <= i) {
      // Each strike meets each mode at a random phase, so strikes do not simply pile up.
      for (Mode& m : modes)
        m.resonator.strike(strikes[next].velocity * m.amplitude, rng.uniform(0.0, 2.0 * kPi));
      ++next;
    }
    double sum = 0;
    for (Mode& m : modes) sum += m.resonator.next();
    out[i] = static_cast<float>(sum);
  }
  Mono clank(length, 0.0f);
  for (const Strike& s : strikes) add_noise_burst(clank, s.time, 0.25 * s.velocity, 0.008, rng);
  Biquad::bandpass(2800.0, 1.0).run(clank);
  mix_into(out, clank, 0, 1.0);
  return out;
}

}  // namespace

// Rounds on four bells: each row rings the bells from the treble down, 0.62 s apart, and after
// every second row (a handstroke and a backstroke) one beat is left empty. Twelve rows, the last
// two softer, then the bells ring out and fade over the last 6 s.
Sound church_bells() {
  constexpr double kLength = 44.0;
  constexpr double kStrikeGap = 0.62;
  constexpr int kRows = 12;
  Rng rng(0x7730);
  std::vector<Strike> strikes[4];
  for (int row = 0; row < kRows; ++row) {
    const double velocity = row < kRows - 2 ? 1.0 : (row == kRows - 2 ? 0.8 : 0.65);
    for (int place = 0; place < 4; ++place) {
      const double beat = 4 * row + place + row / 2;
      strikes[place].push_back(
          {0.4 + kStrikeGap * beat + rng.uniform(-0.015, 0.015), velocity * rng.uniform(0.9, 1.0)});
    }
  }
  Sound out = silence(kLength, 2);
  for (int b = 0; b < 4; ++b)
    pan_into(out, ring_bell(kBells[b], strikes[b], out.frames(), rng), 0, kBells[b].gain,
             kBells[b].pan);
  // Heard from the churchyard: the highest overtones softened, a large space around them.
  for (Mono& ch : out.channels) Biquad::lowpass(6000.0).run(ch);
  add_reverb(out, 0.85, 0.5, 0.3);
  for (Mono& ch : out.channels) {
    for (long i = 0; i < out.frames(); ++i)
      ch[i] = static_cast<float>(ch[i] * fall(seconds(i), kLength - 6.0, kLength));
  }
  return out;
}

}  // namespace sounds
