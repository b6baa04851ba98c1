#include "platform/bands.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define WINTER_NIGHT_PAUSE() _mm_pause()
#else
#define WINTER_NIGHT_PAUSE() std::this_thread::yield()
#endif

namespace platform {

BandPool::BandPool(int threads) {
  // A thread that cannot start (the system's limit on threads or on memory) leaves the bands
  // to fewer threads: the picture is the same.
  workers_.reserve(static_cast<size_t>(std::max(0, threads - 1)));
  for (int band = 1; band < threads; ++band) {
    try {
      workers_.emplace_back([this, band] { work(band); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  threads_ = 1 + static_cast<int>(workers_.size());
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
  call_band(0);
  for (int spins = 0; pending_.load(std::memory_order_acquire) != 0; ++spins) {
    if (spins < 4096)
      WINTER_NIGHT_PAUSE();
    else
      std::this_thread::yield();
  }
  // Only now, with no thread left on the job, may the caller unwind from it.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void BandPool::call_band(int band) {
  try {
    call_(job_, band);
  } catch (...) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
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
    call_band(band);
    pending_.fetch_sub(1, std::memory_order_release);
  }
}

}  // namespace platform
