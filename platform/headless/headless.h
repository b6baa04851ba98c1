// The in-memory platform: a desktop of a chosen size, a scripted clock, input and random
// numbers, and every sound call recorded. Tests and tools run the real show on it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::headless {

// Thrown by end_process(); carries the exit code.
struct ProcessEnd {
  int code;
};

struct SoundCall {
  enum class Kind { load, play, cue, rate, pan, depth, resume };
  Kind kind;
  std::string path;     // of the sound (load, play, cue)
  Channel channel = 0;  // play, cue, rate, pan, depth, resume
  double value = 0;     // rate, pan, depth
  int32_t at = 0;       // clock reading when the call was made
};

// Random numbers: each call takes the next scripted value when one is left (range() returns
// it as an integer; it must lie in [a, b]), else draws from a seeded generator. Every call is
// logged, so a test can check the order of the draws.
class ScriptedRandom : public Random {
 public:
  struct Draw {
    bool is_range;
    int32_t a, b;    // the range asked for (range() only)
    double result;
  };

  void seed(uint32_t value) override;
  int32_t range(int32_t a, int32_t b) override;
  double unit() override;

  void script(std::vector<double> values);  // appended to what is left
  size_t scripted_left() const { return script_.size(); }
  const std::vector<Draw>& log() const { return log_; }
  void clear_log() { log_.clear(); }
  std::optional<uint32_t> seeded_with() const { return seeded_with_; }
  // When false (the default), seed() from the show is recorded but does not reseed, so a test
  // that seeded the generator keeps its sequence.
  bool honour_seed = false;

 private:
  SeededRandom engine_{12345};
  std::deque<double> script_;
  std::vector<Draw> log_;
  std::optional<uint32_t> seeded_with_;
};

class HeadlessPlatform : public Platform, Display, Input, Clock, Audio {
 public:
  HeadlessPlatform(int desktop_width, int desktop_height, int depth = 32);

  // --- what a test sets up ---
  int32_t now = 100000;      // the clock; millisecs() returns it
  int32_t step = 16;         // added to the clock at every frame-timer wait
  // Called at every frame-timer wait, after the clock advanced (e.g. to press keys).
  std::function<void(HeadlessPlatform&)> on_wait;
  // Called at every present, with the number of presents so far (1 for the first).
  std::function<void(HeadlessPlatform&, int)> on_present;
  // Whether a key counts as held, asked with the number of key_down() calls so far (0 first).
  std::function<bool(int key, int ask)> held;
  void press(int key, int times = 1) { hits_[key & 0xFF] += times; }
  void request_close() { close_pending_ = true; }
  ScriptedRandom& scripted_random() { return random_; }

  // --- what a test inspects ---
  int presents() const { return presents_; }
  int waits() const { return waits_; }
  bool pointer_hidden() const { return pointer_hidden_; }
  bool opened() const { return canvas_ != nullptr; }
  int opened_depth() const { return opened_depth_; }
  int opened_hz() const { return opened_hz_; }
  int timer_hz() const { return timer_hz_; }
  bool initialised() const { return initialised_; }
  int key_down_asks() const { return key_down_asks_; }
  const std::vector<SoundCall>& sound_calls() const { return sound_calls_; }
  // Forgets the calls recorded so far (a long run would otherwise grow without end).
  void clear_sound_calls() { sound_calls_.clear(); }

  // --- Platform ---
  void init() override { initialised_ = true; }
  Display& display() override { return *this; }
  Input& input() override { return *this; }
  Clock& clock() override { return *this; }
  Audio& audio() override { return *this; }
  Random& random() override { return random_; }
  [[noreturn]] void end_process(int code) override;

  // --- Display ---
  int desktop_width() override { return width_; }
  int desktop_height() override { return height_; }
  int desktop_depth() override { return depth_; }
  void open(int width, int height, int depth, int refresh_hz) override;
  Canvas& canvas() override;
  void present() override;
  void hide_pointer() override { pointer_hidden_ = true; }

  // --- Input ---
  bool key_down(int key) override;
  int key_hits(int key) override;
  bool close_requested() override;

  // --- Clock ---
  int32_t millisecs() override { return now; }
  std::unique_ptr<FrameTimer> create_timer(int hz) override;

  // --- Audio: records every call; loading reads no file ---
  Sound load_sound(const std::string& path, bool loop) override;
  Channel play(const Sound& sound) override;
  Channel cue(const Sound& sound) override;
  void set_rate(Channel channel, float rate) override;
  void set_pan(Channel channel, float pan) override;
  void set_depth(Channel channel, float depth) override;
  void resume(Channel channel) override;

  void timer_wait();  // what the frame timer's wait does

 private:
  int width_, height_, depth_;
  std::unique_ptr<Canvas> canvas_;
  ScriptedRandom random_;
  int presents_ = 0;
  int waits_ = 0;
  bool pointer_hidden_ = false;
  bool initialised_ = false;
  int opened_depth_ = 0, opened_hz_ = 0, timer_hz_ = 0;
  int key_down_asks_ = 0;
  int hits_[256] = {};
  bool close_pending_ = false;
  Channel next_channel_ = 1;
  std::vector<SoundCall> sound_calls_;
};

}  // namespace platform::headless
