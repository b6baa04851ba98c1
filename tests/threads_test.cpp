// Large draws are shared out between threads in bands of rows: the picture must not depend on
// how many threads draw it, for single draws through every path and for whole frames of the
// seeded show.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <thread>
#include <random>
#include <span>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include "platform/bands.h"
#include "platform/canvas.h"
#include "platform/compose.h"
#include "platform/headless/headless.h"
#include "show/context.h"
#include "show/show.h"

namespace {

using platform::argb;
using platform::Argb;
using platform::Blend;
using platform::Canvas;
using platform::ImageRef;
using platform::PixelBuffer;
using platform::headless::HeadlessPlatform;
using platform::headless::ProcessEnd;

std::vector<uint32_t> pixels_of(const Canvas& c) {
  return {c.pixels(), c.pixels() + static_cast<size_t>(c.width()) * c.height()};
}

// The first pixel where two pictures differ, for the failure message.
std::string first_difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                             int width) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel %d,%d: %08X against %08X",
                    static_cast<int>(i % width), static_cast<int>(i / width), a[i], b[i]);
      return text;
    }
  return a.size() == b.size() ? "none" : "sizes differ";
}

// Draws of every kind (opaque and keyed pictures scaled up and down with their edges on
// screen, white glows moved, scaled and turned, tinted and faded, both blend modes), each drawn
// on one thread and shared out on 2, 3 and 4 however small: the pictures are identical, and
// each path was taken.
TEST(Threads, DrawsComeOutTheSameOnAnyNumberOfThreads) {
  using platform::compose::Path;
  constexpr int W = 320, H = 200;
  std::mt19937 rng(77);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  std::map<Path, int> taken;
  std::map<int, std::unique_ptr<platform::BandPool>> pools;
  for (int threads : {2, 3, 4}) pools[threads] = std::make_unique<platform::BandPool>(threads);
  for (int round = 0; round < 60; ++round) {
    const int kind = round % 3;  // opaque picture, keyed picture, white glow
    const int w = kind == 2 ? pick(20, 120) : pick(100, 320),
              h = kind == 2 ? pick(20, 120) : pick(60, 200);
    PixelBuffer buffer(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = static_cast<uint32_t>(pick(0, 255));
        if (kind == 2)
          buffer.set(x, y, argb(v, 255, 255, 255));
        else if (kind == 1 && v < 60)
          buffer.set(x, y, 0);
        else
          buffer.set(x, y, argb(255, v, (x * 7) & 0xFF, (y * 5) & 0xFF));
      }
    const bool white_tint = kind != 2 || pick(0, 1) == 0;
    const int r = white_tint ? 255 : pick(0, 255), g = white_tint ? 255 : pick(0, 255),
              b = white_tint ? 255 : pick(0, 255);
    const float alpha = pick(0, 1) ? 1.0f : static_cast<float>(real(0.05, 1));
    const Blend mode = kind == 2 && pick(0, 1) ? Blend::additive : Blend::alpha;
    const float sx = static_cast<float>(pick(0, 3) == 0 ? 1.0 : real(0.5, 4));
    const float sy = pick(0, 1) ? sx : static_cast<float>(real(0.5, 4));
    const float rotation = kind == 2 && pick(0, 1) ? static_cast<float>(real(-180, 180)) : 0.0f;
    const double x = real(0, W), y = real(0, H);

    std::vector<uint32_t> reference;
    for (int threads : {1, 2, 3, 4}) {
      Canvas canvas(W, H);
      std::mt19937 paint(static_cast<uint32_t>(round));
      for (uint32_t& p : std::span(canvas.pixels(), W * H)) p = 0xFF000000u | (paint() & 0xFFFFFF);
      canvas.set_auto_midhandle(true);
      ImageRef image = canvas.make_image(buffer);
      canvas.set_color(r, g, b);
      canvas.set_alpha(alpha);
      canvas.set_blend(mode);
      canvas.set_scale(sx, sy);
      canvas.set_rotation(rotation);
      platform::compose::Target target{canvas.pixels(), W, H, nullptr, 0};
      if (threads > 1) target.bands = pools.at(threads).get();
      const Path path = platform::compose::draw_image(target, canvas.state(), *image, x, y);
      if (threads == 1) {
        ++taken[path];
        reference = pixels_of(canvas);
      } else {
        ASSERT_EQ(pixels_of(canvas), reference)
            << "round " << round << " on " << threads
            << " threads: " << first_difference(pixels_of(canvas), reference, W);
      }
    }
  }
  EXPECT_GT(taken[Path::plain_source], 5);
  EXPECT_GT(taken[Path::scaled], 10);
  EXPECT_GT(taken[Path::direct], 10);
}

