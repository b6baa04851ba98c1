#include "platform/sdl/desktop.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/frame_timer.h"
#include "platform/mixer.h"
#include "platform/sdl/present.h"
#include "platform/sdl/system.h"
#include "platform/sound_decoder.h"

namespace platform {
namespace {

// SDL's stand-ins for a display, which show nothing.
bool is_invisible_driver(const char* name) {
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 ||
         std::strcmp(name, "evdev") == 0;
}

void audio_callback(void* mixer, Uint8* stream, int bytes) {
  static_cast<Mixer*>(mixer)->mix(reinterpret_cast<float*>(stream),
                                  bytes / int(2 * sizeof(float)));
}

class DesktopPlatform : public Platform, Display, Input, Clock, Audio {
 public:
  DesktopPlatform() : clock_origin_(os::boot_milliseconds() - SDL_GetTicks64()) {}
  ~DesktopPlatform() override { shut_down(); }

  // --- Platform ---
  void init() override;
  Display& display() override { return *this; }
  Input& input() override { return *this; }
  Clock& clock() override { return *this; }
  Audio& audio() override { return *this; }
  Random& random() override { return random_; }
  [[noreturn]] void end_process(int code) override;

  // --- Display ---
  int desktop_width() override { return desktop_.w; }
  int desktop_height() override { return desktop_.h; }
  int desktop_depth() override { return int(SDL_BITSPERPIXEL(desktop_.format)); }
  void open(int width, int height, int depth, int refresh_hz) override;
  Canvas& canvas() override;
  void present() override;
  void hide_pointer() override { SDL_ShowCursor(SDL_DISABLE); }

  // --- Input ---
  bool key_down(int key) override;
  int key_hits(int key) override;
  bool close_requested() override;

  // --- Clock ---
  int32_t millisecs() override {
    return static_cast<int32_t>(static_cast<uint32_t>(clock_origin_ + SDL_GetTicks64()));
  }
  std::unique_ptr<FrameTimer> create_timer(int hz) override;

  // --- Audio ---
  Sound load_sound(const std::string& path, bool loop) override;
  Channel play(const Sound& sound) override {
    return mixer_ ? mixer_->play(decoded(sound)) : ++silent_;
  }
  Channel cue(const Sound& sound) override {
    return mixer_ ? mixer_->cue(decoded(sound)) : ++silent_;
  }
  void set_rate(Channel c, float rate) override { if (mixer_) mixer_->set_rate(c, rate); }
  void set_pan(Channel c, float pan) override { if (mixer_) mixer_->set_pan(c, pan); }
  void set_depth(Channel c, float depth) override { if (mixer_) mixer_->set_depth(c, depth); }
  void resume(Channel c) override { if (mixer_) mixer_->resume(c); }

 private:
  [[noreturn]] void fail(const std::string& what);
  void init_video();
  void init_audio();
  void pump();
  void shut_down(bool process_ends = false);
  bool display_mode_changed();
  std::shared_future<Sound> decoded(const Sound& sound);

