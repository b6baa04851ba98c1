// The finale left running for a long time on the headless platform, across a wrap of the
// 32-bit millisecond clock: the live lists stay bounded, memory stays flat, and every
// duration (launch gaps, rocket flights, fire-ball lives) holds on both sides of the wrap.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/numbers.h"
#include "show/context.h"
#include "show/show.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__GLIBC__)
// Where the C library does not tell how much of its heap is in use, the test counts the bytes
// held through operator new: the show's own objects.
static std::atomic<size_t> new_bytes{0};

void* operator new(std::size_t size) {
  auto* block = static_cast<std::max_align_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  new_bytes += size;
  return block + 1;
}

void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  auto* block = static_cast<std::max_align_t*>(p) - 1;
  new_bytes -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#endif

namespace {

using platform::headless::HeadlessPlatform;
using platform::headless::ProcessEnd;
using platform::headless::SoundCall;

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
size_t allocated_bytes() { return __sanitizer_get_current_allocated_bytes(); }
// Three hours: the sanitizer build is some fifteen times slower a frame (a day would take minutes).
constexpr int64_t finale_ms = 3LL * 3600 * 1000;
#else
size_t allocated_bytes() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return new_bytes;
#endif
}
constexpr int64_t finale_ms = 24LL * 3600 * 1000;
#endif

constexpr int64_t hour_ms = 3600LL * 1000;

// A coarse step, which keeps a day to some 166 000 frames; the finale launches on every one
// of them, since one step is past its 250 ms.
constexpr int32_t step = 520;
constexpr int32_t launch_gap = (250 / step + 1) * step;

// The bound on the live lists. Launches come at least launch_gap apart. What one launch puts
// in the lists lives, counted from the launch, at most:
//   - a ground flash 120 ms, an arcing ball 600 ms, a crackle 100 + 30 * 60 = 1900 ms,
//     a fountain 8 * 300 + 2000 = 4400 ms (nine balls);
//   - a rocket up to its flight time, at most 2000 ms; it bursts on the first frame at or past
//     it (less than one step later), and its balls live at most 100 ms of start offset plus
//     160 * 20 - 400 = 2800 ms (the great burst, whose m is at most 160 since rocket_way_y is
//     at most 0.7 H); the chain's 19 * 60 + 1200 = 2340 ms and the glow's 2500 ms are shorter.
// So a frame holds balls of the launches of the last 2000 + step + 2900 ms only, at most 161
// balls each (a great burst's m + 1; a crackle has 31, a chain 20, a fountain 9), and rockets
// of the launches of the last 2000 ms only, one each.
constexpr int32_t ball_horizon = 2000 + step + 100 + 2800;
constexpr size_t max_balls = (ball_horizon / launch_gap + 1) * 161;  // 11 launches, 1771
constexpr size_t max_rockets = 2000 / launch_gap + 1;                 // 4
// The earliest start a ball may wait for: the last of a fountain's nine, 8 * 300 ms ahead.
constexpr int32_t max_start_offset = 8 * 300;

// What a fluctuation of the lists can account for between two hours: max_balls list nodes of
// well under 128 bytes each. A leak of 16 bytes a frame exceeds it within two hours.
constexpr size_t memory_slack = max_balls * 128;

struct Start {
  const char* name;
  uint32_t wrap;  // the clock value at which the reading wraps
};

void PrintTo(const Start& start, std::ostream* out) { *out << start.name << " wrap"; }

class LongFinale : public testing::TestWithParam<Start> {};

