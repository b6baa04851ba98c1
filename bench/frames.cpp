// What every frame of the real show costs, phase by phase, at 1920 x 1080 and 3840 x 2160.
//
// Runs RunShow on the headless platform with a fixed seed, the clock stepping 16 and 17 ms in
// turn, through the close-up, the pull-back, the snowfall and the fireworks into the finale,
// and ends it with Escape once the finale has run for --finale-seconds. A frame's drawing is
// the time from the end of one frame-timer wait to the next present (present excluded). Each
// run is a child process of its own, so that its peak resident memory is its own.
//
// A frame's CPU is the process's CPU time (every thread's: the band threads' too) from the end
// of its frame-timer wait to the end of the next, so that work a thread does after the present
// counts as well. The kernel brings a running thread's account up to date only when it stops
// running or at its clock tick, so a single frame's figure is lumpy; over a phase it is exact,
// and the figure given is the phase's mean (its CPU over its frames).
//
// Prints Google Benchmark's JSON on stdout (one entry per size, thread count and phase, real
// time = the median frame, plus aggregates over the repetitions) and a table on stderr.
// Every time is also given as a ratio to a memcpy of one frame of that size timed in the same
// child (`x_memcpy`). The repeatable worst frame is the worst of each frame's best time over
// the repetitions: a frame slowed once by other work on the machine does not count.
//
//   bench_frames [--size=WxH]... [--threads=N]... [--repetitions=N] [--finale-seconds=S]
//                [--seed=N] [--step=16/17|17] [--no-mixer] [--frames-out=FILE]
// --frames-out appends every frame (size, threads, phase, clock, ms, CPU ms of all threads,
// live fire balls) to FILE.
// Defaults: both sizes, threads 1, 2 and 4, 3 repetitions, 30 s of finale, seed 12345.
// Use a Release build.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/mixer.h"
#include "show/context.h"
#include "show/show.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double ms_since(SteadyClock::time_point from, SteadyClock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

enum Phase { close_up, pull_back, snowfall, fireworks, finale, phase_count };
constexpr const char* phase_names[phase_count] = {"close-up", "pull-back", "snowfall", "fireworks",
                                                  "finale"};

struct Options {
  std::vector<std::array<int, 2>> sizes;
  std::vector<int> threads;
  int repetitions = 3;
  int finale_ms = 30000;
  uint32_t seed = 12345;
  bool alternate_step = true;
  bool mixer = true;
  std::string frames_out;  // when set, every frame of every run as a line of text
};

// What one child reports.
struct Run {
  int width = 0, height = 0, threads = 0;
  double building_ms = 0;
  double memcpy_ms = 0;
  double peak_rss_mb = 0;
  std::array<std::vector<double>, phase_count> frame_ms;   // wall time per frame
  std::array<std::vector<double>, phase_count> frame_cpu;  // all threads' CPU time per frame
  std::array<size_t, phase_count> most_fire_balls{};
  bool ok = false;
};

// The median of many copies of one frame between two warm buffers.
double memcpy_frame_ms(int w, int h) {
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
  std::vector<double> times;
  for (int i = 0; i < 101; ++i) {
    auto start = SteadyClock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    times.push_back(ms_since(start, SteadyClock::now()));
  }
  std::nth_element(times.begin(), times.begin() + 50, times.end());
  return times[50];
}

// The show's phase at a present, from the sounds it has started: the footsteps begin the
// pull-back, the music the snowfall (which lasts 20000 ms), the bells the finale.
struct PhaseTracker {
  size_t seen = 0;
  bool footsteps = false, bells = false;
  std::optional<int32_t> music_at;

  Phase at_present(const platform::headless::HeadlessPlatform& hp) {
    const auto& calls = hp.sound_calls();
    for (; seen < calls.size(); ++seen) {
      const auto& c = calls[seen];
      if (c.kind != platform::headless::SoundCall::Kind::play) continue;
      if (c.path == "sounds/snow-footsteps.ogg") footsteps = true;
      if (c.path == "sounds/snowmusic.ogg") music_at = c.at;
      if (c.path == "sounds/churchbells.ogg") bells = true;
    }
    if (bells) return finale;
    if (music_at) return num_elapsed(hp.now, *music_at) > 20000 ? fireworks : snowfall;
    return footsteps ? pull_back : close_up;
  }
  static int32_t num_elapsed(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
  }
};

