// A periodic tick on a thread of its own: the desktop's frame timer (plain C++, no SDL).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace platform {

// What the tick thread sleeps on: the steady clock on the desktop; tests script one.
class TickClock {
 public:
  virtual ~TickClock() = default;
  // Time since the clock's start.
  virtual std::chrono::nanoseconds now() = 0;
  // Sleeps until now() reaches the deadline (time since the start); false when interrupted.
  virtual bool sleep_until(std::chrono::nanoseconds deadline) = 0;
  // Ends the current sleep, and makes every later one return false at once.
  virtual void interrupt() = 0;
};

class SteadyTickClock : public TickClock {
 public:
  std::chrono::nanoseconds now() override;
  bool sleep_until(std::chrono::nanoseconds deadline) override;
  void interrupt() override;

 private:
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::condition_variable cv_;
  bool interrupted_ = false;
};

// Ticks at absolute deadlines start + k / hz, so that the rate does not drift; deadlines missed
// (the machine was busy or asleep) are skipped, not made up. A tick is a binary flag: wait()
// returns at once when a tick came since the previous wait, and ticks never pile up.
class TickSource {
 public:
  // hz clamped to 1..1000.
  explicit TickSource(int hz,
                      std::shared_ptr<TickClock> clock = std::make_shared<SteadyTickClock>());
  ~TickSource();
  TickSource(const TickSource&) = delete;
  TickSource& operator=(const TickSource&) = delete;

  void wait();  // returns at once after stop()
  // Takes the pending tick without blocking; whether there was one.
  bool try_wait();
  // Ends the thread and joins it; idempotent. Not to be called from the tick thread.
  void stop();

 private:
  void run();

  const std::chrono::nanoseconds period_;
  const std::shared_ptr<TickClock> clock_;
  std::mutex mutex_;
  std::condition_variable tick_cv_;
  bool ticked_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is built
};

// The FrameTimer the show holds; the platform keeps a weak hold on its source to stop it
// when the process ends.
class ThreadFrameTimer : public FrameTimer {
 public:
  explicit ThreadFrameTimer(std::shared_ptr<TickSource> source) : source_(std::move(source)) {}
  ~ThreadFrameTimer() override { source_->stop(); }
  void wait() override { source_->wait(); }

 private:
  std::shared_ptr<TickSource> source_;
};

}  // namespace platform