TEST_P(LongFinale, ListsBoundedMemoryFlatDurationsHoldAcrossTheWrap) {
  const uint32_t wrap = GetParam().wrap;
  HeadlessPlatform hp(64, 48);
  ShowContext ctx(hp);
  // The show begins 170 s before the wrap, so that the wrap falls about a minute into the
  // finale (it begins some 105 s after the start).
  hp.now = static_cast<int32_t>(wrap - 170000u);
  hp.step = step;

  int launches = 0;
  bool in_finale = false;
  int32_t finale_start = 0;
  int bells = 0;
  int32_t last_launch = 0;
  int64_t finale_frames = 0;
  int64_t finale_launches = 0;
  int64_t wrong_gaps = 0;
  int64_t crowded_frames = 0;  // frames with more than one launch
  int64_t overdue = 0;         // live objects whose time was over
  bool crossed_wrap = false;
  int32_t previous = 0;
  size_t most_balls = 0, most_rockets = 0;
  std::vector<size_t> hourly_peak;  // the most memory in use in each hour of the finale

  hp.on_present = [&](HeadlessPlatform& p, int) {
    const int32_t now = p.now;
    // Each launch draws its kind R(1, 13) first; no other draw asks for that range.
    int fresh = 0;
    for (const auto& draw : p.scripted_random().log())
      if (draw.is_range && draw.a == 1 && draw.b == 13) ++fresh;
    p.scripted_random().clear_log();
    for (const SoundCall& call : p.sound_calls())
      if (call.kind == SoundCall::Kind::play && call.path == "sounds/churchbells.ogg") {
        ++bells;
        in_finale = true;
        finale_start = call.at;
      }
    p.clear_sound_calls();
    if (fresh > 1) ++crowded_frames;
    if (fresh > 0) {
      launches += fresh;
      // From the 26th launch on, every gap is the finale's.
      if (launches > 26 && num::elapsed_ms(now, last_launch) != launch_gap) ++wrong_gaps;
      last_launch = now;
    }

    for (const TFireBall& ball : ctx.FireBallList) {
      const int32_t age = num::elapsed_ms(now, ball.time);
      if (age >= ball.duration || age < -max_start_offset) ++overdue;
    }
    for (const Tfirework& rocket : ctx.FireworkList) {
      const int32_t age = num::elapsed_ms(now, rocket.time);
      if (age < 0 || age >= rocket.duration) ++overdue;
    }
    most_balls = std::max(most_balls, ctx.FireBallList.size());
    most_rockets = std::max(most_rockets, ctx.FireworkList.size());

    if (!in_finale) return;
    const int64_t into = num::elapsed_ms(now, finale_start);
    if (finale_frames > 0 && num::elapsed_ms(static_cast<int32_t>(wrap), previous) > 0 &&
        num::elapsed_ms(now, static_cast<int32_t>(wrap)) >= 0)
      crossed_wrap = true;
    previous = now;
    ++finale_frames;
    if (fresh > 0) ++finale_launches;
    if (finale_frames % 64 == 1 || into >= finale_ms) {
      const size_t hour = static_cast<size_t>(into / hour_ms);
      if (hourly_peak.size() <= hour) hourly_peak.resize(hour + 1, 0);
      hourly_peak[hour] = std::max(hourly_peak[hour], allocated_bytes());
    }
    if (into >= finale_ms) p.press(platform::key_escape);
  };

  int exit_code = -1;
  try {
    RunShow(ctx);
  } catch (const ProcessEnd& end) {
    exit_code = end.code;
  }

  EXPECT_EQ(exit_code, 0);
  ASSERT_TRUE(in_finale);
  EXPECT_EQ(bells, 1);
  EXPECT_TRUE(crossed_wrap);
  // Frames from the 26th launch's reading up to the first one a whole finale_ms later; each
  // shows one launch (the first shows the 26th, whose own frame is not presented).
  EXPECT_EQ(finale_frames, (finale_ms + step - 1) / step + 1);
  EXPECT_EQ(finale_launches, finale_frames);
  EXPECT_EQ(wrong_gaps, 0);
  EXPECT_EQ(crowded_frames, 0);
  EXPECT_EQ(overdue, 0);
  EXPECT_LE(most_balls, max_balls);
  EXPECT_LE(most_rockets, max_rockets);
  EXPECT_GT(most_balls, 0u);

  ASSERT_EQ(hourly_peak.size(), static_cast<size_t>(finale_ms / hour_ms) + 1);
  const size_t first_hour = hourly_peak.front();
  const size_t later = *std::max_element(hourly_peak.begin() + 1, hourly_peak.end());
  EXPECT_LE(later, first_hour + memory_slack)
      << "first hour " << first_hour << " bytes, later up to " << later;
  RecordProperty("most_balls", static_cast<int>(most_balls));
  RecordProperty("most_rockets", static_cast<int>(most_rockets));
  RecordProperty("finale_frames", static_cast<int>(finale_frames));
  std::printf("finale of %lld ms: %lld frames, %lld launches, at most %zu balls (bound %zu) and "
              "%zu rockets (bound %zu); memory in use %zu bytes in the first hour, at most %zu "
              "later\n",
              static_cast<long long>(finale_ms), static_cast<long long>(finale_frames),
              static_cast<long long>(finale_launches), most_balls, max_balls, most_rockets,
              max_rockets, first_hour, later);
}

INSTANTIATE_TEST_SUITE_P(Wraps, LongFinale,
                         testing::Values(Start{"signed", 0x80000000u}, Start{"unsigned", 0u}),
                         [](const testing::TestParamInfo<Start>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
