// What presenting costs the real program, per phase, on each present path SDL offers here.
//
//   present_bench PROGRAM [--size=WxH]... [--path=NAME]... [--phases=LIST] [--repetitions=N]
//                 [--seconds=S] [--fireworks-at=S] [--finale-at=S] [--verbose]
//
// For every repetition, size and path: starts Xvfb at that size, times a memcpy of one frame
// (W*H*4 bytes, median of 101), runs PROGRAM with the path's environment and sound on SDL's
// dummy driver, and counts the screen's updates with XDamage on the root window. The phases
// are timed from the first picture (the first damage after the window maps that is not all
// black); in each phase a window of --seconds is measured. Then it reads the peak memory,
// presses Escape and checks that the program ends with exit code 0.
//
// Paths: default (no variables), opengl (SDL_RENDER_DRIVER=opengl), software
// (SDL_RENDER_DRIVER=software), framebuffer (software and SDL_FRAMEBUFFER_ACCELERATION=0).
// Defaults: 1280x720, 1920x1080 and 3840x2160; all four paths; all five phases; 2 repetitions;
// 8 s windows; the fireworks' window 25 s into the phase, the finale's 3 s. A run lasts until
// its last window ends (about 2 minutes with the finale).
//
// Prints one line per run and phase, then a Markdown table of min/median over the repetitions.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/args.h"
#include "tools/present/windows.h"

namespace {

using present::kPhaseCount;
using Clock = std::chrono::steady_clock;

// The synopsis shown by every usage error, both from `usage` and from `tools::number` when a
// whole-number option is rejected.
constexpr const char* kUsage =
    "PROGRAM [--size=WxH]... [--path=default|opengl|software|framebuffer]... "
    "[--phases=close-up,pull-back,snowfall,fireworks,finale] [--repetitions=N] [--seconds=S] "
    "[--fireworks-at=S] [--finale-at=S] [--verbose]";

// Marked noreturn, so callers such as `number_arg` and `parse` go on as if the bad argument cannot
// reach the code after the check.
[[noreturn]] void usage(const char* problem) { tools::usage("present_bench", kUsage, problem); }

// One present path as it reaches the child's environment; a null field is unset in the child
// rather than inherited, so a driver chosen in the tool's own environment cannot change which path
// is measured.
struct PathEnv {
  const char* name;
  const char* render_driver;          // nullptr: unset
  const char* framebuffer_accel;      // nullptr: unset
};
// Their order here is the order of runs and table rows when no --path is given; `parse` keeps
// pointers into this array, which lives for the whole program.
constexpr PathEnv kPaths[] = {{"default", nullptr, nullptr},
                              {"opengl", "opengl", nullptr},
                              {"software", "software", nullptr},
                              {"framebuffer", "software", "0"}};

struct Size {
  int w = 0, h = 0;
};

// `phases` holds one flag per phase, all true until a --phases option clears them and sets only
// the listed ones; `sizes` and `paths` start empty and get their defaults in `parse`.
struct Options {
  std::string program;
  std::vector<Size> sizes;
  std::vector<const PathEnv*> paths;
  std::vector<bool> phases = std::vector<bool>(kPhaseCount, true);
  int repetitions = 2;
  present::WindowOptions windows;
  bool verbose = false;
};

// Negative when `to` is earlier than `from`; the boundary loop relies on that to treat a passed
// boundary as due.
double seconds_since(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The text must be a number with nothing after it: "8s" leaves `end` on 's' and is rejected. Empty
// text needs its own test because strtod then leaves `end` on the terminator and returns 0. The
// negated range test also rejects "nan", since every comparison with NaN is false.
double number_arg(const std::string& text, double low, double high, const char* what) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(v >= low && v <= high)) usage(what);
  return v;
}

