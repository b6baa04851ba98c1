// A test program on the desktop backend (not the show): opens the full-screen display, presents
// a known pattern until Escape or a close request, then ends with exit code 0.
//
//   probe                      run; prints "ready <w>x<h> depth <d> clock <ms>" after the first present
//   probe --pattern W H FILE   writes the pattern for a W x H screen as raw RGB bytes and exits
// With PROBE_SOUND=<file.ogg> it loads that sound through the platform and plays it at once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sdl/desktop.h"

namespace {

// Every pixel differs from its neighbours and the high bits of x and y show in blue, so a
// shift, a scale or a swapped channel all show up.
uint32_t pattern(int x, int y) {
  uint32_t r = uint32_t(x) & 0xFF;
  uint32_t g = uint32_t(y) & 0xFF;
  uint32_t b = ((uint32_t(x >> 8) << 4) | uint32_t(y >> 8)) ^ 0x5A;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

int write_pattern(int w, int h, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = pattern(x, y);
      unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      std::fwrite(rgb, 1, 3, f);
    }
  return std::fclose(f) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--pattern")
    return write_pattern(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);

  auto platform = platform::make_desktop_platform();
  platform->init();
  auto& display = platform->display();
  int w = display.desktop_width(), h = display.desktop_height(), depth = display.desktop_depth();
  auto timer = platform->clock().create_timer(60);
  display.open(w, h, depth, 60);
  display.hide_pointer();
  uint32_t* pixels = display.canvas().pixels();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = pattern(x, y);

  if (const char* sound = std::getenv("PROBE_SOUND")) {
    platform->audio().play(platform->audio().load_sound(sound, false));
    std::printf("played %s\n", sound);
  }
  auto& input = platform->input();
  for (bool first = true;; first = false) {
    if (input.key_hits(platform::key_escape) > 0 || input.close_requested())
      platform->end_process(0);
    display.present();
    if (first) {
      std::printf("ready %dx%d depth %d clock %d\n", w, h, depth, platform->clock().millisecs());
      std::fflush(stdout);
    }
    timer->wait();
  }
}