Run run_show(int w, int h, int threads, const Options& opt) {
  Run run;
  run.width = w;
  run.height = h;
  run.threads = threads;
  platform::headless::HeadlessPlatform hp(w, h);
  auto& random = hp.scripted_random();
  random.honour_seed = true;
  random.seed(opt.seed);
  random.honour_seed = false;  // the show's own seed from the clock is recorded, not used
  ShowContext ctx(hp);
  PhaseTracker tracker;
  Phase phase = close_up;
  SteadyClock::time_point start = SteadyClock::now(), wait_end;
  double wait_end_cpu = 0;
  bool timing = false;  // a frame presented whose CPU is counted up to the end of the next wait
  std::optional<int32_t> finale_start;
  int frame = 0;
  std::FILE* log = opt.frames_out.empty() ? nullptr : std::fopen(opt.frames_out.c_str(), "a");

  hp.on_present = [&](platform::headless::HeadlessPlatform& p, int n) {
    const auto now = SteadyClock::now();
    if (n == 1) {  // the start-up's present: the display is open
      p.canvas().set_threads(threads);
      return;
    }
    phase = tracker.at_present(p);
    if (n == 2) {
      run.building_ms = ms_since(start, now);
    } else {
      run.frame_ms[phase].push_back(ms_since(wait_end, now));
      timing = true;
    }
    run.most_fire_balls[phase] = std::max(run.most_fire_balls[phase], ctx.FireBallList.size());
    if (phase == finale && !finale_start) finale_start = p.now;
  };
  hp.on_wait = [&](platform::headless::HeadlessPlatform& p) {
    if (timing) {
      run.frame_cpu[phase].push_back(process_cpu_ms() - wait_end_cpu);
      if (log)
        std::fprintf(log, "%dx%d %d %s %d %.4f %.4f %zu\n", w, h, threads, phase_names[phase],
                     p.now, run.frame_ms[phase].back(), run.frame_cpu[phase].back(),
                     ctx.FireBallList.size());
      timing = false;
    }
    ++frame;
    if (opt.alternate_step) p.step = frame % 2 ? 17 : 16;
    if (finale_start && PhaseTracker::num_elapsed(p.now, *finale_start) >= opt.finale_ms)
      p.press(platform::key_escape);
    // The scripted random source logs every draw for tests; emptied here, before the frame's
    // clock starts, its growth (a fresh megabyte now and then) is not timed as drawing.
    p.scripted_random().clear_log();
    wait_end_cpu = process_cpu_ms();
    wait_end = SteadyClock::now();
  };
  hp.step = 17;
  try {
    RunShow(ctx);
  } catch (const platform::headless::ProcessEnd& end) {
    run.ok = end.code == 0 && finale_start.has_value();
  }
  if (log) std::fclose(log);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  run.peak_rss_mb = usage.ru_maxrss / 1024.0;
  run.memcpy_ms = memcpy_frame_ms(w, h);
  return run;
}

// --- a child's report through a pipe: doubles, each vector preceded by its length ---

void put(std::vector<double>& out, const std::vector<double>& v) {
  out.push_back(static_cast<double>(v.size()));
  out.insert(out.end(), v.begin(), v.end());
}

std::vector<double> serialise(const Run& r) {
  std::vector<double> out = {r.ok ? 1.0 : 0.0, r.building_ms, r.memcpy_ms, r.peak_rss_mb};
  for (int p = 0; p < phase_count; ++p) {
    put(out, r.frame_ms[p]);
    put(out, r.frame_cpu[p]);
    out.push_back(static_cast<double>(r.most_fire_balls[p]));
  }
  return out;
}

bool deserialise(const std::vector<double>& in, Run& r) {
  size_t i = 0;
  auto next = [&]() { return i < in.size() ? in[i++] : 0.0; };
  auto vec = [&](std::vector<double>& v) {
    size_t n = static_cast<size_t>(next());
    if (i + n > in.size()) return false;
    v.assign(in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i + n));
    i += n;
    return true;
  };
  r.ok = next() == 1.0;
  r.building_ms = next();
  r.memcpy_ms = next();
  r.peak_rss_mb = next();
  for (int p = 0; p < phase_count; ++p) {
    if (!vec(r.frame_ms[p]) || !vec(r.frame_cpu[p])) return false;
    r.most_fire_balls[p] = static_cast<size_t>(next());
  }
  return r.ok;
}