// Each option must be written as key=value; --size and --path add to a list, a later --phases
// replaces the earlier set, and the last --seconds or --*-at wins. Exactly one bare argument is
// taken as the program; a second one, or any unknown "--" word, ends in usage.
Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string v;
    // Matches only when the argument starts with "key=", and then copies the rest into `v`; a bare
    // "--size" with no '=' falls through to the unknown-argument branch.
    auto value = [&](const char* key) {
      const std::string k = std::string(key) + "=";
      if (a.rfind(k, 0) != 0) return false;
      v = a.substr(k.size());
      return true;
    };
    if (value("--size")) {
      Size s;
      // Splits at the first 'x': "1920x1080" gives width 1920 and height 1080, each required to
      // lie in 16..16384.
      const size_t x = v.find('x');
      if (x == std::string::npos) usage("a size is WxH");
      s.w = int(tools::number(v.substr(0, x), 16, 16384, "present_bench", kUsage, "bad width"));
      s.h = int(tools::number(v.substr(x + 1), 16, 16384, "present_bench", kUsage, "bad height"));
      o.sizes.push_back(s);
    } else if (value("--path")) {
      const PathEnv* found = nullptr;
      for (const PathEnv& p : kPaths)
        if (v == p.name) found = &p;
      if (!found) usage("unknown path");
      o.paths.push_back(found);
    } else if (value("--phases")) {
      // Listing phases restricts the runs to exactly those names, so flags are cleared before the
      // list is read.
      o.phases.assign(kPhaseCount, false);
      std::stringstream list(v);
      std::string name;
      while (std::getline(list, name, ',')) {
        bool known = false;
        for (int p = 0; p < kPhaseCount; ++p)
          if (name == present::phase_name(p)) o.phases[size_t(p)] = known = true;
        if (!known) usage("unknown phase");
      }
    } else if (value("--repetitions")) {
      o.repetitions = int(tools::number(v, 1, 100, "present_bench", kUsage, "bad repetitions"));
    } else if (value("--seconds")) {
      o.windows.seconds = number_arg(v, 0.1, 3600, "bad --seconds");
    } else if (value("--fireworks-at")) {
      o.windows.fireworks_at = number_arg(v, 0, 59, "bad --fireworks-at");
    } else if (value("--finale-at")) {
      o.windows.finale_at = number_arg(v, 0, 3600, "bad --finale-at");
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a.rfind("--", 0) == 0 || !o.program.empty()) {
      usage(("unknown argument " + a).c_str());
    } else {
      o.program = a;
    }
  }
  if (o.program.empty()) usage("no program given");
  // Checked once up front, so a wrong path fails before any Xvfb is started.
  if (access(o.program.c_str(), X_OK) != 0) usage(("cannot run " + o.program).c_str());
  if (o.sizes.empty()) o.sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
  if (o.paths.empty())
    for (const PathEnv& p : kPaths) o.paths.push_back(&p);
  // Every selected phase must leave a non-empty window under the given --seconds and --*-at
  // values; this is caught here rather than after minutes of running.
  for (int p = 0; p < kPhaseCount; ++p)
    if (o.phases[size_t(p)] && present::phase_window(p, o.windows).empty())
      usage((std::string("no room for a window in the ") + present::phase_name(p)).c_str());
  return o;
}

// The median of many copies of one frame between two warm buffers, in nanoseconds.
double memcpy_frame_ns(const Size& s) {
  // The product is formed in size_t; for 3840x2160 it is 33,177,600 bytes.
  const size_t bytes = size_t(s.w) * size_t(s.h) * 4;
  // The two constructors write every byte, so both buffers are already resident before the first
  // timed copy.
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
  std::vector<double> times;
  // An odd count of 101 makes the median a single middle sample.
  for (int i = 0; i < 101; ++i) {
    const auto start = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    // The empty asm with a memory clobber tells the compiler the destination may be read, so the
    // copy cannot be dropped or moved outside the two clock reads.
    asm volatile("" : : "r"(to.data()) : "memory");
    times.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  return present::median(times);
}

// The CPU time of every live thread of a process, in nanoseconds, and how many threads.
struct CpuSample {
  double ns = 0;
  std::vector<long> threads;
};

// Adds up the first field of each thread's schedstat, its time on the CPU in nanoseconds. A
// process that is gone yields a zero sample with no threads, and a thread that ends between
// readdir and the read is left out.
CpuSample process_cpu(pid_t pid) {
  CpuSample s;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return s;
  while (dirent* e = readdir(dir)) {
    // Skips the "." and ".." entries.
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    double on_cpu = 0;
    if (in >> on_cpu) {
      s.ns += on_cpu;
      s.threads.push_back(std::atol(e->d_name));
    }
  }
  closedir(dir);
  return s;
}

// Whether a thread counted at `from` is gone at `to` (its last CPU time is then lost).
bool thread_ended(const CpuSample& from, const CpuSample& to) {
  // Only threads that disappear count; threads that appear between the two samples do not.
  for (long t : from.threads)
    if (std::find(to.threads.begin(), to.threads.end(), t) == to.threads.end()) return true;
  return false;
}

// VmHWM is the resident-set high-water mark in kB: for "VmHWM:   123456 kB", atof skips the spaces
// and stops at " kB", giving 120.6 MB. Returns 0 when the line or the process is gone.
double peak_memory_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

// The first field, the one-minute load average, kept as text; empty if the file cannot be read.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

// `measured` becomes true only when the phase's end boundary passes; the CPU fields are
// end-minus-start differences over that window.
struct PhaseResult {
  bool measured = false;
  double seconds = 0;
  long updates = 0;
  double cpu_ns = 0, server_ns = 0;
  bool thread_ended = false;
};

// `ok` is set only after the program has exited with 0 following Escape; `memcpy_ns` is the
// divisor for every "× memcpy" figure in main.
struct RunResult {
  bool ok = false;
  std::string error;
  double memcpy_ns = 0;
  double first_picture_ms = 0;
  double peak_mb = 0;
  std::vector<PhaseResult> phases = std::vector<PhaseResult>(kPhaseCount);
};

// A child process that is ended and waited for when it goes out of scope.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }
  void set(pid_t pid) { pid_ = pid; }
  pid_t pid() const { return pid_; }
  // The exit status once the child has ended, without waiting.
  std::optional<int> poll() {
    // After the child is reaped, `pid_` is -1 and the cached status is returned on every later
    // call, while `stop` does nothing.
    if (pid_ <= 0) return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = status;
    }
    return status_;
  }
  void stop() {
    // Sends SIGTERM, then polls up to 200 times at 10 ms intervals, about 2 s, before falling back
    // to SIGKILL and a blocking wait.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    status_ = status;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "unknown status";
}