  bool initialised_ = false;
  SDL_DisplayMode desktop_{};
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Canvas> canvas_;
  std::unique_ptr<Presenter> presenter_;  // may lend canvas_ its memory
  std::unordered_map<int, int> hits_;  // by SDL key code
  bool close_pending_ = false;
  uint64_t clock_origin_;  // boot milliseconds at SDL tick 0
  std::vector<std::weak_ptr<TickSource>> timers_;
  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<Mixer> mixer_;
  Channel silent_ = 0;  // channel numbers handed out while there is no sound device
  // A loaded sound is a stand-in (its path, its loop, no samples) until the decoder has it;
  // the stand-in finds its decoded sound here. The weak pointer tells a stand-in that is gone
  // from a new one that happens to get the same address.
  struct PendingSound {
    std::weak_ptr<const SoundData> stand_in;
    std::shared_future<Sound> decoded;
  };
  std::unordered_map<const SoundData*, PendingSound> pending_;
  SoundDecoder decoder_{os::print_line};
  SeededRandom random_{1};
};

void DesktopPlatform::fail(const std::string& what) {
  os::print_fatal(what);
  shut_down(true);
  std::fflush(nullptr);
  std::_Exit(1);
}

// Video on a real display. Unless SDL_VIDEODRIVER chooses, each of SDL's real drivers is
// tried in its order, so that SDL does not fall back to one that shows nothing.
void DesktopPlatform::init_video() {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && *asked != '\0') {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return;
    fail(std::string("no display: ") + SDL_GetError());
  }
  std::string reasons;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (name == nullptr || is_invisible_driver(name)) continue;
    // Without a runtime folder no Wayland compositor can be reached, and trying anyway makes
    // libwayland print a line of its own.
    if (std::strcmp(name, "wayland") == 0 && SDL_getenv("XDG_RUNTIME_DIR") == nullptr) {
      reasons += (reasons.empty() ? "" : "; ") + std::string("wayland not available");
      continue;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return;
    reasons += (reasons.empty() ? "" : "; ") + std::string(SDL_GetError());
  }
  fail("no display: " + (reasons.empty() ? std::string("no video driver") : reasons));
}

void DesktopPlatform::init_audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    os::print_line(std::string("no sound device (") + SDL_GetError() + "); playing silently");
    return;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  // 256 frames, 5.3 ms: a sound played between two calls of the callback waits no longer
  // than that to begin.
  want.samples = 256;
  want.callback = audio_callback;
  auto mixer = std::make_unique<Mixer>(want.freq);
  want.userdata = mixer.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    os::print_line(std::string("no sound device (") + SDL_GetError() + "); playing silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  mixer_ = std::move(mixer);
  SDL_PauseAudioDevice(device_, 0);
}

void DesktopPlatform::init() {
  if (initialised_) return;
  os::prepare_process();
  // SIGTERM and SIGINT are the system seam's: they end the process at once while nothing asks
  // for close requests, and become one once the show does.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A full-screen window that loses the focus (another window, Alt+Tab, a click on another
  // monitor) stays where it is, behind whatever took the focus; SDL would minimise it.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_Init(SDL_INIT_EVENTS) != 0)
    fail(std::string("cannot start SDL: ") + SDL_GetError());
  initialised_ = true;
  init_video();
  if (SDL_GetNumVideoDisplays() < 1) fail(std::string("no display: ") + SDL_GetError());
  if (SDL_GetDesktopDisplayMode(0, &desktop_) != 0)
    fail(std::string("no display mode: ") + SDL_GetError());
  init_audio();
}

void DesktopPlatform::open(int width, int height, int depth, int refresh_hz) {
  // Presses count from the moment the window is made: what came before is dropped, and what
  // comes while the renderer is made waits in the event queue.
  pump();
  hits_.clear();
  const PresentPath path = asked_present_path();
  // Without OpenGL at all, the window is made without the flag, for a renderer that needs none.
  for (Uint32 flags : {window_flags_for(path), Uint32{0}}) {
    window_ = SDL_CreateWindow("Winter night", SDL_WINDOWPOS_UNDEFINED_DISPLAY(0),
                               SDL_WINDOWPOS_UNDEFINED_DISPLAY(0), width, height,
                               SDL_WINDOW_FULLSCREEN | flags);
    if (window_ != nullptr || flags == 0) break;
  }
  if (window_ == nullptr) fail(std::string("cannot open the display: ") + SDL_GetError());
  SDL_DisplayMode want{};
  want.w = width;
  want.h = height;
  want.refresh_rate = refresh_hz;
  want.format = depth == 16 ? Uint32(SDL_PIXELFORMAT_RGB565) : desktop_.format;
  SDL_DisplayMode mode{};
  if (SDL_GetClosestDisplayMode(0, &want, &mode) != nullptr) SDL_SetWindowDisplayMode(window_, &mode);

  canvas_ = std::make_unique<Canvas>(width, height);
  std::string error;
  presenter_ = Presenter::open(window_, *canvas_, path, error);
  if (!presenter_) fail("cannot draw on the display: " + error);
}

Canvas& DesktopPlatform::canvas() {
  if (!canvas_) fail("the back buffer was asked for before the display was opened");
  return *canvas_;
}

void DesktopPlatform::present() {
  if (!presenter_) return;
  // Minimised or unmapped, nothing is uploaded or shown; the canvas goes on holding each
  // frame, and the first present after the window returns shows the frame of the moment.
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0)
    presenter_->present();
  pump();  // keeps the window responsive; the events wait in the counters
}

