#include "platform/bands.h"

#include <algorithm>
#include <chrono>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define WINTER_NIGHT_PAUSE() _mm_pause()
#else
#define WINTER_NIGHT_PAUSE() std::this_thread::yield()
#endif

namespace platform {

BandPool::BandPool(int threads) : threads_(std::max(1, threads)) {
  for (int band = 1; band < threads_; ++band) workers_.emplace_back([this, band] { work(band); });
}

BandPool::~BandPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void BandPool::run_erased(void* job, Call call) {
  if (threads_ == 1) {
    call(job, 0);
    return;
  }
  job_ = job;
  call_ = call;
  pending_.store(threads_ - 1);
  generation_.fetch_add(1);
  // A thread that counted itself a sleeper checks the generation again under the lock before
  // it waits, so it either sees this run or is woken here.
  if (sleepers_.load() > 0) {
    std::lock_guard lock(mutex_);
    start_.notify_all();
  }
  call(job, 0);
  for (int spins = 0; pending_.load(std::memory_order_acquire) != 0; ++spins) {
    if (spins < 4096)
      WINTER_NIGHT_PAUSE();
    else
      std::this_thread::yield();
  }
}

void BandPool::work(int band) {
  using Clock = std::chrono::steady_clock;
  const auto spin_for = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(spin_ms));
  uint64_t seen = 0;
  for (;;) {
    // Watch for a while, then sleep.
    const auto until = Clock::now() + spin_for;
    int spins = 0;
    while (generation_.load(std::memory_order_acquire) == seen && !stopping_.load()) {
      WINTER_NIGHT_PAUSE();
      if (++spins % 64 == 0 && Clock::now() > until) {
        std::unique_lock lock(mutex_);
        sleepers_.fetch_add(1);
        start_.wait(lock, [&] { return stopping_.load() || generation_.load() != seen; });
        sleepers_.fetch_sub(1);
        break;
      }
    }
    if (stopping_.load()) return;
    seen = generation_.load(std::memory_order_acquire);
    call_(job_, band);
    pending_.fetch_sub(1, std::memory_order_release);
  }
}

}  // namespace platform