// Starts Xvfb at the size given on a display number it picks; returns the number, or -1.
int start_xvfb(Child& xvfb, const Size& s, const std::string& log) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(s.w) + "x" + std::to_string(s.h) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its copy of the write end so that, if Xvfb dies without writing, the read
  // sees end of file and the loop stops.
  close(fds[1]);
  xvfb.set(pid);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  char c = 0;
  // Polls in 100 ms slices so the deadline is rechecked; a poll error also ends the wait.
  while (Clock::now() < deadline && poll(&p, 1, 100) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  return number.empty() ? -1 : std::atoi(number.c_str());
}

// Whether any of a few rows across the rectangle has a pixel that is not black.
bool shows_something(::Display* dpy, Window root, const present::Rect& r) {
  // Samples up to 16 rows at the centres of equal bands: for a height of 720, the rows lie at 22,
  // 67, 112 and so on. For a height of 3, all three rows, 0, 1 and 2, are read.
  const int rows = std::min(r.h, 16);
  for (int i = 0; i < rows; ++i) {
    const int y = r.y + (2 * i + 1) * r.h / (2 * rows);
    XImage* image = XGetImage(dpy, root, r.x, y, unsigned(r.w), 1, AllPlanes, ZPixmap);
    if (!image) continue;
    bool lit = false;
    // Only the low 24 bits, the colour of a depth-24 screen, decide whether a pixel is black.
    for (int x = 0; x < r.w && !lit; ++x) lit = (XGetPixel(image, x, 0) & 0xffffff) != 0;
    XDestroyImage(image);
    if (lit) return true;
  }
  return false;
}

// Xlib's default handler ends the process on an X error; this one lets a failed request, such as a
// rejected XGetImage, return quietly instead.
int ignore_x_errors(::Display*, XErrorEvent*) { return 0; }

// Set by SIGINT and SIGTERM: the run in progress ends its children and the tool stops.
volatile sig_atomic_t interrupted = 0;
// Only sets the flag; `run_once` checks it on each pass of its loop, and main checks it after each
// run.
void interrupt(int) { interrupted = 1; }

