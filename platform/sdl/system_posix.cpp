#include <dlfcn.h>
#include <time.h>

#include <cstdio>

#include "platform/sdl/system.h"

namespace platform::os {
namespace {

constexpr const char* program = "winter-night";

// ALSA's library prints its own lines on stderr when it finds no sound card, before SDL reports
// the failure: silence them, so that a missing device costs one line of ours. SDL loads the same
// library later and shares its error handler.
void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa_messages() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler != nullptr) set_handler(ignore_alsa_message);
  // The library stays loaded, so that the handler stays in force.
}

}  // namespace

uint64_t boot_milliseconds() {
  timespec ts{};
#ifdef CLOCK_BOOTTIME
  if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0)
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
#endif
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

std::filesystem::path program_folder(std::error_code& error) {
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();
}

void prepare_process() { silence_alsa_messages(); }

void print_line(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program, line.c_str());
}

void print_fatal(const std::string& line) { print_line(line); }

}  // namespace platform::os
