// A periodic tick on a thread of its own: the desktop's frame timer (plain C++, no SDL).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace platform {

// Ticks at absolute deadlines start + k / hz, so that the rate does not drift; deadlines missed
// (the machine was busy or asleep) are skipped, not made up. A tick is a binary flag: wait()
// returns at once when a tick came since the previous wait, and ticks never pile up.
class TickSource {
 public:
  explicit TickSource(int hz);  // hz clamped to 1..1000
  ~TickSource();
  TickSource(const TickSource&) = delete;
  TickSource& operator=(const TickSource&) = delete;

  void wait();  // returns at once after stop()
  // Ends the thread and joins it; idempotent. Not to be called from the tick thread.
  void stop();

 private:
  void run();

  const std::chrono::nanoseconds period_;
  std::mutex mutex_;
  std::condition_variable tick_cv_;  // the waiter's
  std::condition_variable stop_cv_;  // the thread's sleep, cut short by stop()
  bool ticked_ = false;
  bool stopping_ = false;
  std::thread thread_;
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
