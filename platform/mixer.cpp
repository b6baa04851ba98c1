#include "platform/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {
namespace {

constexpr double quarter_pi = 0.78539816339744830962;

float clamp_or(float v, float lo, float hi, float if_nan) {
  if (std::isnan(v)) return if_nan;
  return std::clamp(v, lo, hi);
}

// 4-point Catmull-Rom through p0..p3, evaluated between p1 (t = 0) and p2 (t = 1).
inline float cubic(float p0, float p1, float p2, float p3, float t) {
  float a = -0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3;
  float b = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
  float c = -0.5f * p0 + 0.5f * p2;
  return ((a * t + b) * t + c) * t + p1;
}

// Frames f onwards from pos while all four points lie inside the sound (pos < inner_end) and
// frames remain, added into the stereo sum; returns the position after them and advances f.
template <int channels>
double render_inside(const float* data, double pos, double step, double inner_end,
                     float left_gain, float right_gain, float* sum, int& f, int frames) {
  for (; f < frames && pos < inner_end; ++f, pos += step) {
    const long i = static_cast<long>(pos);
    const float t = static_cast<float>(pos - double(i));
    const float* p = data + (i - 1) * channels;
    const float left = cubic(p[0], p[channels], p[2 * channels], p[3 * channels], t);
    const float right = channels == 2 ? cubic(p[1], p[3], p[5], p[7], t) : left;
    sum[2 * f] += left * left_gain;
    sum[2 * f + 1] += right * right_gain;
  }
  return pos;
}

}  // namespace

Mixer::Mixer(int output_rate)
    : output_rate_(output_rate > 0 ? output_rate : 48000),
      weigh_left_(output_rate_),
      weigh_right_(output_rate_) {}

bool Mixer::playable(const Sound& sound) {
  if (!sound || (sound->channels != 1 && sound->channels != 2) || sound->rate <= 0) return false;
  return !sound->complete() || sound->frames() > 0;  // in this order: see SoundData
}

Mixer::ChannelId Mixer::start(const Sound& sound, const std::shared_future<Sound>& pending,
                              bool playing) {
  std::lock_guard lock(mutex_);
  ChannelId id = next_id_;
  next_id_ = next_id_ == INT32_MAX ? 1 : next_id_ + 1;
  // A silent sound gets its number but no voice: it has already ended.
  if (pending.valid() || playable(sound)) {
    if (voices_.size() >= size_t(max_channels)) {
      auto oldest = std::min_element(voices_.begin(), voices_.end(),
                                     [](const Voice& a, const Voice& b) { return a.started < b.started; });
      *oldest = std::move(voices_.back());
      voices_.pop_back();
    }
    Voice voice{id, sound, pending};
    voice.playing = playing;
    voice.started = started_++;
    update_gains(voice);
    voices_.push_back(std::move(voice));
  }
  return id;
}

namespace {

bool is_ready(const std::shared_future<Sound>& sound) {
  return sound.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

Mixer::ChannelId Mixer::play(const Sound& sound) { return start(sound, {}, true); }
Mixer::ChannelId Mixer::cue(const Sound& sound) { return start(sound, {}, false); }

Mixer::ChannelId Mixer::play(const std::shared_future<Sound>& sound) {
  if (!sound.valid() || is_ready(sound)) return play(sound.valid() ? sound.get() : nullptr);
  return start(nullptr, sound, true);
}

Mixer::ChannelId Mixer::cue(const std::shared_future<Sound>& sound) {
  if (!sound.valid() || is_ready(sound)) return cue(sound.valid() ? sound.get() : nullptr);
  return start(nullptr, sound, false);
}

Mixer::Voice* Mixer::find(ChannelId channel) {
  for (auto& v : voices_)
    if (v.id == channel) return &v;
  return nullptr;
}

void Mixer::update_gains(Voice& voice) {
  const double depth_gain = voice.depth > 0 ? std::pow(0.25, double(voice.depth)) : 1.0;
  // cos(pi/2) is not exactly 0 in floating point: full left or right must silence the other.
  const double far_side =
      std::fabs(voice.pan) >= 1.0f ? 0.0 : std::cos(std::fabs(double(voice.pan)) * 2 * quarter_pi);
  voice.left_gain = static_cast<float>((voice.pan > 0 ? far_side : 1.0) * depth_gain);
  voice.right_gain = static_cast<float>((voice.pan < 0 ? far_side : 1.0) * depth_gain);
}

void Mixer::set_rate(ChannelId channel, float rate) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(channel)) v->rate = clamp_or(rate, 1.0f / 16, 16.0f, 1.0f);
}

void Mixer::set_pan(ChannelId channel, float pan) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(channel)) {
    v->pan = clamp_or(pan, -1.0f, 1.0f, 0.0f);
    update_gains(*v);
  }
}

void Mixer::set_depth(ChannelId channel, float depth) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(channel)) {
    v->depth = clamp_or(depth, -0.5f, 0.5f, 0.0f);
    update_gains(*v);
  }
}

void Mixer::resume(ChannelId channel) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(channel)) v->playing = true;
}

int Mixer::live_channels() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(voices_.size());
}

bool Mixer::fade_out(int frames, int silent_calls, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (fade_frames_ == 0) fade_frames_ = std::max(frames, 1);
  return fading_.wait_for(lock, limit, [&] {
    return faded_ == fade_frames_ && silent_calls_ >= silent_calls;
  });
}

