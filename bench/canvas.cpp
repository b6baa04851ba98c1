// What the canvas's image draws cost, against a memcpy of one frame measured in the same run.
// Each benchmark reports `x_memcpy`: its time per iteration over the memcpy's.
// Run by hand: build-<you>/bench_canvas (use a release build).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "platform/canvas.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds per memcpy of one w x h frame: BM_Memcpy's own result, which runs first; when it
// was filtered out, the best of several timed copies.
std::map<std::pair<int, int>, double>& memcpy_measured() {
  static std::map<std::pair<int, int>, double> measured;
  return measured;
}

double memcpy_seconds(int w, int h) {
  auto& measured = memcpy_measured();
  auto found = measured.find({w, h});
  if (found != measured.end()) return found->second;
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
  double best = 1e9;
  for (int i = 0; i < 30; ++i) {
    auto start = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  measured[{w, h}] = best;
  return best;
}

double per_iteration(const benchmark::State& state, Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count() /
         static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void report_ratio(benchmark::State& state, Clock::duration elapsed, int w, int h) {
  state.counters["x_memcpy"] = per_iteration(state, elapsed) / memcpy_seconds(w, h);
}

void BM_Memcpy(benchmark::State& state) {
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
  auto start = Clock::now();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  memcpy_measured()[{w, h}] = per_iteration(state, Clock::now() - start);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// An opaque full-screen picture with some detail, drawn about its centre on the screen's
// centre at the given scale (range 2, in hundredths).
void BM_FullScreenImage(benchmark::State& state) {
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  float scale = static_cast<float>(state.range(2)) / 100.0f;
  platform::Canvas canvas(w, h);
  platform::PixelBuffer picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture.set(x, y, platform::argb(255, x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
  canvas.set_auto_midhandle(true);
  platform::ImageRef image = canvas.make_image(picture);
  canvas.set_scale(scale, scale);
  auto start = Clock::now();
  for (auto _ : state) {
    canvas.draw_image(*image, w / 2, h / 2);
    benchmark::DoNotOptimize(canvas.pixels());
    benchmark::ClobberMemory();
  }
  report_ratio(state, Clock::now() - start, w, h);
}

// 300 tinted glows of 20 x 20 pixels (white, their light in their alpha) at fractional
// positions, added to the frame.
void BM_Glows(benchmark::State& state) {
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  platform::Canvas canvas(w, h);
  platform::PixelBuffer light(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      double d = std::hypot(x + 0.5 - 10, y + 0.5 - 10) / 10;
      uint32_t a = d >= 1 ? 0 : static_cast<uint32_t>(255 * (1 - d) * (1 - d));
      light.set(x, y, platform::argb(a, 255, 255, 255));
    }
  canvas.set_auto_midhandle(true);
  platform::ImageRef glow = canvas.make_image(light);
  struct Spark {
    double x, y;
    int r, g, b;
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> across(0, w), down(0, h);
  std::uniform_int_distribution<int> level(40, 255);
  std::vector<Spark> sparks(300);
  for (Spark& s : sparks) s = {across(rng), down(rng), level(rng), level(rng), level(rng)};
  canvas.set_blend(platform::Blend::additive);
  canvas.set_alpha(0.8f);
  auto start = Clock::now();
  for (auto _ : state) {
    for (const Spark& s : sparks) {
      canvas.set_color(s.r, s.g, s.b);
      canvas.draw_image(*glow, s.x, s.y);
    }
    benchmark::DoNotOptimize(canvas.pixels());
    benchmark::ClobberMemory();
  }
  report_ratio(state, Clock::now() - start, w, h);
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One draw of a given number of pixels through one fast path on 1 or more threads, with a
// pause of 200 us after each, as between the draws of a frame, so that the band threads sleep
// when it comes. Reports the draw's wall time (the benchmark's time), `cpu_us`: the CPU time
// of every thread per draw (the pauses' own CPU, measured alone beforehand, taken off), and
// `ns_per_pixel` on the calling thread. Paths (range 0): 0 an opaque picture copied,
// 1 the same magnified twice (scaled rows), 2 a white glow added (direct). Range 1: the draw's
// side in pixels (square, clipped to the frame); range 2: threads.
void BM_BandedDraw(benchmark::State& state) {
  constexpr int W = 1920, H = 1080;
  const int path = static_cast<int>(state.range(0)), side = static_cast<int>(state.range(1));
  platform::Canvas canvas(W, H);
  canvas.set_threads(static_cast<int>(state.range(2)));
  const int image_side = path == 1 ? (side + 1) / 2 + 2 : side;
  platform::PixelBuffer picture(image_side, image_side);
  for (int y = 0; y < image_side; ++y)
    for (int x = 0; x < image_side; ++x) {
      const int a = path == 2 ? (x * y) & 0xFF : 255;
      picture.set(x, y, path == 2 ? platform::argb(a, 255, 255, 255)
                                  : platform::argb(255, x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    }
  platform::ImageRef image = canvas.make_image(picture);
  if (path == 1) canvas.set_scale(2, 2);
  if (path == 2) canvas.set_blend(platform::Blend::additive);
  const double x = path == 1 ? -1.5 : 0, y = path == 1 ? -1.5 : 0;
  const auto pause = std::chrono::microseconds(200);
  auto rest = [&] {
    const auto until = Clock::now() + pause;
    while (Clock::now() < until) std::this_thread::sleep_for(until - Clock::now());
  };
  double rest_cpu = 0;
  {
    const double from = process_cpu_seconds();
    for (int i = 0; i < 200; ++i) rest();
    rest_cpu = (process_cpu_seconds() - from) / 200;
  }
  canvas.draw_image(*image, x, y);  // the threads start
  rest();
  const int64_t pixels = int64_t{std::min(side, W)} * std::min(side, H);
  double wall = 0;
  const double cpu_from = process_cpu_seconds();
  for (auto _ : state) {
    const auto start = Clock::now();
    canvas.draw_image(*image, x, y);
    benchmark::DoNotOptimize(canvas.pixels());
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(took);
    wall += took;
    rest();
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["cpu_us"] = ((process_cpu_seconds() - cpu_from) / n - rest_cpu) * 1e6;
  state.counters["ns_per_pixel"] = wall / n / static_cast<double>(pixels) * 1e9;
  state.counters["pixels"] = static_cast<double>(pixels);
}

void paths_sides_threads(benchmark::internal::Benchmark* b) {
  for (int path : {0, 1, 2})
    for (int side : {64, 91, 128, 181, 256, 362, 512, 724, 1024, 1448, 2048})
      for (int threads : {1, 2, 4}) {
        if (path == 2 && side > 512) continue;
        b->Args({path, side, threads});
      }
}

void sizes(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) b->Args({w, h});
}

void sizes_and_scales(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
    for (int scale : {100, 400, 230, 107}) b->Args({w, h, scale});
}

BENCHMARK(BM_Memcpy)->Apply(sizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenImage)
    ->Apply(sizes_and_scales)
    ->ArgNames({"w", "h", "scale%"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Glows)->Apply(sizes)->ArgNames({"w", "h"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandedDraw)
    ->Apply(paths_sides_threads)
    ->ArgNames({"path", "side", "threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
