// The desktop's frame timer: a tick thread with absolute deadlines and a binary tick flag.
// The bounds are loose enough for a busy machine and still catch piled-up or drifting ticks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/frame_timer.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

TEST(FrameTimer, TicksDoNotPileUpWhileNobodyWaits) {
  platform::TickSource ticks(50);  // 20 ms
  // Ten ticks go by; the sleep ends halfway between two of them.
  std::this_thread::sleep_for(std::chrono::milliseconds(210));
  auto t = Clock::now();
  ticks.wait();  // one of them is pending: at once
  EXPECT_LT(ms_since(t), 5.0);
  t = Clock::now();
  ticks.wait();  // the others did not count: about 10 ms to the next deadline, then 20 more
  ticks.wait();
  EXPECT_GT(ms_since(t), 15.0);
}

TEST(FrameTimer, KeepsItsRateWithoutDrift) {
  platform::TickSource ticks(100);
  ticks.wait();
  auto t = Clock::now();
  // Work that takes part of each period does not stretch it: deadlines are absolute.
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    ticks.wait();
  }
  EXPECT_NEAR(ms_since(t), 500.0, 60.0);
}

TEST(FrameTimer, StopReleasesTheWaiter) {
  platform::TickSource ticks(1);  // a second between ticks
  ticks.wait();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ticks.stop();
  });
  auto t = Clock::now();
  ticks.wait();
  EXPECT_LT(ms_since(t), 500.0);
  stopper.join();
  ticks.wait();  // after stop: at once
}

}  // namespace
