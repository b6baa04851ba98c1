// The desktop's frame timer: a tick thread with absolute deadlines and a binary tick flag. Its
// logic runs on a clock the test moves by hand, so that no result depends on the machine's
// speed; one test on the steady clock checks that ticks come at all.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/frame_timer.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// A limit for waits on another thread that end at once when the code is right: reached only
// when the other thread is stuck.
constexpr auto stuck = 10s;

// Time stands still until the test sets it. Every deadline the tick thread sleeps toward is
// kept, so the test can wait for the thread to be asleep again, which it is only once it has
// posted the tick of the sleep before.
class ScriptedClock : public platform::TickClock {
 public:
  nanoseconds now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  bool sleep_until(nanoseconds deadline) override {
    std::unique_lock lock(mutex_);
    deadlines_.push_back(deadline);
    cv_.notify_all();
    cv_.wait(lock, [&] { return interrupted_ || now_ >= deadline; });
    return !interrupted_;
  }
  void interrupt() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    cv_.notify_all();
  }

  void set(nanoseconds t) {
    std::lock_guard lock(mutex_);
    now_ = t;
    cv_.notify_all();
  }
  // The n-th deadline (from 1) the thread has slept toward, once it has.
  std::optional<nanoseconds> deadline(size_t n) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, stuck, [&] { return deadlines_.size() >= n; })) return std::nullopt;
    return deadlines_[n - 1];
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  nanoseconds now_{0};
  bool interrupted_ = false;
  std::vector<nanoseconds> deadlines_;
};

struct Wake {
  nanoseconds at, next_deadline;
  const char* why;
};

TEST(FrameTimer, DeadlinesStayOnTheGridAndMissedOnesAreSkipped) {
  auto clock = std::make_shared<ScriptedClock>();
  platform::TickSource ticks(100, clock);  // 10 ms
  ASSERT_EQ(clock->deadline(1), 10ms);
  const Wake wakes[] = {
      {10ms, 20ms, "on time"},
      {24ms, 30ms, "woken 4 ms late: the grid does not move"},
      {30ms, 40ms, "on time again"},
      {95ms, 100ms, "five periods late: the missed ones are skipped, not made up"},
      {100ms, 110ms, "on time after the gap"},
  };
  size_t n = 1;
  for (const Wake& w : wakes) {
    SCOPED_TRACE(w.why);
    clock->set(w.at);
    ASSERT_EQ(clock->deadline(++n), w.next_deadline);
    EXPECT_TRUE(ticks.try_wait());  // one tick for the wake
    EXPECT_FALSE(ticks.try_wait());
  }
}

TEST(FrameTimer, TicksDoNotPileUpWhileNobodyWaits) {
  auto clock = std::make_shared<ScriptedClock>();
  platform::TickSource ticks(50, clock);  // 20 ms
  size_t n = 1;
  for (int i = 1; i <= 5; ++i) {
    clock->set(i * 20ms);
    ASSERT_TRUE(clock->deadline(++n)) << "the tick thread is stuck";
  }
  EXPECT_TRUE(ticks.try_wait());  // five ticks went by: one is pending
  EXPECT_FALSE(ticks.try_wait());
  clock->set(6 * 20ms);
  ASSERT_TRUE(clock->deadline(++n));
  ticks.wait();  // the sixth: at once
  EXPECT_FALSE(ticks.try_wait());
}

TEST(FrameTimer, StopReleasesTheWaiter) {
  // Time never moves, so no tick can release the waiter: only stop() can.
  auto ticks = std::make_shared<platform::TickSource>(60, std::make_shared<ScriptedClock>());
  std::promise<void> released;
  std::thread waiter([ticks, &released] {
    ticks->wait();
    released.set_value();
  });
  ticks->stop();
  if (released.get_future().wait_for(stuck) != std::future_status::ready) {
    waiter.detach();  // it holds the source; the process ends with it still blocked
    FAIL() << "stop() left the waiter blocked";
  }
  waiter.join();
  ticks->wait();  // after stop: at once
}

TEST(FrameTimer, TicksOnTheSteadyClock) {
  platform::TickSource ticks(60);
  std::promise<void> done;
  auto start = std::chrono::steady_clock::now();
  std::thread waiter([&] {
    for (int i = 0; i < 10; ++i) ticks.wait();
    done.set_value();
  });
  // Ten ticks at 60 Hz take a sixth of a second; the limit catches a thread that never ticks
  // or a period far too long.
  bool ticked = done.get_future().wait_for(stuck) == std::future_status::ready;
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  ticks.stop();  // releases the waiter if it is still waiting
  waiter.join();
  EXPECT_TRUE(ticked) << "ten ticks at 60 Hz did not come within 10 s";
  std::printf("ten ticks at 60 Hz took %.1f ms\n", took.count());
}

}  // namespace