// Runs a program with DISPLAY set and waits for it; returns whether it ended with 0.
bool run_and_wait(const std::string& display, std::vector<const char*> argv) {
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One measured run. Every return goes through `finish`, which stops the program, then closes the X
// connection, then stops Xvfb, adds the last stderr line of the program to any error and deletes
// the temporary files and folder.
RunResult run_once(const Options& o, const Size& size, const PathEnv& path) {
  RunResult result;
  char folder[] = "/tmp/present_bench.XXXXXX";
  if (!mkdtemp(folder)) {
    result.error = "cannot make a temporary folder";
    return result;
  }
  const std::string work = folder;
  Child xvfb, show;
  ::Display* dpy = nullptr;
  // An empty error means success, and the program's message is added only to a real error.
  auto finish = [&](std::string error) {
    show.stop();
    if (dpy) XCloseDisplay(dpy);  // before its server goes
    dpy = nullptr;
    xvfb.stop();
    result.error = std::move(error);
    std::ifstream err(work + "/program.err");
    std::string line, last;
    while (std::getline(err, line)) last = line;
    if (!result.error.empty() && !last.empty()) result.error += " (program said: " + last + ")";
    unlink((work + "/program.err").c_str());
    unlink((work + "/xvfb.log").c_str());
    rmdir(work.c_str());
    return result;
  };

  const int number = start_xvfb(xvfb, size, work + "/xvfb.log");
  if (number < 0) return finish("Xvfb did not start (is it installed?)");
  const std::string display = std::string(":").append(std::to_string(number));
  dpy = XOpenDisplay(display.c_str());
  if (!dpy) return finish("cannot connect to Xvfb on " + display);
  // Installed before any damage or image request, so no X error can end the tool.
  XSetErrorHandler(ignore_x_errors);
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(dpy, &damage_event, &damage_error))
    return finish("the X server has no DAMAGE extension");
  const Window root = DefaultRootWindow(dpy);
  // Root-level substructure events report the program's top-level window mapping. Raw rectangles
  // give one damage event per rectangle, which the counter groups into updates.
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XDamageCreate(dpy, root, XDamageReportRawRectangles);
  // The damage object must exist on the server before the program starts, or its first frames
  // would go unseen.
  XSync(dpy, False);

  // Timed before the program is started, so the copy does not compete with it for the CPU.
  result.memcpy_ns = memcpy_frame_ns(size);

  const auto started = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return finish("cannot start the program");
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    // Without WAYLAND_DISPLAY and SDL_VIDEODRIVER, SDL uses X11 on the Xvfb display; the dummy
    // audio driver removes sound from the measurement.
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_VIDEODRIVER");
    if (path.render_driver) setenv("SDL_RENDER_DRIVER", path.render_driver, 1);
    else unsetenv("SDL_RENDER_DRIVER");
    if (path.framebuffer_accel) setenv("SDL_FRAMEBUFFER_ACCELERATION", path.framebuffer_accel, 1);
    else unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    const int out = open((work + "/program.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    // The child drops its inherited copy of the tool's X connection before exec.
    close(ConnectionNumber(dpy));
    execl(o.program.c_str(), o.program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  show.set(pid);

  // The boundaries to sample at, in seconds after the first picture, in order.
  struct Boundary {
    double at;
    int phase;
    bool end;
  };
  std::vector<Boundary> boundaries;
  for (int p = 0; p < kPhaseCount; ++p) {
    if (!o.phases[size_t(p)]) continue;
    const present::Window w = present::phase_window(p, o.windows);
    boundaries.push_back({w.from, p, false});
    boundaries.push_back({w.to, p, true});
  }

  // Its `updates()` total is read at a window's start and end, and the difference is the phase's
  // update count.
  present::UpdateCounter counter;
  std::optional<Clock::time_point> picture;
  // Damage counts toward the first picture only once some window has mapped, and this window later
  // gets the focus for Escape.
  Window shown = None;  // the window last mapped
  size_t next = 0;
  long updates_at_start = 0;
  Clock::time_point window_start;
  CpuSample cpu_start, server_start;
  // Caps the verbose damage lines at 12.
  int logged = 0;

  // Handles every queued event without blocking; each event is timed when it is read, so a time
  // can lag the server by up to one poll wait.
  auto drain = [&] {
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      const auto now = Clock::now();
      if (e.type == MapNotify) {
        shown = e.xmap.window;
        if (o.verbose)
          std::printf("  %8.1f ms  map 0x%lx\n", seconds_since(started, now) * 1e3, shown);
      } else if (e.type == damage_event + XDamageNotify) {
        const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
        const present::Rect r{d.area.x, d.area.y, d.area.width, d.area.height};
        const bool begins = counter.add(r);
        // Until the first picture is found, each damaged rectangle is read back from the screen
        // and checked for a non-black pixel.
        if (!picture && shown != None && shows_something(dpy, root, r)) picture = now;
        if (o.verbose && logged < 12 && (begins || !picture)) {
          ++logged;
          std::printf("  %8.1f ms  damage %dx%d+%d+%d%s%s\n", seconds_since(started, now) * 1e3,
                      r.w, r.h, r.x, r.y, begins ? " (update begins)" : "",
                      picture == now ? " (first picture)" : "");
        }
      }
    }
  };

  // Each pass drains events, stops on interruption or an early exit, and then either waits for the
  // first picture, with a 60 s limit, or handles at most one due boundary; `continue` lets
  // back-to-back boundaries follow right after another drain.
  while (next < boundaries.size()) {
    drain();
    if (interrupted) return finish("interrupted");
    if (auto status = show.poll())
      return finish("the program ended early: " + describe_status(*status));
    const auto now = Clock::now();
    if (!picture) {
      if (seconds_since(started, now) > 60) return finish("no picture within 60 s");
    } else {
      const Boundary& b = boundaries[next];
      // Seconds until the boundary: a boundary at 25 s, with the picture 24.98 s ago, is due in
      // 0.02 s.
      const double due = b.at - seconds_since(*picture, now);
      if (due <= 0) {
        PhaseResult& r = result.phases[size_t(b.phase)];
        if (!b.end) {
          window_start = now;
          updates_at_start = counter.updates();
          cpu_start = process_cpu(show.pid());
          server_start = process_cpu(xvfb.pid());
        } else {
          const CpuSample cpu = process_cpu(show.pid()), server = process_cpu(xvfb.pid());
          r.measured = true;
          // The actual length of the window, which can exceed the nominal one by the lateness of
          // the wake-up; rates are divided by this value.
          r.seconds = seconds_since(window_start, now);
          r.updates = counter.updates() - updates_at_start;
          r.cpu_ns = cpu.ns - cpu_start.ns;
          r.server_ns = server.ns - server_start.ns;
          r.thread_ended = thread_ended(cpu_start, cpu);
        }
        ++next;
        continue;
      }
    }
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    int wait_ms = 20;
    if (picture) {
      const double due = boundaries[next].at - seconds_since(*picture, Clock::now());
      // Waits for X events for at most 20 ms, and no longer than the time until the next boundary:
      // due 0.007 s gives 7 ms, and an overdue boundary gives 0.
      wait_ms = std::max(0, std::min(20, int(due * 1e3)));
    }
    poll(&p, 1, wait_ms);
  }
  result.first_picture_ms = seconds_since(started, *picture) * 1e3;
  // Read while the program is still alive, because its /proc entry goes away once it exits.
  result.peak_mb = peak_memory_mb(show.pid());

  // Without a window manager nobody gives the window the focus; the key goes where it is.
  if (shown != None) XSetInputFocus(dpy, shown, RevertToPointerRoot, CurrentTime);
  // Makes sure the focus change reaches the server before xdotool sends the key.
  XSync(dpy, False);
  if (!run_and_wait(display, {"xdotool", "key", "Escape"}))
    return finish("xdotool could not press Escape (is it installed?)");
  std::optional<int> status;
  // Up to 1000 waits of 10 ms, about 10 s, draining events meanwhile so the queue does not grow.
  for (int i = 0; i < 1000 && !(status = show.poll()); ++i) {
    drain();
    usleep(10000);
  }
  if (!status) return finish("the program did not end within 10 s of Escape");
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    return finish("the program ended with " + describe_status(*status) + " after Escape");
  result.ok = true;
  // Success also passes through `finish`, so cleanup is the same on every path.
  return finish("");
}

std::string size_name(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// "min/median" of a list, with the digits given.
std::string min_median(const std::vector<double>& v, int digits) {
  if (v.empty()) return "—";
  char text[64];
  const double low = *std::min_element(v.begin(), v.end()), mid = present::median(v);
  if (v.size() == 1) std::snprintf(text, sizeof text, "%.*f", digits, low);
  else std::snprintf(text, sizeof text, "%.*f/%.*f", digits, low, digits, mid);
  return text;
}

}  // namespace

// Repetitions form the outer loop, so the runs of one size and path are spread over the whole
// session rather than made back to back. A failed run is reported and skipped, and it makes the
// exit code 1.
int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  // A write to a closed pipe then returns an error instead of ending the tool.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, interrupt);
  signal(SIGTERM, interrupt);
  // results[size][path] over the repetitions
  std::map<std::pair<size_t, size_t>, std::vector<RunResult>> results;
  bool all_ok = true;
  for (int rep = 1; rep <= o.repetitions; ++rep) {
    for (size_t si = 0; si < o.sizes.size(); ++si) {
      for (size_t pi = 0; pi < o.paths.size(); ++pi) {
        const Size& size = o.sizes[si];
        const PathEnv& path = *o.paths[pi];
        // Printed with each run, so results taken on a busy machine can be spotted.
        const std::string load = load_average();
        std::printf("# %s %s, run %d (load average %s)\n", size_name(size).c_str(), path.name,
                    rep, load.c_str());
        std::fflush(stdout);
        RunResult r = run_once(o, size, path);
        if (interrupted) {
          std::fprintf(stderr, "present_bench: interrupted\n");
          return 1;
        }
        if (!r.ok) {
          std::fprintf(stderr, "present_bench: %s %s: %s\n", size_name(size).c_str(), path.name,
                       r.error.c_str());
          all_ok = false;
          continue;
        }
        std::printf("  memcpy of a frame %.3f ms; first picture %.0f ms; peak memory %.1f MB\n",
                    r.memcpy_ns / 1e6, r.first_picture_ms, r.peak_mb);
        for (int p = 0; p < kPhaseCount; ++p) {
          const PhaseResult& ph = r.phases[size_t(p)];
          if (!ph.measured) continue;
          // Zero when the window saw no updates, which avoids a division by zero.
          const double per = ph.updates ? ph.cpu_ns / double(ph.updates) : 0;
          const double server = ph.updates ? ph.server_ns / double(ph.updates) : 0;
          // CPU percent is ns / s / 1e7: 4e9 ns over 8 s is 5e8 ns/s, which is 50 % of a core.
          // Per-update ratio: 6.2 ms per update over a 2 ms memcpy is 3.1 × memcpy.
          std::printf(
              "  %-9s %5.1f s %5ld updates %5.1f/s  CPU %6.1f %% of a core, %6.2f ms/update = "
              "%5.1f x memcpy; X server %5.1f x memcpy%s\n",
              present::phase_name(p), ph.seconds, ph.updates, ph.updates / ph.seconds,
              ph.cpu_ns / ph.seconds / 1e7, per / 1e6, per / r.memcpy_ns, server / r.memcpy_ns,
              ph.thread_ended ? " (a thread ended in the window: its last CPU is missing)" : "");
        }
        std::fflush(stdout);
        results[{si, pi}].push_back(std::move(r));
      }
    }
  }

  std::printf("\n| size | path | phase | updates/s | CPU per update, × memcpy | process CPU, %% "
              "of a core | X server CPU per update, × memcpy | first picture, ms | peak memory, "
              "MB |\n|---|---|---|---|---|---|---|---|---|\n");
  for (size_t si = 0; si < o.sizes.size(); ++si) {
    for (size_t pi = 0; pi < o.paths.size(); ++pi) {
      const auto found = results.find({si, pi});
      if (found == results.end()) continue;
      const std::vector<RunResult>& runs = found->second;
      bool first = true;
      for (int p = 0; p < kPhaseCount; ++p) {
        if (!o.phases[size_t(p)]) continue;
        std::vector<double> rate, ratio, core, server, picture, peak;
        for (const RunResult& r : runs) {
          const PhaseResult& ph = r.phases[size_t(p)];
          // Runs with no updates in the phase are left out, because the per-update ratios would
          // divide by zero.
          if (!ph.measured || ph.updates == 0) continue;
          rate.push_back(ph.updates / ph.seconds);
          ratio.push_back(ph.cpu_ns / double(ph.updates) / r.memcpy_ns);
          core.push_back(ph.cpu_ns / ph.seconds / 1e7);
          server.push_back(ph.server_ns / double(ph.updates) / r.memcpy_ns);
          picture.push_back(r.first_picture_ms);
          peak.push_back(r.peak_mb);
        }
        // The size, the path, the first picture and the peak memory are printed only on the first
        // phase row of each size and path group; they come from the runs that measured that phase.
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                    first ? size_name(o.sizes[si]).c_str() : "",
                    first ? o.paths[pi]->name : "", present::phase_name(p),
                    min_median(rate, 1).c_str(), min_median(ratio, 1).c_str(),
                    min_median(core, 0).c_str(), min_median(server, 1).c_str(),
                    first ? min_median(picture, 0).c_str() : "",
                    first ? min_median(peak, 0).c_str() : "");
        first = false;
      }
    }
  }
  return all_ok ? 0 : 1;
}
