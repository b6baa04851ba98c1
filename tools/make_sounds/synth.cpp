/*
 * The shared sound toolkit: conversions between seconds, frames, pitch and decibels; a seeded
 * noise source; grains, pings and noise bursts written into mono buffers; envelopes; biquad and
 * one-pole filters; a decaying resonator; panning, reverb and saturation; and the finishing and
 * loudness measurement applied before encoding. Events take a buffer and a start time and clip
 * themselves to its bounds, so callers can place them anywhere. All randomness comes from an Rng
 * seeded by the caller, so the same seeds and the same order of calls give the same samples.
 * Filters, resonators and reverb stages keep state between samples, so each must be fed one signal
 * in order.
 */
#include "synth.h"

#include "platform/k_weighting.h"

#include <algorithm>
#include <cmath>

namespace synth {

// Rounds to the nearest frame, e.g. 0.32 s at 44100 Hz gives 14112 frames.
int frames(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// MIDI note 69 is 440 Hz and each step is a twelfth of an octave, so 81 gives 880 Hz and 67 about
// 392 Hz.
double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

double db_gain(double db) { return std::pow(10.0, db / 20.0); }

// The floor at 1e-12 turns silence into -240 dB instead of minus infinity.
double gain_db(double gain) { return 20.0 * std::log10(std::max(gain, 1e-12)); }

// ---- Noise -------------------------------------------------------------------------------

uint64_t Rng::next() {
  // The SplitMix64 generator: the state advances by a fixed odd constant and is then mixed by two
  // xor-shift-multiply rounds, so the sequence depends only on the seed.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits scaled by 2^-53 give a value in [0, 1).
double Rng::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double Rng::uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }

// Inverse-transform sampling: 1 - uniform() lies in (0, 1], so the log never sees zero; the mean
// gap is 1/rate, e.g. about 0.22 ms at 4500 a second.
double Rng::exponential(double rate) { return -std::log(1.0 - uniform()) / rate; }

// ---- Short events ------------------------------------------------------------------------

void add_noise_burst(Mono& dst, double at, double amplitude, double tau, Rng& rng) {
  const long start = frames(at);
  // Six time constants, where the envelope is down to e^-6, about 0.25 %.
  const long n = frames(6.0 * tau);
  // The loop stops at the buffer's end, and frames before index 0 (a negative `at`) are skipped
  // below rather than written.
  for (long i = 0; i < n && start + i < static_cast<long>(dst.size()); ++i) {
    const double value = amplitude * rng.noise() * std::exp(-seconds(i) / tau);
    if (start + i >= 0) dst[start + i] += static_cast<float>(value);
  }
}

void add_grain(Mono& dst, double at, double amplitude, double length, double centre_hz, double q,
               Rng& rng) {
  const long start = frames(at);
  // At least two frames, so the window's divisor n - 1 is never zero.
  const long n = std::max(2, frames(length));
  // A fresh filter for each grain, so no ringing carries over from the previous grain.
  Biquad band = Biquad::bandpass(centre_hz, q);
  for (long i = 0; i < n && start + i < static_cast<long>(dst.size()); ++i) {
    // A Hann window from 0 up to 1 and back to 0; a 1 ms grain spans 44 frames.
    const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / (n - 1));
    const double value = amplitude * window * band.process(rng.noise());
    if (start + i >= 0) dst[start + i] += static_cast<float>(value);
  }
}

void add_ping(Mono& dst, double at, double freq_hz, double amplitude, double tau) {
  const long start = frames(at);
  // Seven time constants, where the ring is down to about 0.09 %.
  const long n = frames(7.0 * tau);
  Resonator mode(freq_hz, tau);
  mode.strike(amplitude);
  for (long i = 0; i < n && start + i < static_cast<long>(dst.size()); ++i) {
    const double value = mode.next();
    if (start + i >= 0) dst[start + i] += static_cast<float>(value);
  }
}

// ---- Envelopes ---------------------------------------------------------------------------

double exp_decay(double t, double tau) { return t < 0 ? 0.0 : std::exp(-t / tau); }

double attack_decay(double t, double attack, double tau) {
  if (t < 0) return 0.0;
  // A half-cosine rise that reaches 1 exactly at `attack`, then an exponential from there; with
  // attack 0.006 and tau 0.03 the value at 0.036 s is e^-1, about 0.37.
  if (t < attack) return 0.5 - 0.5 * std::cos(kPi * t / attack);
  return std::exp(-(t - attack) / tau);
}

double smoothstep(double e0, double e1, double x) {
  // The cubic 3u² - 2u³ has zero slope at both ends; e.g. smoothstep(11, 19.5, 15.25) is 0.5.
  const double u = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}

double rise(double t, double t0, double t1) {
  if (t <= t0) return 0.0;
  if (t >= t1) return 1.0;
  // A half-cosine from 0 at t0 to 1 at t1, 0.5 at the midpoint.
  return 0.5 - 0.5 * std::cos(kPi * (t - t0) / (t1 - t0));
}

double fall(double t, double t0, double t1) { return 1.0 - rise(t, t0, t1); }

// ---- Filters -----------------------------------------------------------------------------
// Coefficients from the well-known bilinear-transform forms (RBJ), normalised by a0.

Biquad Biquad::lowpass(double cutoff_hz, double q) {
  Biquad f;
  f.set_lowpass(cutoff_hz, q);
  return f;
}

Biquad Biquad::highpass(double cutoff_hz, double q) {
  Biquad f;
  f.set_highpass(cutoff_hz, q);
  return f;
}

Biquad Biquad::bandpass(double centre_hz, double q) {
  Biquad f;
  f.set_bandpass(centre_hz, q);
  return f;
}

namespace {

// Keeps a filter's corner below Nyquist whatever a sweep asks for.
double corner(double hz) { return std::clamp(hz, 5.0, 0.45 * kRate); }

}  // namespace

namespace {

// The shared terms of the three designs at `hz` with quality `q`.
struct Design {
  double alpha, cos_w;
  Design(double hz, double q) {
    // The corner in radians per sample after clamping to 5 Hz up to 0.45 of the rate (19845 Hz at
    // 44.1 kHz); a larger q gives a smaller alpha and a narrower resonance.
    const double w = 2.0 * kPi * corner(hz) / kRate;
    alpha = std::sin(w) / (2.0 * q);
    cos_w = std::cos(w);
  }
};

}  // namespace

void Biquad::set(double b0, double b1, double b2, double a0, double a1, double a2) {
  // Dividing through by a0 leaves the recursion with a leading 1, so process() needs no division
  // per sample.
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

void Biquad::set_lowpass(double cutoff_hz, double q) {
  const Design d(cutoff_hz, q);
  set((1.0 - d.cos_w) / 2.0, 1.0 - d.cos_w, (1.0 - d.cos_w) / 2.0, 1.0 + d.alpha, -2.0 * d.cos_w,
      1.0 - d.alpha);
}

void Biquad::set_highpass(double cutoff_hz, double q) {
  const Design d(cutoff_hz, q);
  set((1.0 + d.cos_w) / 2.0, -(1.0 + d.cos_w), (1.0 + d.cos_w) / 2.0, 1.0 + d.alpha, -2.0 * d.cos_w,
      1.0 - d.alpha);
}

void Biquad::set_bandpass(double centre_hz, double q) {
  // The constant-peak form: the gain at the centre frequency is 1 whatever q is.
  const Design d(centre_hz, q);
  set(d.alpha, 0.0, -d.alpha, 1.0 + d.alpha, -2.0 * d.cos_w, 1.0 - d.alpha);
}

double Biquad::process(double x) {
  // Transposed direct form II: z1_ and z2_ hold the partial sums of past inputs and outputs, so
  // each output needs only the current input plus z1_.
  const double y = b0_ * x + z1_;
  z1_ = b1_ * x - a1_ * y + z2_;
  z2_ = b2_ * x - a2_ * y;
  return y;
}

void Biquad::run(Mono& signal) {
  for (float& s : signal) s = static_cast<float>(process(s));
}

// Each sample the state moves this fraction of the way toward the input; at 10 Hz and 44100 Hz
// that is about 0.0014.
OnePole::OnePole(double cutoff_hz) : coefficient_(1.0 - std::exp(-2.0 * kPi * cutoff_hz / kRate)) {}

double OnePole::process(double x) {
  state_ += coefficient_ * (x - state_);
  return state_;
}

// Two one-pole stages of coefficient a turn uniform noise (variance 1/3) into a signal whose
// standard deviation is close to sqrt(a / 3) / 2 for small a; `scale_` brings it to 1/2, so the
// values stay mostly within [-1, 1].
Wander::Wander(uint64_t seed, double rate_hz) : rng_(seed), smooth1_(rate_hz), smooth2_(rate_hz) {
  const double a = 1.0 - std::exp(-2.0 * kPi * rate_hz / kRate);
  // At 1 Hz, a is about 1.42e-4, the raw deviation about 0.0034, and the scale about 145.
  scale_ = 0.5 / (std::sqrt(a / 3.0) / 2.0);
}

double Wander::next() { return scale_ * smooth2_.process(smooth1_.process(rng_.noise())); }

// ---- Oscillators -------------------------------------------------------------------------

double SineOsc::next(double freq_hz) {
  // The value is taken before the phase advances, and the phase is kept in [0, 1) in cycles so it
  // never grows and loses precision.
  const double value = std::sin(2.0 * kPi * phase_);
  phase_ += freq_hz / kRate;
  phase_ -= std::floor(phase_);
  return value;
}

Resonator::Resonator(double freq_hz, double tau) {
  // Each sample the complex state turns by 2π·f/rate and shrinks by e^(-1/(tau·rate)), so the
  // amplitude falls to 1/e after tau seconds; an infinite tau, as the pad voices use, never
  // decays.
  const double shrink = std::isinf(tau) ? 1.0 : std::exp(-1.0 / (tau * kRate));
  step_re_ = shrink * std::cos(2.0 * kPi * freq_hz / kRate);
  step_im_ = shrink * std::sin(2.0 * kPi * freq_hz / kRate);
}

void Resonator::strike(double amplitude, double phase) {
  // Strikes add to the current state, so striking a ringing resonator superposes a new vector
  // rather than restarting it.
  re_ += amplitude * std::cos(phase);
  im_ += amplitude * std::sin(phase);
}

double Resonator::next() {
  const double out = im_;
  const double re = re_ * step_re_ - im_ * step_im_;
  im_ = re_ * step_im_ + im_ * step_re_;
  re_ = re;
  return out;
}

// ---- Mixing ------------------------------------------------------------------------------

Sound silence(double seconds_long, int channels) {
  Sound s;
  s.channels.assign(channels, Mono(frames(seconds_long), 0.0f));
  return s;
}

void mix_into(Mono& dst, const Mono& src, long offset, double gain) {
  const long begin = std::max(0L, -offset);
  // Only the overlap is mixed: for a 100-frame dst, a 30-frame src and offset 80, i runs from 0 to
  // 19.
  const long end = std::min(static_cast<long>(src.size()), static_cast<long>(dst.size()) - offset);
  for (long i = begin; i < end; ++i) dst[offset + i] += static_cast<float>(gain * src[i]);
}

void pan_into(Sound& stereo, const Mono& src, long offset, double gain, double pan) {
  // Constant-power panning: pan -1..1 maps to 0..π/2, and cos² + sin² = 1; pan 0 gives 0.707 on
  // each side, pan -0.15 gives 0.785 left and 0.619 right.
  const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
  mix_into(stereo.channels[0], src, offset, gain * std::cos(angle));
  mix_into(stereo.channels[1], src, offset, gain * std::sin(angle));
}

namespace {

// A feedback comb with a one-pole low-pass in its loop (the tail loses highs as it decays).
class Comb {
 public:
  Comb(int delay, double feedback, double damping)
      : buffer_(delay, 0.0), feedback_(feedback), damping_(damping) {}

  double process(double x) {
    const double out = buffer_[pos_];
    // `damping_` weights the previous filtered value: 0 passes the tail unfiltered, values near 1
    // darken it fast.
    filtered_ = out * (1.0 - damping_) + filtered_ * damping_;
    buffer_[pos_] = x + filtered_ * feedback_;
    pos_ = (pos_ + 1) % buffer_.size();
    return out;
  }

 private:
  std::vector<double> buffer_;
  size_t pos_ = 0;
  double feedback_, damping_;
  double filtered_ = 0;
};

// A Schroeder all-pass: diffuses the combs' echoes without colouring them.
class Allpass {
 public:
  explicit Allpass(int delay) : buffer_(delay, 0.0) {}

  double process(double x) {
    const double delayed = buffer_[pos_];
    const double out = delayed - 0.5 * x;
    buffer_[pos_] = x + 0.5 * delayed;
    pos_ = (pos_ + 1) % buffer_.size();
    return out;
  }

 private:
  std::vector<double> buffer_;
  size_t pos_ = 0;
};

// Delays in frames at 44.1 kHz: mutually prime-ish, 25 to 37 ms for the combs.
constexpr int kCombDelays[] = {1103, 1201, 1289, 1361, 1429, 1499, 1553, 1627};
constexpr int kAllpassDelays[] = {557, 439, 343, 229};
// The right channel's delays are longer by this many frames, which decorrelates the sides.
constexpr int kStereoSpread = 27;

Mono reverb_channel(const Mono& input, int spread, double size, double damping) {
  std::vector<Comb> combs;
  // Feedback rises with size: 0.75 gives 0.91, and size 1 gives 0.98.
  for (int d : kCombDelays) combs.emplace_back(d + spread, 0.70 + 0.28 * size, damping);
  std::vector<Allpass> allpasses;
  for (int d : kAllpassDelays) allpasses.emplace_back(d + spread);
  Mono out(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    double sum = 0;
    for (Comb& c : combs) sum += c.process(input[i]);
    for (Allpass& a : allpasses) sum = a.process(sum);
    // Averaging the combs keeps the tail near the input's level.
    out[i] = static_cast<float>(sum / static_cast<double>(combs.size()));
  }
  return out;
}

}  // namespace

void add_reverb(Sound& sound, double size, double damping, double wet) {
  Mono input(sound.frames(), 0.0f);
  // The tail is fed from the average of all channels, so panning does not reach it; each side gets
  // its own network, the right one with longer delays.
  for (const Mono& ch : sound.channels) mix_into(input, ch, 0, 1.0 / sound.channels.size());
  for (size_t c = 0; c < sound.channels.size(); ++c) {
    const Mono tail = reverb_channel(input, static_cast<int>(c) * kStereoSpread, size, damping);
    // The dry signal is left as it is; `wet` scales only the added tail.
    mix_into(sound.channels[c], tail, 0, wet);
  }
}

void saturate(Mono& signal, double drive) {
  double p = 0;
  for (float s : signal) p = std::max(p, static_cast<double>(std::fabs(s)));
  // A silent signal would give a zero divisor.
  if (p == 0.0) return;
  // Normalising by the peak makes the curve independent of level: small samples pass almost
  // unchanged, while the peak becomes p·tanh(drive)/drive, a fifth of p at drive 5.
  for (float& s : signal) s = static_cast<float>(p * std::tanh(drive * s / p) / drive);
}

// ---- Finishing and measuring -------------------------------------------------------------

void finish(Sound& sound, double fade_in, double fade_out) {
  const long n = sound.frames();
  const long in_frames = frames(fade_in);
  const long out_frames = frames(fade_out);
  for (Mono& ch : sound.channels) {
    // The 20 Hz high-pass removes slow drift; the mean left over is then subtracted below.
    Biquad::highpass(20.0).run(ch);
    double mean = 0;
    for (float s : ch) mean += s;
    // The max guards an empty channel against division by zero.
    mean /= static_cast<double>(std::max(n, 1L));
    for (long i = 0; i < n; ++i) {
      double gain = 1.0;
      if (i < in_frames) gain = rise(static_cast<double>(i), 0.0, static_cast<double>(in_frames));
      if (i >= n - out_frames) {
        // The fade-out ends at exactly 0 on the last frame; where the fades overlap, their gains
        // multiply.
        gain *= fall(static_cast<double>(i), static_cast<double>(n - out_frames),
                     static_cast<double>(n - 1));
      }
      ch[i] = static_cast<float>((ch[i] - mean) * gain);
    }
  }
}

double peak(const Sound& sound) {
  double p = 0;
  for (const Mono& ch : sound.channels)
    for (float s : ch) p = std::max(p, static_cast<double>(std::fabs(s)));
  return p;
}

double max_loudness(const Sound& sound, double window) {
  const long n = sound.frames();
  // An empty sound has no window to measure.
  if (n == 0) return -HUGE_VAL;
  // A mono sound plays on both sides: its power counts twice.
  const double sides = sound.channels.size() == 1 ? 2.0 : 1.0;
  // Running sums of weighted power, so each window's energy is one subtraction and the scan stays
  // linear in length.
  std::vector<double> energy(n + 1, 0.0);
  // One K-weighting filter per channel, since each keeps state across that channel's samples.
  std::vector<platform::KWeighting> weigh(sound.channels.size(), platform::KWeighting(kRate));
  for (long i = 0; i < n; ++i) {
    double e = 0;
    for (size_t c = 0; c < sound.channels.size(); ++c) {
      const double k = weigh[c].process(sound.channels[c][i]);
      e += k * k;
    }
    energy[i + 1] = energy[i] + sides * e;
  }
  // A sound shorter than the window is measured as a whole.
  const long w = std::clamp(static_cast<long>(frames(window)), 1L, n);
  double best = 0;
  for (long i = 0; i + w <= n; ++i) best = std::max(best, energy[i + w] - energy[i]);
  // The loudest window's mean weighted power, summed over channels, goes to lufs_of.
  return platform::lufs_of(best / static_cast<double>(w));
}

}  // namespace synth
