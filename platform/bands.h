// A few threads that share out the rows of one large draw between them.
//
// The calling thread works too: run() hands band 0 to it and bands 1 to threads() - 1 to the
// pool's own threads, and returns when every band is done. One run at a time, from one thread
// (the canvas's owner); a job must not call run() again. The threads start with the pool and
// are joined when it is destroyed; threads that cannot start make the pool smaller. A band that
// throws does not stop the others: run() returns once all are done, with the first exception.
//
// Waking a sleeping thread costs tens of microseconds on some machines, as much as a
// mid-sized draw: after a band a thread watches for the next run for a short while
// (spin_ms) before it sleeps, so that the draws of one frame follow each other without a
// wake-up, while between frames the threads sleep.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class BandPool {
 public:
  // threads in all, the caller included; below 1 counts as 1, and fewer when some cannot start
  explicit BandPool(int threads);
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  static constexpr double spin_ms = 0.2;

  int threads() const { return threads_; }

  // Calls job(band) once for every band in [0, threads()); returns when all have returned.
  template <typename Job>
  void run(Job& job) {
    run_erased(&job, [](void* j, int band) { (*static_cast<Job*>(j))(band); });
  }

 private:
  using Call = void (*)(void*, int);
  void run_erased(void* job, Call call);
  void work(int band);
  void call_band(int band);

  int threads_ = 1;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::atomic<uint64_t> generation_{0};  // one more for every run
  std::atomic<int> pending_{0};          // bands of the current run not yet done by the threads
  std::atomic<int> sleepers_{0};         // threads waiting on start_, or about to
  std::atomic<bool> stopping_{false};
  void* job_ = nullptr;  // written before generation_ moves on, read after
  Call call_ = nullptr;
  std::exception_ptr failure_;  // the first band's exception of the current run, under mutex_
};

}  // namespace platform
