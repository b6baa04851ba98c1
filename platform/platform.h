// The services the show stands on. One implementation lives in platform/sdl/ (the desktop),
// one in platform/headless/ (in memory, for tests and tools). The show asks; the platform never
// calls the show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "platform/random.h"
#include "platform/sound.h"

namespace platform {

constexpr int key_escape = 27;

class Display {
 public:
  virtual ~Display() = default;
  virtual int desktop_width() = 0;   // pixels
  virtual int desktop_height() = 0;  // pixels
  virtual int desktop_depth() = 0;   // bits per pixel
  // Opens the full-screen display; its back buffer is canvas() from here on.
  virtual void open(int width, int height, int depth, int refresh_hz) = 0;
  // The back buffer. Only valid after open().
  virtual Canvas& canvas() = 0;
  // Shows the back buffer, synchronised to the vertical blank. The buffer keeps its pixels.
  virtual void present() = 0;
  virtual void hide_pointer() = 0;
};

class Input {
 public:
  virtual ~Input() = default;
  // Whether the key is held now; processes pending input first.
  virtual bool key_down(int key) = 0;
  // Key-down events of the key (repeats not counted) since the last call for that key.
  virtual int key_hits(int key) = 0;
  // Whether the window system asked to close since the last call.
  virtual bool close_requested() = 0;
};

// A periodic timer; wait() blocks until the next tick, or returns at once when a tick came
// since the previous wait (ticks do not pile up).
class FrameTimer {
 public:
  virtual ~FrameTimer() = default;
  virtual void wait() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the system started, a wrapping 32-bit count read as signed.
  virtual int32_t millisecs() = 0;
  virtual std::unique_ptr<FrameTimer> create_timer(int hz) = 0;
};

// A channel is a number; 0 is never a live channel. Calls on a channel that has ended are
// ignored.
using Channel = int32_t;

class Audio {
 public:
  virtual ~Audio() = default;
  // Never null: a file that cannot be read loads as a silent sound, after one stderr line.
  virtual Sound load_sound(const std::string& path, bool loop) = 0;
  // Plays on a new channel at rate 1, centre pan, depth 0.
  virtual Channel play(const Sound& sound) = 0;
  // Prepares a new paused channel.
  virtual Channel cue(const Sound& sound) = 0;
  virtual void set_rate(Channel channel, float rate) = 0;    // 1 = as recorded
  virtual void set_pan(Channel channel, float pan) = 0;      // -1 left .. 1 right; beyond clamps
  virtual void set_depth(Channel channel, float depth) = 0;  // -0.5 near .. 0.5 far
  virtual void resume(Channel channel) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Brings up the platform's own facilities (display system, audio, input, timer).
  virtual void init() = 0;
  virtual Display& display() = 0;
  virtual Input& input() = 0;
  virtual Clock& clock() = 0;
  virtual Audio& audio() = 0;
  virtual Random& random() = 0;
  // Ends the process with the code. The desktop stops audio and timer and exits at once; the
  // headless platform throws ProcessEnd so that a test can inspect the show afterwards.
  [[noreturn]] virtual void end_process(int code) = 0;
};

}  // namespace platform
