// The seven firework sounds. All mono; the show pans them and plays them at a random rate.
#include <cmath>
#include <utility>

#include "sounds.h"

namespace sounds {

using namespace synth;

namespace {

Sound mono(Mono signal) {
  Sound s;
  s.channels.push_back(std::move(signal));
  return s;
}

// A later, darker copy of the signal added onto it: the bang thrown back by distant hills.
void add_echo(Mono& signal, double delay, double gain, double cutoff_hz) {
  Mono echo = signal;
  Biquad::lowpass(cutoff_hz).run(echo);
  mix_into(signal, echo, frames(delay), gain);
}

// What tells one great burst from the other.
struct BurstVoice {
  uint64_t seed;
  double length;                    // seconds
  double boom_from_hz, boom_to_hz;  // the low thump's pitch falls between these
  double crack_cutoff_hz;           // brightness of the initial crack
  double rumble_cutoff_hz;
  double rumble_tau;             // seconds
  double echo_delay, echo_gain;  // a second echo comes at twice the delay, half as loud
  double crackle_rate;           // crackle grains a second at their densest
  double crackle_low_hz, crackle_high_hz;
  double crackle_tau;  // seconds over which the crackle thins out
  double crackle_gain;
};

// A great burst: a sharp crack and a falling boom, a long rumble, echoes, and a crackling tail
// of many short grains that grows dense after a moment and then thins out.
Sound great_burst(const BurstVoice& v) {
  Rng rng(v.seed);
  Mono bang(frames(v.length), 0.0f);
  Biquad crack_filter = Biquad::lowpass(v.crack_cutoff_hz);
  Biquad rumble1 = Biquad::lowpass(v.rumble_cutoff_hz);
  Biquad rumble2 = Biquad::lowpass(v.rumble_cutoff_hz);
  Wander swell(v.seed + 1, 3.0);
  SineOsc boom;
  for (size_t i = 0; i < bang.size(); ++i) {
    const double t = seconds(static_cast<long>(i));
    const double crack = crack_filter.process(rng.noise()) * attack_decay(t, 0.0015, 0.018);
    const double boom_hz = v.boom_to_hz + (v.boom_from_hz - v.boom_to_hz) * exp_decay(t, 0.06);
    const double thump = boom.next(boom_hz) * attack_decay(t, 0.003, 0.30);
    const double rumble = rumble2.process(rumble1.process(rng.noise())) *
                          attack_decay(t, 0.04, v.rumble_tau) * (1.0 + 0.5 * swell.next());
    bang[i] = static_cast<float>(1.0 * crack + 0.9 * thump + 7.0 * rumble);
  }
  add_echo(bang, v.echo_delay, v.echo_gain, 1500.0);

  Mono crackle(bang.size(), 0.0f);
  // A thinned random process: events come at the top rate and each is kept with the
  // probability density(t) / top rate.
  for (double t = 0.15; t < v.length - 0.2; t += rng.exponential(v.crackle_rate)) {
    const double fading = exp_decay(std::max(0.0, t - 0.5), v.crackle_tau);
    const double density = rise(t, 0.15, 0.6) * fading;
    const double keep = rng.uniform();
    const double size = rng.uniform();
    const double length = rng.uniform(0.0008, 0.003);
    const double centre =
        v.crackle_low_hz * std::pow(v.crackle_high_hz / v.crackle_low_hz, rng.uniform());
    if (keep < density) {
      add_grain(crackle, t, 2.5 * size * size * std::sqrt(fading), length, centre, 1.2, rng);
    }
  }
  mix_into(bang, crackle, 0, v.crackle_gain);
  return mono(std::move(bang));
}

// What tells one chain of pops from the other.
struct ChainVoice {
  uint64_t seed;
  int pops;
  double length;         // seconds
  double ring_hz;        // each pop rings near this pitch (within 15 %)
  double ring_tau;       // seconds
  double body_hz;        // the low part of each pop
  double decay_per_pop;  // each pop is this factor of the one before, on average
};

constexpr double kPopSpacing = 0.060;  // seconds: the chain's balls appear 60 ms apart

// A chain: a run of crisp pops, each a tiny crack of white noise with a short ring and a
// little body, then a faint echo and a few last sparks.
Sound chain_of_pops(const ChainVoice& v) {
  Rng rng(v.seed);
  Mono out(frames(v.length), 0.0f);
  double strength = 1.0;
  for (int k = 0; k < v.pops; ++k) {
    const double at = 0.01 + k * kPopSpacing + rng.uniform(-0.004, 0.004);
    const double amp = strength * rng.uniform(0.75, 1.0);
    const double ring = v.ring_hz * rng.uniform(0.85, 1.15);
    add_noise_burst(out, at, amp, 0.0012, rng);
    add_ping(out, at, ring, 0.45 * amp, v.ring_tau);
    add_ping(out, at, v.body_hz, 0.35 * amp, 0.015);
    strength *= v.decay_per_pop;
  }
  const double chain_end = 0.01 + v.pops * kPopSpacing;
  for (double t = chain_end; t < v.length - 0.2; t += rng.exponential(30.0)) {
    const double amp = 0.25 * strength * exp_decay(t - chain_end, 0.25) * rng.uniform();
    add_noise_burst(out, t, amp, 0.0008, rng);
  }
  add_echo(out, 0.27, 0.22, 2500.0);
  // The cracks' few loudest samples would otherwise hold the whole chain down in level.
  saturate(out, 2.0);
  return mono(std::move(out));
}

}  // namespace

Sound ground_thump() {
  Rng rng(0x7701);
  Mono out(frames(1.0), 0.0f);
  SineOsc body;
  Biquad air;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = seconds(static_cast<long>(i));
    // A sine whose pitch falls from about 110 to 44 Hz, and a puff of low noise that darkens.
    const double thump = body.next(44.0 + 68.0 * exp_decay(t, 0.09)) * attack_decay(t, 0.010, 0.20);
    air.set_lowpass(160.0 + 900.0 * exp_decay(t, 0.07), 0.9);
    const double puff = air.process(rng.noise()) * attack_decay(t, 0.015, 0.16);
    // Gentle saturation adds the harmonics that make a low thump audible on small speakers.
    out[i] = static_cast<float>(std::tanh(1.4 * (0.8 * thump + 3.0 * puff)));
  }
  return mono(std::move(out));
}