double Mixer::pileup_gain() const {
  std::lock_guard lock(mutex_);
  return pileup_gain_;
}

bool Mixer::is_live(ChannelId channel) const {
  std::lock_guard lock(mutex_);
  return std::any_of(voices_.begin(), voices_.end(),
                     [&](const Voice& v) { return v.id == channel; });
}

float Mixer::limit(float x) {
  float m = std::fabs(x);
  if (m <= knee) return x;
  float y = knee + (ceiling - knee) * std::tanh((m - knee) / (ceiling - knee));
  return std::copysign(std::min(y, ceiling), x);
}

bool Mixer::render(Voice& voice, float* sum, int frames) const {
  const SoundData& s = *voice.sound;
  const bool whole = s.complete();  // first: once it is complete, frames() is final
  const long length = s.frames();
  const int nch = s.channels;
  const float* data = s.data();
  const double step = double(voice.rate) * s.rate / output_rate_;
  // Frame i of channel c; outside the sound: silence, or the wrapped frame when looping.
  auto at = [&](long i, int c) -> float {
    if (i < 0 || i >= length) {
      if (!s.loop) return 0.0f;
      i = ((i % length) + length) % length;
    }
    return data[i * nch + c];
  };
  // Locals, not the voice's fields: the sum's floats might alias them, and would force a
  // reload at every frame.
  const float left_gain = voice.left_gain, right_gain = voice.right_gain;
  const double end_of_sound = double(length);
  const double inner_end = end_of_sound - 2.0;  // below it, frames i - 1 to i + 2 all exist
  // While the sound is still being decoded, it plays only where all four points are there, and
  // then waits, silent and in place, for more.
  const double playable_end = whole ? end_of_sound : inner_end;
  double pos = voice.position;
  for (int f = 0; f < frames;) {
    if (pos >= playable_end) {
      if (!whole) break;
      if (!s.loop) return false;
      pos = std::fmod(pos, end_of_sound);
    }
    if (pos >= 1.0 && pos < inner_end) {
      // Nearly every frame: all four points inside the sound, read straight.
      if (nch == 2)
        pos = render_inside<2>(data, pos, step, inner_end, left_gain, right_gain, sum, f, frames);
      else
        pos = render_inside<1>(data, pos, step, inner_end, left_gain, right_gain, sum, f, frames);
      continue;
    }
    const long i = static_cast<long>(pos);
    const float t = static_cast<float>(pos - double(i));
    const float left = cubic(at(i - 1, 0), at(i, 0), at(i + 1, 0), at(i + 2, 0), t);
    const float right =
        nch == 2 ? cubic(at(i - 1, 1), at(i, 1), at(i + 1, 1), at(i + 2, 1), t) : left;
    sum[2 * f] += left * left_gain;
    sum[2 * f + 1] += right * right_gain;
    pos += step;
    ++f;
  }
  voice.position = pos;
  if (whole && pos >= end_of_sound && !s.loop) return false;
  return true;
}

void Mixer::mix(float* stereo_out, int frames) {
  if (frames <= 0) return;
  std::lock_guard lock(mutex_);
  sum_.assign(static_cast<size_t>(frames) * 2, 0.0f);
  for (size_t k = 0; k < voices_.size();) {
    Voice& v = voices_[k];
    if (v.pending.valid()) {
      if (!is_ready(v.pending)) {  // still being decoded: silent, and not begun
        ++k;
        continue;
      }
      v.sound = v.pending.get();
      v.pending = {};
    }
    if (playable(v.sound) && (!v.playing || render(v, sum_.data(), frames))) {
      ++k;
      continue;
    }
    // Ended: free it (the order of the voices does not matter).
    if (k + 1 != voices_.size()) voices_[k] = std::move(voices_.back());
    voices_.pop_back();
  }
  // The pile-up control: the sum's loudness, K-weighted and smoothed, against a threshold that
  // no one of the show's sounds reaches; above it the sum is turned down to the threshold,
  // within a fraction of a second, and back up slowly once the pile-up thins.
  const double power_step = 1.0 - std::exp(-1.0 / (pileup_window * output_rate_));
  const double down_step = 1.0 - std::exp(-1.0 / (pileup_attack * output_rate_));
  const double up_step = 1.0 - std::exp(-1.0 / (pileup_release * output_rate_));
  const double threshold = std::pow(10.0, (pileup_lufs + 0.691) / 10.0);
  for (int f = 0; f < frames; ++f) {
    const double l = sum_[2 * f], r = sum_[2 * f + 1];
    const double kl = weigh_left_.process(l), kr = weigh_right_.process(r);
    power_ += power_step * (kl * kl + kr * kr - power_);
    const double want = power_ > threshold ? std::sqrt(threshold / power_) : 1.0;
    pileup_gain_ += (want < pileup_gain_ ? down_step : up_step) * (want - pileup_gain_);
    stereo_out[2 * f] = limit(static_cast<float>(l * pileup_gain_));
    stereo_out[2 * f + 1] = limit(static_cast<float>(r * pileup_gain_));
  }
  if (fade_frames_ > 0) {
    if (faded_ == fade_frames_) ++silent_calls_;
    for (int f = 0; f < frames; ++f) {
      const float g = float(fade_frames_ - faded_) / float(fade_frames_);
      stereo_out[2 * f] *= g;
      stereo_out[2 * f + 1] *= g;
      if (faded_ < fade_frames_) ++faded_;
    }
    fading_.notify_all();
  }
}

}  // namespace platform