// The seeded show, a short step, on one thread and on four: the back buffer at presents spread
// over every phase (the close-up, the pull-back early and late, when the landscape's edge
// shows, the snowfall, the fireworks and the finale) is identical. At this size the scaled
// landscapes are shared out between the threads.
TEST(Threads, WholeSeededFramesAreIdenticalOnOneThreadAndOnFour) {
  constexpr int W = 1280, H = 720;
  const std::vector<int> checked = {2, 40, 120, 420, 570, 700, 1000, 1600, 2200, 2850, 3000};
  auto run = [&](int threads) {
    HeadlessPlatform hp(W, H);
    hp.step = 37;
    std::map<int, std::vector<uint32_t>> frames;
    hp.on_present = [&](HeadlessPlatform& p, int n) {
      if (n == 1) p.canvas().set_threads(threads);
      for (int c : checked)
        if (c == n) frames[n] = pixels_of(p.canvas());
      if (n == checked.back()) p.press(platform::key_escape);
    };
    try {
      RunShow(hp);
    } catch (const ProcessEnd& end) {
      EXPECT_EQ(end.code, 0);
    }
    // The last frames checked were the finale's.
    bool bells = false;
    for (const auto& call : hp.sound_calls())
      bells = bells || call.path == "sounds/churchbells.ogg";
    EXPECT_TRUE(bells);
    return frames;
  };
  const auto one = run(1);
  const auto four = run(4);
  ASSERT_EQ(one.size(), checked.size());
  ASSERT_EQ(four.size(), checked.size());
  for (int c : checked)
    EXPECT_TRUE(one.at(c) == four.at(c))
        << "present " << c << ": " << first_difference(four.at(c), one.at(c), W);
}

// Runs that follow each other at once, while the threads that a run woke may still be on
// their way, a few doing work and most none: each band of each run is called once, before
// run() returns, whichever thread takes it.
TEST(Threads, EveryBandOfManyQuickRunsIsCalledOnceBeforeTheRunReturns) {
  platform::BandPool pool(4);
  ASSERT_EQ(pool.threads(), 4);
  std::vector<std::atomic<int>> calls(4);
  for (int run = 0; run < 20000; ++run) {
    auto job = [&](int band) {
      if (run % 100 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      calls[static_cast<size_t>(band)].fetch_add(1, std::memory_order_relaxed);
    };
    pool.run(job);
    for (int band = 0; band < 4; ++band)
      ASSERT_EQ(calls[static_cast<size_t>(band)].exchange(0), 1)
          << "band " << band << " of run " << run;
  }
}

// A band that throws (out of memory in a draw) must not end the process from a pool thread,
// nor let the caller unwind while other bands still work on the job: every band runs, run()
// then throws the exception, and the pool serves the next run as before.
TEST(Threads, ABandThatThrowsReachesTheCallerOnceEveryBandIsDone) {
  platform::BandPool pool(4);
  ASSERT_EQ(pool.threads(), 4);
  for (int thrower : {0, 1, 3}) {
    std::vector<std::atomic<int>> ran(4);
    auto job = [&](int band) {
      if (band == thrower) throw std::bad_alloc();
      std::this_thread::sleep_for(std::chrono::milliseconds(band == 0 ? 0 : 20));
      ran[static_cast<size_t>(band)].fetch_add(1);
    };
    EXPECT_THROW(pool.run(job), std::bad_alloc) << "band " << thrower;
    for (int band = 0; band < 4; ++band)
      EXPECT_EQ(ran[static_cast<size_t>(band)].load(), band == thrower ? 0 : 1)
          << "band " << band << " when band " << thrower << " throws";
    std::vector<std::atomic<int>> again(4);
    auto fine = [&](int band) { again[static_cast<size_t>(band)].fetch_add(1); };
    pool.run(fine);
    for (auto& count : again) EXPECT_EQ(count.load(), 1);
  }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// Address space now, in bytes, from the kernel's account of the process.
size_t address_space() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// Under an address-space limit with room for a few thread stacks, a pool asked for 64 threads
// starts those it can, and the bands are shared among them (the caller's included).
TEST(Threads, APoolWhoseThreadsCannotAllStartSharesTheBandsAmongThoseThatDid) {
  EXPECT_EXIT(
      {
        const size_t now = address_space();
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = now + (40u << 20);
        if (now == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
        platform::BandPool pool(64);
        std::vector<std::atomic<int>> ran(64);
        auto job = [&](int band) { ran[static_cast<size_t>(band)].fetch_add(1); };
        pool.run(job);
        bool shared = pool.threads() >= 1 && pool.threads() < 64;
        for (int band = 0; band < 64; ++band)
          shared = shared && ran[static_cast<size_t>(band)].load() == (band < pool.threads());
        std::_Exit(shared ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
