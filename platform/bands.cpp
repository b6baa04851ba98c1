#include "platform/bands.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define WINTER_NIGHT_PAUSE() _mm_pause()
#else
#define WINTER_NIGHT_PAUSE() std::this_thread::yield()
#endif

namespace platform {

namespace {
constexpr uint64_t band_mask = 0xFFFFFFFFu;
}

BandPool::BandPool(int threads) {
  // A thread that cannot start (the system's limit on threads or on memory) leaves the bands
  // to fewer threads: the picture is the same.
  workers_.reserve(static_cast<size_t>(std::max(0, threads - 1)));
  for (int n = 1; n < threads; ++n) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  // The threads read these only once a run wakes them.
  threads_ = 1 + static_cast<int>(workers_.size());
  ticket_.store(static_cast<uint64_t>(threads_));  // nothing to take before the first run
}

BandPool::~BandPool() {
  {
    std::lock_guard lock(sleep_mutex_);
    stopping_.store(true);
    wake_.fetch_add(1);
  }
  wake_cv_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void BandPool::run_erased(void* job, Call call) {
  if (threads_ == 1) {
    call(job, 0);
    return;
  }
  job_ = job;
  call_ = call;
  done_.store(0, std::memory_order_relaxed);
  ++runs_;
  // Band 0 is the caller's from the start.
  ticket_.store(uint64_t{runs_} << 32 | 1u, std::memory_order_release);
  // All woken at once: on a busy machine, each woken thread waits for a core, and they had
  // better wait side by side than one after the other.
  {
    std::lock_guard lock(sleep_mutex_);
    wake_.fetch_add(1, std::memory_order_release);
  }
  wake_cv_.notify_all();
  call_band(0);
  done_.fetch_add(1, std::memory_order_acq_rel);
  take_bands();
  // Only bands that other threads took and are still computing are left: watch for a while
  // (about what a sleep and a wake-up cost), then sleep.
  using Clock = std::chrono::steady_clock;
  const auto spin_for = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::micro>(wait_spin_us));
  std::optional<Clock::time_point> until;
  for (int spins = 0;; ++spins) {
    const int done = done_.load(std::memory_order_acquire);
    if (done == threads_) break;
    if (spins % 16 != 15) {
      WINTER_NIGHT_PAUSE();
      continue;
    }
    const auto now = Clock::now();
    if (!until) until = now + spin_for;
    if (now > *until) {
      std::unique_lock lock(sleep_mutex_);
      done_cv_.wait(lock, [&] { return done_.load(std::memory_order_acquire) == threads_; });
    }
  }
  // Only now, with no thread left on the job, may the caller unwind from it.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void BandPool::take_bands() {
  uint64_t ticket = ticket_.load(std::memory_order_acquire);
  while ((ticket & band_mask) < static_cast<uint64_t>(threads_)) {
    if (!ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                       std::memory_order_acquire))
      continue;
    call_band(static_cast<int>(ticket & band_mask));
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == threads_) {
      // Through the lock: the caller either sees the count before it sleeps or is woken.
      { std::lock_guard lock(sleep_mutex_); }
      done_cv_.notify_one();
    }
    ticket = ticket_.load(std::memory_order_acquire);
  }
}

void BandPool::call_band(int band) {
  try {
    call_(job_, band);
  } catch (...) {
    std::lock_guard lock(failure_mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

void BandPool::work() {
  uint32_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(sleep_mutex_);
      wake_cv_.wait(lock, [&] { return wake_.load(std::memory_order_acquire) != seen; });
      seen = wake_.load(std::memory_order_acquire);
    }
    if (stopping_.load()) return;
    take_bands();
  }
}

}  // namespace platform
