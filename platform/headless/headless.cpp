/*
 * Implements the in-memory platform. Random draws are served from a script before the seeded
 * engine, and every draw is logged. Each frame-timer wait advances the scripted clock and then
 * calls the test's hook. Key presses and close requests are counters that a read clears. Every
 * audio call is appended to sound_calls_, stamped with the clock reading.
 */
#include "platform/headless/headless.h"

#include <stdexcept>

namespace platform::headless {

void ScriptedRandom::seed(uint32_t value) {
  seeded_with_ = value;
  // The seed is recorded even when it is ignored, so a test can check what the show asked for.
  if (honour_seed) engine_.seed(value);
}

int32_t ScriptedRandom::range(int32_t a, int32_t b) {
  int32_t result;
  if (!script_.empty()) {
    result = static_cast<int32_t>(script_.front());
    script_.pop_front();
    // The value is already popped when this throws, so the script has moved on past it.
    if (result < a || result > b)
      throw std::logic_error("scripted draw " + std::to_string(result) + " outside [" +
                             std::to_string(a) + ", " + std::to_string(b) + "]");
  } else {
    result = engine_.range(a, b);
  }
  // Range draws log their bounds, and the result is stored as a double for both kinds.
  log_.push_back({true, a, b, static_cast<double>(result)});
  return result;
}

double ScriptedRandom::unit() {
  double result;
  if (!script_.empty()) {
    result = script_.front();
    script_.pop_front();
    // Written negated so that a scripted NaN is rejected too.
    if (!(result >= 0.0 && result < 1.0))
      throw std::logic_error("scripted real " + std::to_string(result) + " outside [0, 1)");
  } else {
    result = engine_.unit();
  }
  log_.push_back({false, 0, 0, result});
  return result;
}

void ScriptedRandom::script(std::vector<double> values) {
  for (double v : values) script_.push_back(v);
}

HeadlessPlatform::HeadlessPlatform(int desktop_width, int desktop_height, int depth)
    : width_(desktop_width), height_(desktop_height), depth_(depth) {}

// Throwing instead of exiting keeps [[noreturn]] true while a test can catch ProcessEnd and read
// the code.
void HeadlessPlatform::end_process(int code) { throw ProcessEnd{code}; }

void HeadlessPlatform::open(int width, int height, int depth, int refresh_hz) {
  // Each open replaces the canvas with a fresh one sized to the request, not to the desktop.
  canvas_ = std::make_unique<Canvas>(width, height);
  opened_depth_ = depth;
  opened_hz_ = refresh_hz;
}

Canvas& HeadlessPlatform::canvas() {
  if (!canvas_) throw std::logic_error("canvas asked for before the display was opened");
  return *canvas_;
}

void HeadlessPlatform::present() {
  ++presents_;
  // The count rises first, so the hook sees 1 on the first present.
  if (on_present) on_present(*this, presents_);
}

bool HeadlessPlatform::key_down(int key) {
  // The ask number is taken before the increment, so the first call passes 0 to held; with no held
  // hook, every key is up.
  int ask = key_down_asks_++;
  return held ? held(key, ask) : false;
}

int HeadlessPlatform::key_hits(int key) {
  // Only the low 8 bits of the key index the counters, so keys 0x41 and 0x141 share a slot;
  // reading clears it.
  int n = hits_[key & 0xFF];
  hits_[key & 0xFF] = 0;
  return n;
}

bool HeadlessPlatform::close_requested() {
  // A request is reported once, then forgotten.
  bool pending = close_pending_;
  close_pending_ = false;
  return pending;
}

namespace {
// Holds a reference to its platform, so it must not be waited on after the platform is gone.
class HeadlessTimer : public FrameTimer {
 public:
  explicit HeadlessTimer(HeadlessPlatform& owner) : owner_(owner) {}
  void wait() override { owner_.timer_wait(); }

 private:
  HeadlessPlatform& owner_;
};
}  // namespace

std::unique_ptr<FrameTimer> HeadlessPlatform::create_timer(int hz) {
  // The rate is only recorded; the clock always moves by step per wait.
  timer_hz_ = hz;
  return std::make_unique<HeadlessTimer>(*this);
}

void HeadlessPlatform::timer_wait() {
  ++waits_;
  // Adding as unsigned wraps instead of overflowing: now INT32_MAX plus step 16 becomes INT32_MIN
  // + 15.
  now = static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(step));
  if (on_wait) on_wait(*this);
}

Sound HeadlessPlatform::load_sound(const std::string& path, bool loop) {
  auto sound = std::make_shared<SoundData>();
  sound->path = path;
  sound->loop = loop;
  sound_calls_.push_back({SoundCall::Kind::load, path, 0, 0, now});
  return sound;
}

Channel HeadlessPlatform::play(const Sound& sound) {
  // Channels count up from 1 and are never reused; play and cue share the counter.
  Channel c = next_channel_++;
  // A null sound is recorded with an empty path.
  sound_calls_.push_back({SoundCall::Kind::play, sound ? sound->path : "", c, 0, now});
  return c;
}

Channel HeadlessPlatform::cue(const Sound& sound) {
  Channel c = next_channel_++;
  sound_calls_.push_back({SoundCall::Kind::cue, sound ? sound->path : "", c, 0, now});
  return c;
}

void HeadlessPlatform::set_rate(Channel channel, float rate) {
  sound_calls_.push_back({SoundCall::Kind::rate, "", channel, rate, now});
}
void HeadlessPlatform::set_pan(Channel channel, float pan) {
  sound_calls_.push_back({SoundCall::Kind::pan, "", channel, pan, now});
}
void HeadlessPlatform::set_depth(Channel channel, float depth) {
  sound_calls_.push_back({SoundCall::Kind::depth, "", channel, depth, now});
}
void HeadlessPlatform::resume(Channel channel) {
  sound_calls_.push_back({SoundCall::Kind::resume, "", channel, 0, now});
}

}  // namespace platform::headless
