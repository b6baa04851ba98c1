// The headless services and the number helpers everything else leans on.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/numbers.h"

namespace {

using platform::headless::HeadlessPlatform;
using platform::headless::ProcessEnd;

// Readings are written as raw unsigned clock values so both wrap points can be spelled out;
// elapsed is what later minus earlier must come to.
struct ClockCase {
  uint32_t earlier, later;
  int32_t elapsed;
};

TEST(Clock, ElapsedTimeIsRightAcrossBothWraps) {
  const ClockCase cases[] = {
      {0x7FFFFFF0u, 0x80000010u, 0x20},  // signed overflow point
      {0x7FFFFFFFu, 0x80000000u, 1},
      {0xFFFFFFFFu, 0x00000000u, 1},     // unsigned wrap
      {0xFFFFFFF6u, 0x0000000Au, 20},
      {1000u, 1000u, 0},
      {0x80000010u, 0x7FFFFFF0u, -0x20},  // read the other way round
  };
  // Each reading is cast to int32_t first, so 0x80000010 arrives as a negative number and
  // elapsed_ms must still give 0x20 from 0x7FFFFFF0.
  for (const ClockCase& c : cases)
    EXPECT_EQ(num::elapsed_ms(static_cast<int32_t>(c.later), static_cast<int32_t>(c.earlier)),
              c.elapsed)
        << std::hex << c.earlier << " -> " << c.later;
}

TEST(Clock, HeadlessClockStepsAtEveryWaitThroughTheWrap) {
  HeadlessPlatform platform(320, 200);
  // Eight ms before the signed wrap: three waits at a 16 ms step move the clock 48 ms, past
  // 0x7FFFFFFF, so the reading turns negative.
  platform.now = 0x7FFFFFF8;
  platform.step = 16;
  auto timer = platform.clock().create_timer(60);
  EXPECT_EQ(platform.timer_hz(), 60);
  int32_t start = platform.clock().millisecs();
  for (int i = 0; i < 3; ++i) timer->wait();
  EXPECT_EQ(platform.waits(), 3);
  EXPECT_LT(platform.clock().millisecs(), 0);  // wrapped past 0x7FFFFFFF
  EXPECT_EQ(num::elapsed_ms(platform.clock().millisecs(), start), 48);

  // One 16 ms wait from 0xFFFFFFF8 crosses the unsigned wrap and lands on 8.
  platform.now = -8;  // 0xFFFFFFF8
  timer->wait();
  EXPECT_EQ(platform.clock().millisecs(), 8);
}

TEST(Input, ScriptedKeyPressIsCountedOnce) {
  HeadlessPlatform platform(320, 200);
  platform::Input& input = platform.input();
  // A press queues hits that key_hits hands out and uses up, so asking again returns 0; press('A',
  // 2) queues two at once.
  platform.press(platform::key_escape);
  EXPECT_EQ(input.key_hits(platform::key_escape), 1);
  EXPECT_EQ(input.key_hits(platform::key_escape), 0);
  EXPECT_EQ(input.key_hits('A'), 0);
  platform.press('A', 2);
  EXPECT_EQ(input.key_hits('A'), 2);

  // held gets the key and how often it has been asked; this one reports Escape down only from the
  // second ask, so the first key_down is false.
  platform.held = [](int key, int ask) { return key == platform::key_escape && ask >= 1; };
  EXPECT_FALSE(input.key_down(platform::key_escape));
  EXPECT_TRUE(input.key_down(platform::key_escape));
  EXPECT_FALSE(input.key_down('A'));

  EXPECT_FALSE(input.close_requested());
  // A close request is reported once and then cleared, like a key hit.
  platform.request_close();
  EXPECT_TRUE(input.close_requested());
  EXPECT_FALSE(input.close_requested());
}

TEST(Random, ScriptedNumbersComeBackInOrderThenTheGenerator) {
  HeadlessPlatform platform(320, 200);
  platform::Random& random = platform.random();
  // Scripted values come back in order, one per draw of either kind; once they run out the
  // generator answers, and the log records all five draws, the generated one too.
  platform.scripted_random().script({3, 0.25, -7, 0.999});
  EXPECT_EQ(random.range(0, 10), 3);
  EXPECT_EQ(random.unit(), 0.25);
  EXPECT_EQ(random.range(-10, 10), -7);
  EXPECT_EQ(random.unit(), 0.999);
  EXPECT_EQ(platform.scripted_random().scripted_left(), 0u);
  int32_t drawn = random.range(5, 6);
  EXPECT_TRUE(drawn == 5 || drawn == 6);
  const auto& log = platform.scripted_random().log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_TRUE(log[0].is_range);
  EXPECT_EQ(log[0].b, 10);
  EXPECT_FALSE(log[1].is_range);
  EXPECT_EQ(log[2].a, -10);
  EXPECT_EQ(log[4].result, drawn);

  platform.scripted_random().script({11});
  // 11 lies outside range(0, 10), so the scripted value raises logic_error instead of being
  // returned.
  EXPECT_THROW(random.range(0, 10), std::logic_error);  // a script that cannot be right
}

TEST(Random, SeededGeneratorRepeatsAndStaysInRange) {
  platform::SeededRandom a(42), b(42);
  for (int i = 0; i < 1000; ++i) {
    int32_t x = a.range(-3, 3);
    ASSERT_EQ(x, b.range(-3, 3));
    ASSERT_GE(x, -3);
    ASSERT_LE(x, 3);
    double u = a.unit();
    ASSERT_EQ(u, b.unit());
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  // With the bounds reversed range returns the lower argument, 5; a one-value range at INT32_MIN
  // returns that value.
  EXPECT_EQ(a.range(5, 2), 5);
  EXPECT_EQ(a.range(INT32_MIN, INT32_MIN), INT32_MIN);
}

TEST(Process, EndIsAnExceptionCarryingTheCode) {
  HeadlessPlatform platform(320, 200);
  try {
    platform.end_process(3);
    // end_process throws ProcessEnd rather than returning, so FAIL is reached only if it returns.
    FAIL();
  } catch (const ProcessEnd& end) {
    EXPECT_EQ(end.code, 3);
  }
}

TEST(Display, OpensACanvasOfTheAskedSize) {
  // The third argument is the depth desktop_depth reports; nothing is open until display().open is
  // called.
  HeadlessPlatform platform(640, 480, 24);
  EXPECT_EQ(platform.display().desktop_depth(), 24);
  EXPECT_FALSE(platform.opened());
  platform.display().open(64, 48, 32, 60);
  platform::Canvas& canvas = platform.display().canvas();
  EXPECT_EQ(canvas.width(), 64);
  EXPECT_EQ(canvas.height(), 48);
  EXPECT_EQ(canvas.pixel(63, 47), 0xFF000000u);
  int seen = 0;
  // on_present gets the number of presents so far, so after two presents it holds 2.
  platform.on_present = [&](HeadlessPlatform&, int n) { seen = n; };
  platform.display().present();
  platform.display().present();
  EXPECT_EQ(seen, 2);
}

struct TruncCase {
  float constant;
  int times;
  int32_t expected;
};

// A single-precision constant times an integer, in double, truncated toward zero.
TEST(Numbers, SinglePrecisionConstantsAndTruncation) {
  const TruncCase cases[] = {
      {0.9f, 1920, 1727},   // float arithmetic would give 1728
      {0.1f, 10, 1},        // 0.1f is a little above 0.1
      {0.7f, 10, 6},        // 0.7f is a little below 0.7
      {-0.9f, 1920, -1727}, // toward zero, not floor
  };
  for (const TruncCase& c : cases)
    EXPECT_EQ(num::trunc32(num::f32(c.constant) * c.times), c.expected) << c.constant;
  // 27 * 360 + 90 is 9810 degrees; it must reduce to 90 and give exactly 1.0, compared with
  // EXPECT_EQ rather than a tolerance.
  EXPECT_EQ(num::sin_deg(27 * 360 + 90), 1.0);  // large angles reduce exactly
  EXPECT_EQ(num::sin_deg(450), 1.0);
  EXPECT_EQ(num::cos_deg(-90), 0.0);
  EXPECT_EQ(num::cos_deg(180), -1.0);
  EXPECT_NEAR(num::sin_deg(30), 0.5, 1e-15);
}

}  // namespace
