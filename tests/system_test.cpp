// The desktop's operating-system calls that a test can reach: the frame timer's clock (on
// Windows its own, on the performance counter and a waitable timer) and the text of system
// errors. The 60 Hz ticks' intervals are printed, never checked: they depend on the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/frame_timer.h"
#include "platform/sdl/system.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

using namespace std::chrono_literals;

// Catches a hang; no test comes near it.
constexpr auto stuck = 30s;

TEST(TickClock, WaitsEndAtTheirDeadlinesNeverBefore) {
  auto clock = platform::os::tick_clock();
  std::chrono::nanoseconds before = clock->now();
  for (std::chrono::nanoseconds step : {0ns, 1ns, 100'000ns, 1'000'000ns, 4'000'000ns, 16'000'000ns}) {
    const std::chrono::nanoseconds deadline = clock->now() + step;
    ASSERT_TRUE(clock->sleep_until(deadline)) << "a wait of " << step.count() << " ns";
    const std::chrono::nanoseconds after = clock->now();
    EXPECT_GE(after, deadline) << "a wait of " << step.count() << " ns ended early";
    EXPECT_GE(after, before) << "the clock went back";
    before = after;
  }
  EXPECT_TRUE(clock->sleep_until(before - 1s)) << "a deadline gone by";
}

TEST(TickClock, InterruptEndsTheWaitUnderWayAndEveryLaterOne) {
  auto clock = platform::os::tick_clock();
  std::promise<void> waiting;
  // A wait that interrupt() does not end returns true once the limit is over.
  auto woke = std::async(std::launch::async, [&] {
    waiting.set_value();
    return clock->sleep_until(clock->now() + stuck);
  });
  waiting.get_future().wait();
  std::this_thread::sleep_for(50ms);  // most likely asleep by now; either way it must end
  clock->interrupt();
  EXPECT_FALSE(woke.get()) << "interrupt() left the wait to run to its deadline";
  EXPECT_FALSE(clock->sleep_until(clock->now() + stuck)) << "a wait after interrupt()";
  EXPECT_FALSE(clock->sleep_until(clock->now() - 1s)) << "a wait gone by, after interrupt()";
}

TEST(TickClock, SixtyHertzTicksIntervalsArePrinted) {
  constexpr int count = 300;
  auto clock = platform::os::tick_clock();
  platform::TickSource ticks(60, clock);
  std::vector<std::chrono::nanoseconds> times;
  times.reserve(count + 1);
  auto done = std::async(std::launch::async, [&] {
    for (int i = 0; i <= count; ++i) {
      ticks.wait();
      times.push_back(clock->now());
    }
  });
  const bool ticked = done.wait_for(stuck) == std::future_status::ready;
  ticks.stop();  // releases the waiter if it is still waiting
  done.get();
  ASSERT_TRUE(ticked) << count << " ticks at 60 Hz did not come within " << stuck.count()
                      << " s";
  std::vector<double> intervals;
  for (size_t i = 1; i < times.size(); ++i) {
    ASSERT_GE(times[i], times[i - 1]) << "the clock went back";
    intervals.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
  }
  std::sort(intervals.begin(), intervals.end());
  auto at = [&](double q) { return intervals[size_t(q * double(intervals.size() - 1) + 0.5)]; };
  std::printf("%d tick intervals at 60 Hz (16.67 ms): min %.2f, median %.2f, p99 %.2f, max %.2f ms\n",
              count, intervals.front(), at(0.5), at(0.99), intervals.back());
}

#ifdef _WIN32
// The system's own wide-character text, as the system gives it.
std::wstring system_text(DWORD code) {
  wchar_t buffer[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, buffer, 512, nullptr);
  return std::wstring(buffer, length);
}

std::wstring from_utf8(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                                 nullptr, 0);
  std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(),
                      size);
  return wide;
}

// In a language with letters beyond ASCII (windows/test.sh runs this under Wine in French too),
// the C++ library's text is in the ANSI code page; ours is UTF-8 of the system's own text.
TEST(ErrorText, SystemErrorsAreTheSystemsTextInUtf8) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY,
                     ERROR_INVALID_PARAMETER}) {
    const std::string text = platform::os::error_text(std::error_code(int(code), std::system_category()));
    const std::wstring wide = from_utf8(text);
    ASSERT_FALSE(wide.empty()) << "code " << code << ": '" << text << "' is not UTF-8";
    const std::wstring system = system_text(code);
    EXPECT_EQ(system.rfind(wide, 0), 0u) << "code " << code << ": '" << text << "'";
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.back(), '\n') << text;
    std::printf("error %lu: %s\n", code, text.c_str());
  }
  EXPECT_EQ(platform::os::error_text(std::error_code(0x7fffffff, std::system_category())),
            "system error 2147483647");
}
#endif

TEST(ErrorText, TheCLibrarysErrorsAreItsOwnText) {
  for (int code : {ENOENT, EACCES, EAGAIN}) {
    EXPECT_EQ(platform::os::error_text(std::error_code(code, std::generic_category())),
              std::strerror(code));
  }
}

}  // namespace