void DesktopPlatform::pump() {
  if (!initialised_) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_KEYDOWN && e.key.repeat == 0) {
      ++hits_[e.key.keysym.sym];
    } else if (e.type == SDL_QUIT ||
               (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      close_pending_ = true;
    }
  }
}

bool DesktopPlatform::key_down(int key) {
  pump();
  if (!initialised_) return false;
  SDL_Scancode code = SDL_GetScancodeFromKey(key);
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  return code > SDL_SCANCODE_UNKNOWN && code < count && state[code] != 0;
}

int DesktopPlatform::key_hits(int key) {
  pump();
  auto it = hits_.find(key);
  if (it == hits_.end()) return 0;
  int n = it->second;
  hits_.erase(it);
  return n;
}

bool DesktopPlatform::close_requested() {
  pump();
  bool pending = close_pending_ || os::end_requested();
  close_pending_ = false;
  return pending;
}

std::unique_ptr<FrameTimer> DesktopPlatform::create_timer(int hz) {
  auto source = std::make_shared<TickSource>(hz, os::tick_clock());
  std::erase_if(timers_, [](const auto& t) { return t.expired(); });
  timers_.push_back(source);
  return std::make_unique<ThreadFrameTimer>(std::move(source));
}

// Decoding goes on beside the drawing; a sound that is played before it is decoded starts
// once it is.
Sound DesktopPlatform::load_sound(const std::string& path, bool loop) {
  std::erase_if(pending_, [](const auto& entry) { return entry.second.stand_in.expired(); });
  auto stand_in = std::make_shared<SoundData>();
  stand_in->path = path;
  stand_in->loop = loop;
  pending_[stand_in.get()] = {stand_in, decoder_.load(path, loop)};
  return stand_in;
}

std::shared_future<Sound> DesktopPlatform::decoded(const Sound& sound) {
  auto it = pending_.find(sound.get());
  if (it != pending_.end() && it->second.stand_in.lock() == sound) return it->second.decoded;
  return ready_sound(sound);
}

// Whether SDL set a display mode other than the desktop's for the full-screen window. A
// desktop refresh rate of 0 is one the system does not tell (Xvfb): SDL then records the rate
// asked for, but it can choose only among the modes of the desktop's size.
bool DesktopPlatform::display_mode_changed() {
  SDL_DisplayMode now{};
  if (SDL_GetCurrentDisplayMode(0, &now) != 0) return true;
  return now.w != desktop_.w || now.h != desktop_.h || now.format != desktop_.format ||
         (desktop_.refresh_rate != 0 && now.refresh_rate != desktop_.refresh_rate);
}

void DesktopPlatform::shut_down(bool process_ends) {
  if (device_ != 0) {
    // A fade of 5 ms first, so that the sound does not stop in the middle of a swing (a click
    // on a real device); at most 50 ms are waited for it.
    if (mixer_) mixer_->fade_out(mixer_->output_rate() / 200, 1, std::chrono::milliseconds(50));
    SDL_CloseAudioDevice(device_);  // returns once the callback has finished
    device_ = 0;
  }
  mixer_.reset();
  for (auto& t : timers_)
    if (auto source = t.lock()) source->stop();
  timers_.clear();
  // When the process ends, the window and the renderer end with it; destroying them first
  // takes a tenth of a second on X (SDL waits for the window to leave the screen). Only a
  // display mode of SDL's choosing must be put back by SDL.
  if (process_ends && window_ && !display_mode_changed()) return;
  presenter_.reset();
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (initialised_) SDL_Quit();
  initialised_ = false;
}

void DesktopPlatform::end_process(int code) {
  shut_down(true);
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

std::unique_ptr<Platform> make_desktop_platform() { return std::make_unique<DesktopPlatform>(); }

}  // namespace platform
