// The snowfall's music: an original waltz in G major for celesta over a soft pad, ten bars of
// 3/4 that slow in the last three and close on a rolled tonic chord.
#include <algorithm>
#include <cmath>
#include <vector>

#include "sounds.h"

namespace sounds {

using namespace synth;

namespace {

constexpr double kStart = 0.35;  // seconds of quiet before the first note
constexpr double kBeat = 0.68;   // seconds a beat before the closing slow-down
constexpr double kLength = 24.0;

// The time of a beat (counted from 0). From beat 24 each beat is longer than the last, up to
// 1.3 times the tempo's beat at beat 28; the integral of that ramp gives the time.
double beat_time(double beat) {
  constexpr double kRitFrom = 24.0, kRitTo = 28.0, kRitStretch = 0.3;
  if (beat <= kRitFrom) return kStart + kBeat * beat;
  const double ramp = std::min(beat, kRitTo) - kRitFrom;
  double t =
      kStart + kBeat * (kRitFrom + ramp + kRitStretch * ramp * ramp / (2.0 * (kRitTo - kRitFrom)));
  if (beat > kRitTo) t += kBeat * (1.0 + kRitStretch) * (beat - kRitTo);
  return t;
}

struct Note {
  double beat;      // when it is struck
  int midi;         // pitch
  double velocity;  // 0..1
};

// The tune, one bar a line (three beats each).
const std::vector<Note> kMelody = {
    {0, 71, 0.8},    {1, 74, 0.7},      {2, 79, 0.8},                        // G
    {3, 78, 0.9},    {5, 76, 0.7},                                           // Em
    {6, 79, 0.8},    {7, 76, 0.7},      {8, 72, 0.7},                        // C
    {9, 74, 0.85},                                                           // D
    {12, 71, 0.8},   {13, 74, 0.7},     {14, 79, 0.8},                       // G
    {15, 83, 0.9},   {17, 81, 0.7},                                          // Em
    {18, 79, 0.8},   {19, 76, 0.7},     {20, 84, 0.85},                      // C
    {21, 81, 0.9},   {23, 78, 0.7},                                          // D
    {24, 76, 0.8},   {25, 72, 0.7},     {26, 78, 0.75},                      // Am, D7
    {27, 67, 0.55},  {27.25, 71, 0.55}, {27.5, 74, 0.6}, {27.75, 79, 0.85},  // G, rolled
    {29.5, 91, 0.3},
};

struct Chord {
  double beat, beats;
  int bass;
  int pad[3];
  int lilt[2];  // the music box's soft second and third beats
};

const std::vector<Chord> kChords = {
    {0, 3, 43, {55, 59, 62}, {62, 67}},  {3, 3, 40, {52, 55, 59}, {59, 64}},
    {6, 3, 48, {52, 55, 60}, {60, 64}},  {9, 3, 50, {54, 57, 62}, {62, 66}},
    {12, 3, 43, {55, 59, 62}, {62, 67}}, {15, 3, 40, {52, 55, 59}, {59, 64}},
    {18, 3, 48, {52, 55, 60}, {60, 64}}, {21, 3, 50, {54, 57, 62}, {62, 66}},
    {24, 2, 45, {52, 57, 60}, {60, 64}}, {26, 1, 50, {54, 57, 60}, {60, 66}},
    {27, 3, 43, {55, 59, 62}, {0, 0}},  // the last chord holds; no lilt
};

// A celesta-like tone: a struck bar over a resonator, nearly a sine, with a weaker octave, a
// trace of the twelfth, a quickly fading inharmonic partial for the metallic strike and a tiny
// hammer tick. Low notes ring longer; `ring` stretches the decay.
Mono celesta(double freq, double velocity, double ring, Rng& rng) {
  const double tau = ring * 1.1 * std::sqrt(660.0 / freq);
  Mono out(frames(std::min(5.0 * tau, 8.0)), 0.0f);
  add_ping(out, 0.0, freq, 1.0, tau);
  add_ping(out, 0.0, 2.0 * freq, 0.28, 0.4 * tau);
  add_ping(out, 0.0, 3.0 * freq, 0.06, 0.25 * tau);
  if (5.93 * freq < 18000.0) add_ping(out, 0.0, 5.93 * freq, 0.10, 0.06);
  add_noise_burst(out, 0.0, 0.05, 0.0006, rng);
  const double end = seconds(static_cast<long>(out.size()) - 1);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = seconds(static_cast<long>(i));
    out[i] =
        static_cast<float>(out[i] * velocity * rise(t, 0.0, 0.0015) * fall(t, end - 0.05, end));
  }
  return out;
}

// One pad voice: two slightly detuned oscillators (about 3.5 cents either way), soft in
// harmonics, one to each side, swelling in over 0.9 s and out over 1.4 s after `end`.
void add_pad_voice(Sound& out, int midi, double start, double end, double gain) {
  const double freq = midi_hz(midi);
  const long first = frames(start);
  const long last = std::min(out.frames(), static_cast<long>(frames(end + 1.4)));
  for (int side = 0; side < 2; ++side) {
    const double f = freq * (side == 0 ? 0.998 : 1.002);
    Resonator harmonics[3] = {{f, INFINITY}, {2.0 * f, INFINITY}, {3.0 * f, INFINITY}};
    harmonics[0].strike(1.0);
    harmonics[1].strike(0.35);
    harmonics[2].strike(0.12);
    Mono& ch = out.channels[side];
    for (long i = first; i < last; ++i) {
      const double t = seconds(i);
      const double tone = harmonics[0].next() + harmonics[1].next() + harmonics[2].next();
      ch[i] +=
          static_cast<float>(gain * tone * rise(t, start, start + 0.9) * fall(t, end, end + 1.4));
    }
  }
}

}  // namespace

Sound snow_music() {
  Rng rng(0x7720);
  Sound out = silence(kLength, 2);
  for (const Note& n : kMelody) {
    const bool last = n.beat >= 27;
    pan_into(out, celesta(midi_hz(n.midi), n.velocity, last ? 1.8 : 1.0, rng),
             frames(beat_time(n.beat)), 1.0, 0.15);
  }
  for (const Chord& c : kChords) {
    const double start = beat_time(c.beat);
    const bool last = &c == &kChords.back();
    const double end = last ? beat_time(30.0) : beat_time(c.beat + c.beats);
    for (int note : c.pad) add_pad_voice(out, note, start, end, 0.05);
    // A soft bass pluck on the downbeat, and the lilt on the other two beats.
    Mono bass(frames(std::min(end - start + 1.0, 4.0)), 0.0f);
    add_ping(bass, 0.0, midi_hz(c.bass), 0.30, last ? 2.0 : 1.0);
    add_ping(bass, 0.0, 2.0 * midi_hz(c.bass), 0.10, 0.6);
    const double bass_end = seconds(static_cast<long>(bass.size()));
    for (size_t i = 0; i < bass.size(); ++i) {
      const double t = seconds(static_cast<long>(i));
      bass[i] =
          static_cast<float>(bass[i] * rise(t, 0.0, 0.015) * fall(t, bass_end - 0.3, bass_end));
    }
    pan_into(out, bass, frames(start), 1.0, 0.0);
    if (c.lilt[0] == 0) continue;
    for (double beat = c.beat + 1; beat < c.beat + c.beats; beat += 1) {
      for (int note : c.lilt)
        pan_into(out, celesta(midi_hz(note), 0.28, 0.8, rng), frames(beat_time(beat)), 1.0, -0.25);
    }
  }
  add_reverb(out, 0.75, 0.4, 0.35);
  return out;
}

}  // namespace sounds
