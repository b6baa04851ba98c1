// A small synthesis toolkit for make_sounds: deterministic noise, envelopes, filters,
// oscillators, mixing, a reverb, and the finishing steps every sound goes through.
//
// Signals are float samples at 44100 frames per second, nominally in [-1, 1]; a sound is one
// buffer per channel. Everything here is a pure function of its arguments and seeds: no clock,
// no addresses, no global state, so the same program always writes the same samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Mono = std::vector<float>;

// One sound: a buffer per channel (1 = mono, 2 = left and right), all of one length.
struct Sound {
  std::vector<Mono> channels;

  long frames() const { return channels.empty() ? 0 : static_cast<long>(channels[0].size()); }
};

// The number of frames in `seconds`, rounded to the nearest frame.
int frames(double seconds);

// The time in seconds of frame `i`.
inline double seconds(long i) { return static_cast<double>(i) / kRate; }

// Frequency in Hz of a MIDI note number (69 = A4 = 440 Hz), equal temperament.
double midi_hz(double note);

// Decibels (of amplitude) to a gain factor and back.
double db_gain(double db);
double gain_db(double gain);

// ---- Noise -------------------------------------------------------------------------------

// A seeded pseudo-random stream (splitmix64). The same seed always gives the same numbers.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  double uniform();                      // [0, 1)
  double uniform(double lo, double hi);  // [lo, hi)
  double noise() { return uniform(-1.0, 1.0); }
  // Waiting time in seconds to the next event of a random process with `rate` events a second.
  double exponential(double rate);

 private:
  uint64_t state_;
};

// ---- Short events (`at` in seconds; parts past the end of dst are dropped) ---------------

// A burst of white noise of peak `amplitude` decaying as exp(-t / tau), 6 tau long.
void add_noise_burst(Mono& dst, double at, double amplitude, double tau, Rng& rng);
// A grain: band-passed white noise under a Hann window of `length` seconds.
void add_grain(Mono& dst, double at, double amplitude, double length, double centre_hz, double q,
               Rng& rng);
// A struck resonance: amplitude * sin(2 pi f t) * exp(-t / tau), 7 tau long (a Resonator).
void add_ping(Mono& dst, double at, double freq_hz, double amplitude, double tau);

// ---- Envelopes (t in seconds; each is 0 before t = 0) ------------------------------------

// exp(-t / tau).
double exp_decay(double t, double tau);
// A raised-cosine rise over `attack` seconds, then exp(-(t - attack) / tau).
double attack_decay(double t, double attack, double tau);
// 0 below e0, 1 above e1, a smooth cubic between (e1 > e0).
double smoothstep(double e0, double e1, double x);
// A raised-cosine swell from 0 at `t0` to 1 at `t1`, 1 after (t1 > t0).
double rise(double t, double t0, double t1);
// The mirror of `rise`: 1 before `t0`, 0 after `t1`.
double fall(double t, double t0, double t1);

// ---- Filters -----------------------------------------------------------------------------

// A second-order filter (transposed direct form II, double precision state). Coefficients may
// be changed between samples for sweeps; the state carries over.
class Biquad {
 public:
  static Biquad lowpass(double cutoff_hz, double q = 0.7071);
  static Biquad highpass(double cutoff_hz, double q = 0.7071);
  // Band-pass with 0 dB gain at the centre.
  static Biquad bandpass(double centre_hz, double q);

  void set_lowpass(double cutoff_hz, double q = 0.7071);
  void set_highpass(double cutoff_hz, double q = 0.7071);
  void set_bandpass(double centre_hz, double q);

  double process(double x);
  // Filters a whole buffer in place.
  void run(Mono& signal);

 private:
  // Sets the coefficients, normalised by a0.
  void set(double b0, double b1, double b2, double a0, double a1, double a2);

  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double z1_ = 0, z2_ = 0;
};

// A one-pole low-pass, for smoothing control signals.
class OnePole {
 public:
  explicit OnePole(double cutoff_hz);
  double process(double x);

 private:
  double coefficient_;
  double state_ = 0;
};

// Slowly wandering random values in about [-1, 1]: white noise smoothed to below `rate_hz`.
class Wander {
 public:
  Wander(uint64_t seed, double rate_hz);
  double next();

 private:
  Rng rng_;
  OnePole smooth1_, smooth2_;
  double scale_;
};

// ---- Oscillators -------------------------------------------------------------------------

// A sine whose frequency may change every sample without a jump in phase.
class SineOsc {
 public:
  explicit SineOsc(double phase = 0) : phase_(phase) {}
  double next(double freq_hz);

 private:
  double phase_;  // in cycles, kept in [0, 1)
};

// A decaying sinusoidal mode: a complex amplitude turned and shrunk by a fixed factor every
// frame, which costs a few multiplications instead of a sine and an exponential. A strike adds
// to the amplitude, so striking a ringing mode rings on from where it was.
class Resonator {
 public:
  // tau: seconds to fall by 1/e; pass INFINITY for a steady tone.
  Resonator(double freq_hz, double tau);
  // Adds `amplitude` at `phase` (radians; 0 starts the output as a sine from 0).
  void strike(double amplitude, double phase = 0.0);
  // The current value, then one frame on.
  double next();

 private:
  double re_ = 0, im_ = 0;
  double step_re_, step_im_;
};

// ---- Mixing ------------------------------------------------------------------------------

// A silent sound of `seconds` with `channels` channels.
Sound silence(double seconds, int channels);

// dst[offset + i] += gain * src[i], for the part that falls inside dst.
void mix_into(Mono& dst, const Mono& src, long offset, double gain);

// A mono signal placed in stereo with an equal-power pan (-1 left, 0 centre, 1 right).
void pan_into(Sound& stereo, const Mono& src, long offset, double gain, double pan);

// A stereo reverb (parallel damped combs into series all-passes, per channel with slightly
// different delays). `size` 0..1 scales the decay, `damping` 0..1 darkens the tail, `wet` is
// the gain of the reverb added to the dry signal. Works on mono or stereo sounds in place.
void add_reverb(Sound& sound, double size, double damping, double wet);

// Soft clipping relative to the signal's own peak p: x becomes p * tanh(drive * x / p) / drive.
// Quiet parts keep their level; the peak comes down by drive / tanh(drive) (9.6 dB for 3).
// For noisy transients (cracks, crunches), whose loudest samples carry little of the sound.
// Apply it before any level changes that should survive (it flattens louder signals more).
void saturate(Mono& signal, double drive);

// ---- Finishing and measuring -------------------------------------------------------------

// Removes DC and sub-audio rumble (a 20 Hz high-pass, then the mean), then fades in over
// `fade_in` seconds and out over `fade_out` seconds with raised-cosine ramps so neither end
// clicks.
void finish(Sound& sound, double fade_in, double fade_out);

// The largest absolute sample over all channels.
double peak(const Sound& sound);

// The loudness we level the sounds by: the highest K-weighted loudness (LUFS) of any window of
// `window` seconds, as the sound reaches the output played plainly (a mono sound on both sides).
double max_loudness(const Sound& sound, double window);

}  // namespace synth
