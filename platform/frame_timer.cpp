/*
 * Runs a tick thread that sleeps on a TickClock until absolute deadlines k * period, then raises a
 * one-slot flag that wait() and try_wait() take. stop() sets stopping_ and interrupts the clock,
 * which ends the thread's sleep and releases any waiter.
 */
#include "platform/frame_timer.h"

#include <algorithm>

namespace platform {

std::chrono::nanoseconds SteadyTickClock::now() {
  return std::chrono::steady_clock::now() - start_;
}

bool SteadyTickClock::sleep_until(std::chrono::nanoseconds deadline) {
  std::unique_lock lock(mutex_);
  // wait_until returns the predicate's value, so the negation is true only when the deadline
  // passed with no interrupt.
  return !cv_.wait_until(lock, start_ + deadline, [this] { return interrupted_; });
}

void SteadyTickClock::interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  cv_.notify_all();
}

TickSource::TickSource(int hz, std::shared_ptr<TickClock> clock)
    : period_(std::chrono::nanoseconds(1'000'000'000LL / std::clamp(hz, 1, 1000))),
      clock_(std::move(clock)),
      thread_([this] { run(); }) {}

TickSource::~TickSource() { stop(); }

void TickSource::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Without the interrupt, run() would sleep to its next deadline before the join could return.
  clock_->interrupt();
  tick_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TickSource::wait() {
  std::unique_lock lock(mutex_);
  tick_cv_.wait(lock, [this] { return ticked_ || stopping_; });
  ticked_ = false;
}

bool TickSource::try_wait() {
  std::lock_guard lock(mutex_);
  bool pending = ticked_;
  ticked_ = false;
  return pending;
}

void TickSource::run() {
  std::chrono::nanoseconds::rep k = 1;
  // E.g. period 10 ms, woken for k = 2 but now 35 ms: the next k is max(3, 3 + 1) = 4, a deadline
  // of 40 ms.
  while (clock_->sleep_until(k * period_)) {
    {
      std::lock_guard lock(mutex_);
      ticked_ = true;
    }
    tick_cv_.notify_one();
    // The next deadline still ahead of now: missed ones are skipped.
    k = std::max(k + 1, clock_->now() / period_ + 1);
  }
}

}  // namespace platform
