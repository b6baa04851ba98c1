#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/frame_timer.h"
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

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null. Otherwise the next file or
// socket opened takes one: the X connection as descriptor 2 would receive our message lines.
void fill_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// SIGTERM and SIGINT end the process at once with exit code 0 until the program takes them
// over (end_requested): from then on they are noted, and the process ends on its own unless the
// program ends it first.
constexpr unsigned end_grace_seconds = 3;
std::atomic<bool> end_handed_over{false};
std::atomic<bool> end_noted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void end_at_once(int) { _exit(0); }

void on_end_signal(int) {
  if (!end_handed_over.load()) _exit(0);
  if (!end_noted.exchange(true)) alarm(end_grace_seconds);
}

void catch_end_signals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = end_at_once;
  sigaction(SIGALRM, &action, nullptr);
  // A signal that the process was started with ignored stays ignored (a background job of a
  // shell ignores SIGINT).
  for (int sig : {SIGTERM, SIGINT}) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    action.sa_handler = on_end_signal;
    sigaction(sig, &action, nullptr);
  }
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

std::shared_ptr<TickClock> tick_clock() { return std::make_shared<SteadyTickClock>(); }

std::filesystem::path program_folder(std::error_code& error) {
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();
}

void prepare_process() {
  fill_standard_descriptors();
  // A message line written into a pipe whose reader has gone is lost, not the end of the show.
  signal(SIGPIPE, SIG_IGN);
  catch_end_signals();
  // Mesa's drivers keep compiled shaders in a cache under the home folder; the show writes
  // nothing, so neither may its GL driver.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  silence_alsa_messages();
}

bool end_requested() {
  end_handed_over.store(true);
  return end_noted.load();
}

std::string error_text(const std::error_code& error) { return error.message(); }

void print_line(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program, line.c_str());
}

void print_fatal(const std::string& line) { print_line(line); }

}  // namespace platform::os

namespace platform::os {

std::string direct3d_adapter(SDL_Renderer*) { return {}; }

void framebuffer_copied() {}

}  // namespace platform::os
