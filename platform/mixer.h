// Sounds on channels, mixed into interleaved stereo float at the output rate.
//
// Each channel plays one sound from its start with:
// - a rate: 1 plays as recorded; 2 plays twice as fast and an octave higher (half as long).
//   The sound is resampled from its own rate to the output rate by 4-point cubic (Catmull-Rom)
//   interpolation. Clamped to [1/16, 16]; a NaN counts as 1.
// - a pan from -1 (left only) to 1 (right only), beyond clamps: at the centre both sides pass
//   at unity; panning one way leaves that side at unity and turns the other down to
//   cos(|pan| * pi/2), silent at full left or right. A mono sound feeds both sides; a stereo
//   sound's left and right take the left and right gains.
// - a depth from -0.5 (near) to 0.5 (far), beyond clamps: depth 0 and nearer pass at unity;
//   farther sounds are quieter, the gain falling linearly in decibels to -6 dB at 0.5
//   (0.25^depth).
// - a state: paused (cued) or playing.
// So a sound played plainly (centre pan, depth 0) reaches the output exactly as recorded; pan
// and depth only ever take away.
// A sound still being decoded (see SoundData) plays as far as it is decoded, then waits, silent
// and in place, for more. A channel ends and frees itself when its sound has played to the end
// (a looping sound never ends). Calls on a channel that has ended, or never existed, are
// ignored. At most `max_channels` are live: a new channel beyond them ends the oldest one (in
// the show's finale about a dozen overlap at most; the bound holds whatever a decoder or a
// caller does, such as a sound that never finishes decoding, or channels cued and never
// resumed).
//
// Output: the channels' sum, through the pile-up control (below), then through a soft limiter
// that is linear up to a knee and then bends smoothly towards, never past, a ceiling under full
// scale: the output always lies within [-ceiling, ceiling] and keeps its sign, whatever the
// number of channels. Neither is reached by any one of the show's sounds alone.
//
// Thread safety: every member may be called from any thread; mix() runs in the audio callback
// while the main thread starts and changes channels. One mutex, held for one call (fade_out
// waits for mix(), so it is never called from the callback).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <vector>

#include "platform/k_weighting.h"
#include "platform/sound.h"

namespace platform {

class Mixer {
 public:
  using ChannelId = int32_t;  // the numbers the Audio interface hands out as channels; never 0

  static constexpr int max_channels = 128;
  static constexpr float knee = 0.7f;     // the limiter is linear below this level (-3.1 dBFS)
  static constexpr float ceiling = 0.8f;   // and never gives more than this (-1.9 dBFS)
  // The pile-up control: when the sum's loudness (K-weighted, smoothed over `pileup_window`
  // seconds) rises above `pileup_lufs`, the sum is turned down to it within about
  // `pileup_attack` seconds, and back up within about `pileup_release` once it falls. No one of
  // the show's sounds reaches the threshold (make_sounds levels them under it); in the finale,
  // where launches come four a second and their sounds overlap, it holds the whole near it.
  static constexpr double pileup_lufs = -18.5;
  static constexpr double pileup_window = 1.5, pileup_attack = 0.05, pileup_release = 0.5;

  explicit Mixer(int output_rate);  // frames per second of mix()'s output

  int output_rate() const { return output_rate_; }

  ChannelId play(const Sound& sound);  // a new playing channel at rate 1, pan 0, depth 0
  ChannelId cue(const Sound& sound);   // a new paused channel, likewise
  // The same for a sound still being decoded: the channel is live at once and takes every
  // setting, but stays silent, its sound not begun, until the sound is there.
  ChannelId play(const std::shared_future<Sound>& sound);
  ChannelId cue(const std::shared_future<Sound>& sound);
  void set_rate(ChannelId channel, float rate);
  void set_pan(ChannelId channel, float pan);
  void set_depth(ChannelId channel, float depth);
  void resume(ChannelId channel);

  // Fills `frames` frames of interleaved stereo (left, right) into `stereo_out`, replacing
  // what was there, and advances every playing channel.
  void mix(float* stereo_out, int frames);

  // The end: the output fades to silence over `frames` frames and stays silent. Then waits, at
  // most `limit`, until mix() has given the whole fade and `silent_calls` calls of silence after
  // it (the device's queue then ends in silence); returns whether it got so far.
  bool fade_out(int frames, int silent_calls, std::chrono::milliseconds limit);

  int live_channels() const;              // playing or paused
  double pileup_gain() const;             // what the pile-up control lets through now (1: all)
  bool is_live(ChannelId channel) const;

  // The limiter's curve, for one sample of the sum.
  static float limit(float x);

 private:
  struct Voice {
    ChannelId id;
    Sound sound;
    std::shared_future<Sound> pending;  // valid while the sound is still being decoded
    double position = 0;  // in the sound's frames
    float rate = 1;
    float left_gain = 0, right_gain = 0;  // from pan and depth together
    float pan = 0, depth = 0;
    bool playing = false;
    uint64_t started = 0;  // the order in which the channels were made
  };

  ChannelId start(const Sound& sound, const std::shared_future<Sound>& pending, bool playing);
  static bool playable(const Sound& sound);
  Voice* find(ChannelId channel);  // under the lock
  static void update_gains(Voice& voice);
  // Adds the voice into the sum; returns false when the voice has ended.
  bool render(Voice& voice, float* sum, int frames) const;

  const int output_rate_;
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  std::vector<float> sum_;
  ChannelId next_id_ = 1;
  uint64_t started_ = 0;
  KWeighting weigh_left_, weigh_right_;
  double power_ = 0;        // the sum's smoothed K-weighted power
  double pileup_gain_ = 1;  // what the pile-up control lets through
  long fade_frames_ = 0;    // the length of the fade at the end, 0 until it is asked for
  long faded_ = 0;          // frames of it given so far
  int silent_calls_ = 0;    // calls of mix() since the fade was over
  std::condition_variable fading_;
};

}  // namespace platform
