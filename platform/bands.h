// A few threads that share out the rows of one large draw between them.
//
// run(job) calls job(band) once for every band in [0, threads()) and returns when all have
// returned. The calling thread works too: it takes band 0 and then, once that is done, every
// band that no pool thread has taken yet, so that a run never waits for a thread to wake up (a
// thread that wakes too late finds nothing left and sleeps again). Which thread computes a band
// is not fixed; a job gives the same result whichever does. One run at a time, from one thread
// (the canvas's owner); a job must not call run() again. The threads start with the pool and are
// joined when it is destroyed; threads that cannot start make the pool smaller. A band that
// throws does not stop the others: run() returns once all are done, with the first exception.
//
// Idle threads sleep on a condition variable, and a run wakes them all (not std::atomic wait:
// the C++ library of mingw-w64's GCC 12 loses its wake-ups, and the pool hung under Wine). A wake-up
// is dear on some machines (45-60 us of the caller's time to wake 3 in a virtual machine, and
// the threads start late on a busy one; figures in compose.cpp), so only large draws are worth
// it. Once its bands are done the caller waits for bands still in other threads' hands by
// watching for wait_spin_us, about what a sleep and a wake-up cost, then sleeps.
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

  static constexpr double wait_spin_us = 20;

  int threads() const { return threads_; }

  // Calls job(band) once for every band in [0, threads()); returns when all have returned.
  template <typename Job>
  void run(Job& job) {
    run_erased(&job, [](void* j, int band) { (*static_cast<Job*>(j))(band); });
  }

 private:
  using Call = void (*)(void*, int);
  void run_erased(void* job, Call call);
  void work();
  void take_bands();
  void call_band(int band);

  int threads_ = 1;
  std::vector<std::thread> workers_;
  // The current run's number (high 32 bits) and its next band not yet taken (low 32 bits): a
  // band is taken by moving the whole word on, so a thread late for one run cannot take a band
  // of the next.
  std::atomic<uint64_t> ticket_{0};
  uint32_t runs_ = 0;
  std::atomic<int> done_{0};       // bands of the current run that have returned
  std::atomic<uint32_t> wake_{0};  // one more for every run, and at the end; threads wait on it
  std::atomic<bool> stopping_{false};
  void* job_ = nullptr;  // written before ticket_ moves on to a run, read after taking a band
  Call call_ = nullptr;
  std::mutex sleep_mutex_;  // held while a sleeper checks what it waits for, and to wake it
  std::condition_variable wake_cv_;  // the threads wait here for wake_ to move on
  std::condition_variable done_cv_;  // the caller waits here for done_ to reach threads_
  std::mutex failure_mutex_;
  std::exception_ptr failure_;  // the first band's exception of the current run
};

}  // namespace platform