bool write_all(int fd, const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = write(fd, p, bytes);
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

// Runs the show in a child process and collects its report.
bool run_in_child(int w, int h, int threads, const Options& opt, Run& run) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    const std::vector<double> out = serialise(run_show(w, h, threads, opt));
    const uint64_t n = out.size();
    bool sent =
        write_all(fds[1], &n, sizeof n) && write_all(fds[1], out.data(), n * sizeof(double));
    close(fds[1]);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  std::vector<double> in;
  uint64_t n = 0;
  auto read_all = [&](void* data, size_t bytes) {
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
      ssize_t got = read(fds[0], p, bytes);
      if (got <= 0) return false;
      p += got;
      bytes -= static_cast<size_t>(got);
    }
    return true;
  };
  bool ok = read_all(&n, sizeof n) && n < (1u << 28);
  if (ok) {
    in.resize(n);
    ok = read_all(in.data(), n * sizeof(double));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.width = w;
  run.height = h;
  run.threads = threads;
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 && deserialise(in, run);
}

// --- statistics ---

double quantile_rank(std::vector<double> v, double q) {  // nearest rank
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}
double median(const std::vector<double>& v) {
  if (v.empty()) return 0;
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  size_t n = s.size();
  return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}
double worst(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// One phase of one run, or the building/memory entry.
struct Entry {
  std::string name;
  int repetition = 0;
  long iterations = 0;
  double real_ms = 0, cpu_ms = 0;
  std::vector<std::pair<std::string, double>> counters;
};

std::vector<Entry> entries_of(const Run& r, int repetition) {
  std::vector<Entry> out;
  const std::string base = "frames/" + std::to_string(r.width) + "x" + std::to_string(r.height) +
                           "/threads:" + std::to_string(r.threads) + "/";
  const double frame_mb = r.width * 4.0 * r.height / (1024.0 * 1024.0);
  Entry build{base + "building", repetition, 1, r.building_ms, r.building_ms, {}};
  build.counters = {{"building_ms", r.building_ms},
                    {"x_memcpy", r.building_ms / r.memcpy_ms},
                    {"memcpy_ms", r.memcpy_ms},
                    {"peak_rss_mb", r.peak_rss_mb},
                    {"peak_rss_frames", r.peak_rss_mb / frame_mb},
                    {"peak_budget_mb", 3 * frame_mb + 40}};
  out.push_back(build);
  for (int p = 0; p < phase_count; ++p) {
    const auto& f = r.frame_ms[p];
    const double cpu = mean(r.frame_cpu[p]);
    Entry e{base + phase_names[p], repetition, static_cast<long>(f.size()), median(f), cpu, {}};
    const double med = median(f), p99 = quantile_rank(f, 0.99), top = worst(f);
    e.counters = {{"median_ms", med},
                  {"p99_ms", p99},
                  {"worst_ms", top},
                  {"median_x_memcpy", med / r.memcpy_ms},
                  {"p99_x_memcpy", p99 / r.memcpy_ms},
                  {"worst_x_memcpy", top / r.memcpy_ms},
                  {"cpu_all_threads_mean_ms", cpu},
                  {"cpu_all_threads_x_memcpy", cpu / r.memcpy_ms},
                  {"memcpy_ms", r.memcpy_ms},
                  {"most_fire_balls", static_cast<double>(r.most_fire_balls[p])}};
    out.push_back(e);
  }
  return out;
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void print_entry(std::FILE* f, const Entry& e, int repetitions, const char* aggregate, bool last) {
  const std::string run_name = e.name;
  const std::string name = aggregate ? run_name + "_" + aggregate : run_name;
  std::fprintf(f, "    {\n      \"name\": %s,\n      \"run_name\": %s,\n",
               json_string(name).c_str(), json_string(run_name).c_str());
  std::fprintf(f, "      \"run_type\": \"%s\",\n      \"repetitions\": %d,\n",
               aggregate ? "aggregate" : "iteration", repetitions);
  if (aggregate)
    std::fprintf(f, "      \"aggregate_name\": \"%s\",\n", aggregate);
  else
    std::fprintf(f, "      \"repetition_index\": %d,\n", e.repetition);
  std::fprintf(f, "      \"threads\": 1,\n      \"iterations\": %ld,\n", e.iterations);
  std::fprintf(f, "      \"real_time\": %.6f,\n      \"cpu_time\": %.6f,\n", e.real_ms, e.cpu_ms);
  std::fprintf(f, "      \"time_unit\": \"ms\"");
  for (const auto& [key, value] : e.counters)
    std::fprintf(f, ",\n      \"%s\": %.6g", key.c_str(), value);
  std::fprintf(f, "\n    }%s\n", last ? "" : ",");
}

// Median, min and max over the repetitions of each value of an entry.
std::vector<std::pair<const char*, Entry>> aggregates(const std::vector<Entry>& reps) {
  std::vector<std::pair<const char*, Entry>> out;
  for (const char* which : {"median", "min", "max"}) {
    Entry a = reps.front();
    auto pick = [&](auto get) {
      std::vector<double> v;
      for (const Entry& e : reps) v.push_back(get(e));
      if (std::strcmp(which, "median") == 0) return median(v);
      return std::strcmp(which, "min") == 0 ? *std::min_element(v.begin(), v.end())
                                            : *std::max_element(v.begin(), v.end());
    };
    a.real_ms = pick([](const Entry& e) { return e.real_ms; });
    a.cpu_ms = pick([](const Entry& e) { return e.cpu_ms; });
    for (size_t k = 0; k < a.counters.size(); ++k)
      a.counters[k].second = pick([&](const Entry& e) { return e.counters[k].second; });
    out.emplace_back(which, a);
  }
  return out;
}

// --- the mixer ---

struct MixerFigures {
  double share_median = 0, share_min = 0, share_max = 0;  // percent of one core
};

// 30 channels of 2-second looping sounds (half mono, half stereo, at 44100 Hz, so every
// channel is resampled to the 48000 Hz output), at random rates, pans and depths, mixed in
// blocks of 1024 frames as an audio callback asks; the time for one second of output.
MixerFigures measure_mixer() {
  constexpr int channels = 30, output_rate = 48000, block = 1024;
  platform::Mixer mixer(output_rate);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<platform::Sound> sounds;
  for (int c = 0; c < channels; ++c) {
    auto s = std::make_shared<platform::SoundData>();
    s->rate = 44100;
    s->channels = c % 2 ? 2 : 1;
    s->loop = true;
    s->samples.resize(static_cast<size_t>(2 * 44100 * s->channels));
    for (float& v : s->samples) v = 0.5f * unit(rng);
    sounds.push_back(s);
    auto id = mixer.cue(s);
    mixer.set_rate(id, 0.6f + 0.8f * (unit(rng) + 1) / 2);
    mixer.set_pan(id, unit(rng));
    mixer.set_depth(id, 0.5f * unit(rng));
    mixer.resume(id);
  }
  std::vector<float> out(2 * block);
  std::vector<double> shares;
  for (int second = 0; second < 11; ++second) {
    auto start = SteadyClock::now();
    for (int done = 0; done < output_rate; done += block)
      mixer.mix(out.data(), std::min(block, output_rate - done));
    benchmark::DoNotOptimize(out.data());
    shares.push_back(ms_since(start, SteadyClock::now()) / 1000.0 * 100.0);
  }
  shares.erase(shares.begin());  // the first second warms the caches
  return {median(shares), *std::min_element(shares.begin(), shares.end()),
          *std::max_element(shares.begin(), shares.end())};
}

std::string read_first_line_with(const char* file, const char* key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) {
      auto colon = line.find(':');
      std::string v = colon == std::string::npos ? line : line.substr(colon + 1);
      v.erase(0, v.find_first_not_of(" \t"));
      return v;
    }
  return "";
}

Options parse(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* key) -> const char* {
      size_t n = std::strlen(key);
      return a.compare(0, n, key) == 0 ? argv[i] + n : nullptr;
    };
    if (const char* v = value("--size=")) {
      int w = 0, h = 0;
      if (std::sscanf(v, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) opt.sizes.push_back({w, h});
    } else if (const char* t = value("--threads=")) {
      opt.threads.push_back(std::max(1, std::atoi(t)));
    } else if (const char* r = value("--repetitions=")) {
      opt.repetitions = std::max(1, std::atoi(r));
    } else if (const char* s = value("--finale-seconds=")) {
      opt.finale_ms = std::max(0, std::atoi(s)) * 1000;
    } else if (const char* sd = value("--seed=")) {
      opt.seed = static_cast<uint32_t>(std::strtoul(sd, nullptr, 10));
    } else if (const char* st = value("--step=")) {
      opt.alternate_step = std::string(st) != "17";
    } else if (const char* fo = value("--frames-out=")) {
      opt.frames_out = fo;
    } else if (a == "--no-mixer") {
      opt.mixer = false;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      std::exit(2);
    }
  }
  if (opt.sizes.empty()) opt.sizes = {{1920, 1080}, {3840, 2160}};
  if (opt.threads.empty()) opt.threads = {1, 2, 4};
  return opt;
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parse(argc, argv);
  std::vector<std::vector<Entry>> groups;  // one per entry name, its repetitions in order
  std::vector<Run> medians_for_table;

  for (auto [w, h] : opt.sizes)
    for (int threads : opt.threads) {
      std::vector<std::vector<Entry>> reps;
      std::vector<Run> runs;
      for (int rep = 0; rep < opt.repetitions; ++rep) {
        Run& run = runs.emplace_back();
        if (!run_in_child(w, h, threads, opt, run)) {
          std::fprintf(stderr, "the show at %dx%d on %d thread(s) did not run to its finale\n", w,
                       h, threads);
          return 1;
        }
        reps.push_back(entries_of(run, rep));
        std::fprintf(stderr, "%dx%d threads %d repetition %d: building %.1f ms, memcpy %.3f ms\n",
                     w, h, threads, rep, run.building_ms, run.memcpy_ms);
      }
      // The show is the same in every repetition, frame for frame: each frame's best time over
      // the repetitions leaves out what other work on the machine added to one of them. The
      // worst of those is the worst frame that repeats.
      std::vector<double> copies;
      for (const Run& r : runs) copies.push_back(r.memcpy_ms);
      for (int p = 0; p < phase_count; ++p) {
        std::vector<double> best = runs.front().frame_ms[p];
        bool aligned = true;
        for (const Run& r : runs) {
          aligned = aligned && r.frame_ms[p].size() == best.size();
          for (size_t i = 0; aligned && i < best.size(); ++i)
            best[i] = std::min(best[i], r.frame_ms[p][i]);
        }
        if (!aligned) continue;
        for (auto& r : reps) {
          r[1 + p].counters.push_back({"repeatable_worst_ms", worst(best)});
          r[1 + p].counters.push_back({"repeatable_worst_x_memcpy", worst(best) / median(copies)});
        }
      }
      for (size_t k = 0; k < reps.front().size(); ++k) {
        std::vector<Entry> group;
        for (auto& r : reps) group.push_back(r[k]);
        groups.push_back(group);
      }
    }

  MixerFigures mixer;
  if (opt.mixer) mixer = measure_mixer();

  std::FILE* out = stdout;
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  std::fprintf(out, "{\n  \"context\": {\n");
  std::fprintf(out, "    \"host_name\": %s,\n", json_string(host).c_str());
  std::fprintf(out, "    \"executable\": %s,\n", json_string(argv[0]).c_str());
  std::fprintf(out, "    \"cpu_model\": %s,\n",
               json_string(read_first_line_with("/proc/cpuinfo", "model name")).c_str());
  std::fprintf(out, "    \"num_cpus\": %u,\n", std::thread::hardware_concurrency());
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::fprintf(out, "    \"load_avg\": [%.2f, %.2f, %.2f],\n", load[0], load[1], load[2]);
  std::fprintf(out, "    \"seed\": %u,\n    \"clock_step\": \"%s\",\n    \"finale_ms\": %d,\n",
               opt.seed, opt.alternate_step ? "16/17" : "17", opt.finale_ms);
#ifdef NDEBUG
  const char* build_type = "release";
#else
  const char* build_type = "debug";
#endif
  std::fprintf(out, "    \"library_build_type\": \"%s\",\n", build_type);
  std::fprintf(out,
               "    \"cpu_time\": \"a phase's CPU time of every thread of the process, per frame "
               "(mean), from the end of one frame-timer wait to the end of the next\"\n"
               "  },\n  \"benchmarks\": [\n");
  std::vector<std::pair<const Entry*, const char*>> all;
  std::vector<std::vector<std::pair<const char*, Entry>>> aggs;
  for (const auto& g : groups) aggs.push_back(aggregates(g));
  for (size_t k = 0; k < groups.size(); ++k) {
    for (const Entry& e : groups[k]) all.push_back({&e, nullptr});
    if (opt.repetitions > 1)
      for (const auto& [which, e] : aggs[k]) all.push_back({&e, which});
  }
  Entry mix{"mixer/30_channels/one_second", 0, 1, mixer.share_median * 10,
            mixer.share_median * 10,        {}};
  mix.counters = {{"core_percent", mixer.share_median},
                  {"core_percent_min", mixer.share_min},
                  {"core_percent_max", mixer.share_max}};
  for (size_t k = 0; k < all.size(); ++k)
    print_entry(out, *all[k].first, opt.repetitions, all[k].second,
                k + 1 == all.size() && !opt.mixer);
  if (opt.mixer) print_entry(out, mix, 1, nullptr, true);
  std::fprintf(out, "  ]\n}\n");

  // The table: medians over the repetitions, with the spread (min-max) of the ratios.
  std::fprintf(stderr, "\n%-34s %7s %9s %9s %9s %9s   %s\n", "", "frames", "median", "p99", "worst",
               "CPU", "x memcpy: median / p99 / worst (min-max over repetitions) / repeatable "
               "worst / CPU (min-max)");
  std::fprintf(stderr,
               "(CPU: every thread's CPU time per frame, the mean over the phase, drawing and "
               "present)\n");
  for (size_t k = 0; k < groups.size(); ++k) {
    const Entry& med = aggs[k][0].second;
    const Entry& lo = aggs[k][1].second;
    const Entry& hi = aggs[k][2].second;
    auto c = [](const Entry& e, const char* key) {
      for (const auto& [name, value] : e.counters)
        if (name == key) return value;
      return 0.0;
    };
    if (med.name.ends_with("/building")) {
      std::fprintf(stderr,
                   "%-34s %7s %8.1fms %9s %9s   %.0fx (%.0f-%.0f); peak %.1f MB (%.1f-%.1f), "
                   "budget %.1f MB; memcpy %.3f ms\n",
                   med.name.c_str(), "", c(med, "building_ms"), "", "", c(med, "x_memcpy"),
                   c(lo, "x_memcpy"), c(hi, "x_memcpy"), c(med, "peak_rss_mb"),
                   c(lo, "peak_rss_mb"), c(hi, "peak_rss_mb"), c(med, "peak_budget_mb"),
                   c(med, "memcpy_ms"));
      continue;
    }
    std::fprintf(stderr,
                 "%-34s %7ld %7.2fms %7.2fms %7.2fms %7.2fms   %.1f (%.1f-%.1f) / %.1f (%.1f-%.1f) "
                 "/ %.1f (%.1f-%.1f) / %.1f / %.1f (%.1f-%.1f)\n",
                 med.name.c_str(), med.iterations, c(med, "median_ms"), c(med, "p99_ms"),
                 c(med, "worst_ms"), c(med, "cpu_all_threads_mean_ms"), c(med, "median_x_memcpy"),
                 c(lo, "median_x_memcpy"), c(hi, "median_x_memcpy"), c(med, "p99_x_memcpy"),
                 c(lo, "p99_x_memcpy"), c(hi, "p99_x_memcpy"), c(med, "worst_x_memcpy"),
                 c(lo, "worst_x_memcpy"), c(hi, "worst_x_memcpy"),
                 c(med, "repeatable_worst_x_memcpy"), c(med, "cpu_all_threads_x_memcpy"),
                 c(lo, "cpu_all_threads_x_memcpy"), c(hi, "cpu_all_threads_x_memcpy"));
  }
  if (opt.mixer)
    std::fprintf(stderr, "mixer, 30 channels: %.3f %% of one core (%.3f-%.3f)\n",
                 mixer.share_median, mixer.share_min, mixer.share_max);
  return 0;
}
