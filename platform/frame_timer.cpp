#include "platform/frame_timer.h"

#include <algorithm>

namespace platform {

TickSource::TickSource(int hz)
    : period_(std::chrono::nanoseconds(1'000'000'000LL / std::clamp(hz, 1, 1000))),
      thread_([this] { run(); }) {}

TickSource::~TickSource() { stop(); }

void TickSource::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  tick_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TickSource::wait() {
  std::unique_lock lock(mutex_);
  tick_cv_.wait(lock, [this] { return ticked_ || stopping_; });
  ticked_ = false;
}

void TickSource::run() {
  using clock = std::chrono::steady_clock;
  const clock::time_point start = clock::now();
  long long k = 1;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    clock::time_point deadline = start + k * period_;
    if (stop_cv_.wait_until(lock, deadline, [this] { return stopping_; })) break;
    ticked_ = true;
    tick_cv_.notify_one();
    // The next deadline still ahead of now: missed ones are skipped.
    long long passed = (clock::now() - start) / period_;
    k = std::max(k + 1, passed + 1);
  }
}

}  // namespace platform
