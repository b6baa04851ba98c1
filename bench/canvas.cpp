// What the canvas's image draws cost, against a memcpy of one frame measured in the same run.
// Each benchmark reports `x_memcpy`: its time per iteration over the memcpy's.
// Run by hand: build-<you>/bench_canvas (use a release build).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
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

}  // namespace

BENCHMARK_MAIN();