Sound arcing_whistle() {
  Rng rng(0x7702);
  constexpr double kPopAt = 0.62;  // the ball lives 600 ms
  Mono out(frames(0.8), 0.0f);
  Biquad swish;
  SineOsc whistle;
  Wander wobble(0x7712, 12.0);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = seconds(static_cast<long>(i));
    const double u = std::min(t / kPopAt, 1.0);
    // Both the band of noise and the whistle glide up exponentially as the ball flies.
    swish.set_bandpass(700.0 * std::pow(3600.0 / 700.0, u), 3.0);
    const double whistle_hz = 1100.0 * std::pow(2.6, u) * (1.0 + 0.01 * wobble.next());
    const double env = rise(t, 0.0, 0.05) * std::pow(u, 1.5) * fall(t, kPopAt - 0.03, kPopAt);
    out[i] = static_cast<float>(
        env * (4.0 * swish.process(rng.noise()) + 0.4 * whistle.next(whistle_hz)));
  }
  add_noise_burst(out, kPopAt, 0.9, 0.0025, rng);
  add_ping(out, kPopAt, 1700.0, 0.5, 0.010);
  add_ping(out, kPopAt, 320.0, 0.3, 0.015);
  return mono(std::move(out));
}

Sound great_burst_a() {
  return great_burst({.seed = 0x7703,
                      .length = 3.4,
                      .boom_from_hz = 95.0,
                      .boom_to_hz = 38.0,
                      .crack_cutoff_hz = 4500.0,
                      .rumble_cutoff_hz = 170.0,
                      .rumble_tau = 0.9,
                      .echo_delay = 0.42,
                      .echo_gain = 0.30,
                      .crackle_rate = 160.0,
                      .crackle_low_hz = 2500.0,
                      .crackle_high_hz = 8000.0,
                      .crackle_tau = 1.1,
                      .crackle_gain = 1.6});
}

Sound great_burst_b() {
  return great_burst({.seed = 0x7704,
                      .length = 3.8,
                      .boom_from_hz = 130.0,
                      .boom_to_hz = 50.0,
                      .crack_cutoff_hz = 8000.0,
                      .rumble_cutoff_hz = 230.0,
                      .rumble_tau = 0.7,
                      .echo_delay = 0.31,
                      .echo_gain = 0.35,
                      .crackle_rate = 90.0,
                      .crackle_low_hz = 1200.0,
                      .crackle_high_hz = 4500.0,
                      .crackle_tau = 1.6,
                      .crackle_gain = 2.2});
}

Sound chain_a() {
  return chain_of_pops({.seed = 0x7705,
                        .pops = 15,
                        .length = 1.6,
                        .ring_hz = 2600.0,
                        .ring_tau = 0.006,
                        .body_hz = 420.0,
                        .decay_per_pop = 0.97});
}

Sound chain_b() {
  return chain_of_pops({.seed = 0x7706,
                        .pops = 20,
                        .length = 1.9,
                        .ring_hz = 1300.0,
                        .ring_tau = 0.008,
                        .body_hz = 260.0,
                        .decay_per_pop = 0.975});
}

Sound fountain() {
  Rng rng(0x7707);
  constexpr double kLength = 4.5;
  // The fountain's nine balls start 300 ms apart; each adds a small spurt to the spray.
  auto spray_level = [](double t) {
    double spurts = 0;
    for (int k = 0; k < 9; ++k) spurts += attack_decay(t - 0.3 * k, 0.02, 0.15);
    const double fading = t < 2.2 ? 1.0 : std::exp(-(t - 2.2) / 0.8);
    return rise(t, 0.0, 0.1) * fading * (1.0 + 0.25 * spurts);
  };
  Mono out(frames(kLength), 0.0f);
  Biquad hiss_high = Biquad::highpass(2500.0);
  Biquad hiss_band = Biquad::bandpass(6500.0, 0.7);
  Biquad whoosh = Biquad::lowpass(600.0);
  Wander sputter(0x7717, 25.0);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = seconds(static_cast<long>(i));
    const double hiss =
        hiss_band.process(hiss_high.process(rng.noise())) * (0.8 + 0.35 * sputter.next());
    const double launch = whoosh.process(rng.noise()) * attack_decay(t, 0.05, 0.25);
    out[i] = static_cast<float>(2.5 * spray_level(t) * hiss + 2.0 * launch);
  }
  // The sizzle: a dense rain of tiny clicks, high-passed so it fizzes rather than knocks.
  Mono sizzle(out.size(), 0.0f);
  for (double t = 0.03; t < kLength - 0.1; t += rng.exponential(400.0)) {
    const double size = rng.uniform();
    add_noise_burst(sizzle, t, spray_level(t) * size * size * size, rng.uniform(0.0002, 0.0007),
                    rng);
  }
  Biquad::highpass(3000.0).run(sizzle);
  mix_into(out, sizzle, 0, 1.2);
  // Sparks fizz; they do not shriek.
  Biquad::lowpass(11000.0).run(out);
  return mono(std::move(out));
}

}  // namespace sounds
