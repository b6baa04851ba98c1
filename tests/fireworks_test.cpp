// Firework launches: the random colour order, every launch kind with its random draws in
// order, rocket flight and the three bursts, the sounds they play, and the list walk.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/numbers.h"
#include "show/context.h"
#include "show/firework.h"
#include "show/show.h"
#include "tests/support/fire_stage.h"

namespace {

using platform::Rgb;
using platform::headless::HeadlessPlatform;
using platform::headless::ProcessEnd;
using platform::headless::SoundCall;

// One expected random draw: R(a, b) giving v, or U giving v.
struct Draw {
  // True for a range draw R(a, b); only then are a and b compared with the log.
  bool is_range;
  int32_t a, b;
  double value;
};
// The scripted value v is what the draw returns; a and b are the bounds the code must ask for.
Draw R(int32_t a, int32_t b, int32_t v) { return {true, a, b, static_cast<double>(v)}; }
// A uniform draw has no bounds to check, so a and b are left at 0.
Draw U(double v) { return {false, 0, 0, v}; }

// A show with the firework sounds loaded (recorded, not read).
struct Fireworks : FireStage {
  // Loading the seven firework sounds here puts seven load calls at the front of the sound log,
  // which played() skips.
  Fireworks(int w, int h) : FireStage(w, h) { LoadFireworkSounds(ctx); }

  // Scripts the draws' values, runs the action and checks that exactly these draws were asked,
  // in this order and over these ranges.
  template <class Action>
  void expect_draws(const std::vector<Draw>& draws, Action action) {
    std::vector<double> values;
    for (const Draw& d : draws) values.push_back(d.value);
    // Clearing the log before scripting keeps earlier draws, such as the constructor's, out of the
    // check below.
    random().clear_log();
    random().script(values);
    action();
    const auto& log = random().log();
    // A missing or extra draw fails here, before the indexed loop can read past either vector.
    ASSERT_EQ(log.size(), draws.size());
    for (size_t i = 0; i < draws.size(); ++i) {
      SCOPED_TRACE("draw " + std::to_string(i));
      EXPECT_EQ(log[i].is_range, draws[i].is_range);
      // Uniform draws have no range, so only their kind is compared.
      if (draws[i].is_range) {
        EXPECT_EQ(log[i].a, draws[i].a);
        EXPECT_EQ(log[i].b, draws[i].b);
      }
    }
  }

  // The sound calls made after loading.
  std::vector<SoundCall> played() const {
    // The first seven calls are the loads made by the constructor; the rest are the plays of the
    // code under test.
    const auto& all = hp.sound_calls();
    return {all.begin() + 7, all.end()};
  }
  // Copies the ball list into a vector so tests can index the balls in creation order.
  std::vector<TFireBall> balls() const {
    return {ctx.FireBallList.begin(), ctx.FireBallList.end()};
  }
};

// The five calls of one play_sound, from calls[from] on.
void expect_sound(const std::vector<SoundCall>& calls, size_t from, int index, double rate,
                  double pan, double depth, int32_t at) {
  // Guards the reads of c[0] to c[4] below.
  ASSERT_GE(calls.size(), from + 5);
  // One play_sound shows as five calls in this fixed order: cue, rate, pan, depth, resume.
  const SoundCall* c = &calls[from];
  EXPECT_EQ(c[0].kind, SoundCall::Kind::cue);
  EXPECT_EQ(c[0].path, "sounds/sound-" + std::to_string(index) + ".ogg");
  EXPECT_EQ(c[0].at, at);
  EXPECT_EQ(c[1].kind, SoundCall::Kind::rate);
  EXPECT_NEAR(c[1].value, rate, 1e-6);
  EXPECT_EQ(c[2].kind, SoundCall::Kind::pan);
  EXPECT_NEAR(c[2].value, pan, 1e-6);
  EXPECT_EQ(c[3].kind, SoundCall::Kind::depth);
  EXPECT_NEAR(c[3].value, depth, 1e-6);
  EXPECT_EQ(c[4].kind, SoundCall::Kind::resume);
  // The four settings and the resume must all address the channel the cue returned.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(c[i].channel, c[0].channel);
}

// Every field is compared exactly except x_distance, which spread_of computes through pow, so it
// gets a float tolerance.
void expect_ball(const TFireBall& got, const TFireBall& want) {
  EXPECT_EQ(got.size, want.size);
  EXPECT_EQ(got.x_start, want.x_start);
  EXPECT_EQ(got.y_start, want.y_start);
  EXPECT_FLOAT_EQ(got.x_distance, want.x_distance);
  EXPECT_EQ(got.y_distance, want.y_distance);
  EXPECT_EQ(got.sinus_start, want.sinus_start);
  EXPECT_EQ(got.sinus_distance, want.sinus_distance);
  EXPECT_EQ(got.duration, want.duration);
  EXPECT_EQ(got.time, want.time);
  EXPECT_EQ(got.RGB_Permut, want.RGB_Permut);
}

// The base line TFireBall::Create derives from a start y.
int32_t base_line(int32_t y, int32_t sinus_start, double y_distance) {
  // Mirrors Create's derivation of y_start; for y 750, Sin(45) and 120 this gives trunc(750 +
  // 84.85) = 834.
  return num::trunc32(y + num::sin_deg(sinus_start) * y_distance);
}

// s * r * U^1.2 as a launch stores it.
float spread_of(int32_t s, int32_t r, double u) {
  // s is the sign (1 or -1), r the drawn range and u the uniform draw; the exponent and the result
  // are both single precision, so with u = 0 the spread is 0.
  return num::single(s * r * std::pow(u, num::f32(1.2f)));
}

Tfirework rocket(uint8_t typ, int32_t start_x, int32_t start_y, int32_t way_x, int32_t way_y,
                 int32_t time, float duration) {
  // Only the rocket fields are set; a burst reads these, its type and its timing.
  Tfirework r;
  r.typ = typ;
  r.rocket_start_x = start_x;
  r.rocket_start_y = start_y;
  r.rocket_way_x = way_x;
  r.rocket_way_y = way_y;
  r.time = time;
  r.duration = duration;
  return r;
}

// One clock value serves as both hp.now and Create's time, so sound cue times and ball times can
// be compared with it directly.
constexpr int32_t launch_now = 50000;

// ---------------------------------------------------------------------------------------------
// RandomPermutation and the sounds

TEST(RandomPermutation, SmallSizesDrawNothing) {
  // Sizes below 2 return {0} without drawing, including 0 and negative sizes.
  for (int32_t n : {0, -5, 1}) {
    Fireworks show(100, 100);
    EXPECT_EQ(RandomPermutation(show.ctx, n), std::vector<int32_t>{0}) << n;
    EXPECT_TRUE(show.random().log().empty()) << n;
  }
}

TEST(RandomPermutation, MovesTheDrawnElementKeepingTheOthersInOrder) {
  // r2 is the first draw, over 0..2, and r1 the second, over 0..1.
  struct Case {
    int32_t r2, r1;
    std::vector<int32_t> order;
  };
  // Starting from {0, 1, 2}: r2 = 0 moves 0 to the end, giving {1, 2, 0}; then r1 = 0 moves 1 to
  // the second place, giving {2, 1, 0}.
  const Case cases[] = {
      {0, 1, {1, 2, 0}},
      {0, 0, {2, 1, 0}},
      {2, 1, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    Fireworks show(100, 100);
    std::vector<int32_t> got;
    show.expect_draws({R(0, 2, c.r2), R(0, 1, c.r1)},
                      [&] { got = RandomPermutation(show.ctx, 3); });
    EXPECT_EQ(got, c.order) << c.r2 << ", " << c.r1;
  }
  // Four elements: the first draw is for the last place; 0 moved to the end shifts the rest.
  Fireworks show(100, 100);
  std::vector<int32_t> got;
  // {0, 1, 2, 3}: a draw of 0 over 0..3 moves 0 last, giving {1, 2, 3, 0}; draws of 2 and then 1
  // leave 3 and 2 where they are.
  show.expect_draws({R(0, 3, 0), R(0, 2, 2), R(0, 1, 1)},
                    [&] { got = RandomPermutation(show.ctx, 4); });
  EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3, 0}));
}

TEST(FireworkSounds, LoadedInOrderNotLooping) {
  Fireworks show(100, 100);
  const auto& calls = show.hp.sound_calls();
  ASSERT_EQ(calls.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    const std::string path = "sounds/sound-" + std::to_string(i) + ".ogg";
    // The seven sounds are loaded in index order as sound-0 to sound-6, none looping.
    EXPECT_EQ(calls[i].kind, SoundCall::Kind::load);
    EXPECT_EQ(calls[i].path, path);
    ASSERT_TRUE(show.ctx.FireworkSounds[i]);
    EXPECT_EQ(show.ctx.FireworkSounds[i]->path, path);
    EXPECT_FALSE(show.ctx.FireworkSounds[i]->loop);
  }
}

TEST(PlaySound, RateDepthAndAnUnclampedPan) {
  struct Case {
    int32_t x;
    double u_rate, u_depth;
    double rate, pan, depth;
  };
  // A uniform draw stays below 1; rate is 0.5 + 1.5 u and depth is 0.5 - u, so the limits are
  // approached but not reached.
  const double almost_one = 0.999999;
  // On this 1000-wide show the pan is (x - 500) / 300, so x 0 gives -5/3, beyond -1, and it is
  // passed on unclamped.
  const Case cases[] = {
      {500, 0, 0, 0.5, 0, 0.5},
      {0, almost_one, almost_one, 0.5 + 1.5 * almost_one, -5.0 / 3, 0.5 - almost_one},
      {200, 0.5, 0.25, 1.25, -1, 0.25},
      {800, 0.5, 0.75, 1.25, 1, -0.25},
      {1000, 0.5, 0.5, 1.25, 5.0 / 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Fireworks show(1000, 1000);
    // The cue's time is read from the platform clock, not passed in.
    show.hp.now = 777;
    show.expect_draws({U(c.u_rate), U(c.u_depth)}, [&] {
      EXPECT_EQ(Tfirework::play_sound(show.ctx, 4, c.x), 0);
    });
    const auto calls = show.played();
    ASSERT_EQ(calls.size(), 5u);
    expect_sound(calls, 0, 4, c.rate, c.pan, c.depth, 777);
    // For u in [0, 1) the rate lies in [0.5, 2) and the depth in (-0.5, 0.5].
    EXPECT_GE(calls[1].value, 0.5);
    EXPECT_LT(calls[1].value, 2.0);
    EXPECT_GT(calls[3].value, -0.5);
    EXPECT_LE(calls[3].value, 0.5);
  }
}

// ---------------------------------------------------------------------------------------------
// The launch kinds, on a 1000 x 1000 desktop: trunc(0.7 H) = 699, trunc(0.02 H) = 19 and
// trunc(0.01 H) = 9 show single-precision fractions.

TEST(FireworkCreate, GroundFlash) {
  // Kinds 1 and 3 both make a ground flash, as do all kinds up to 3.
  for (int32_t typ : {1, 3}) {
    SCOPED_TRACE(typ);
    Fireworks show(1000, 1000);
    show.hp.now = launch_now;
    // The kind, then x over 250..750, then the two uniform draws of the sound: 0.5 gives rate 1.25
    // and 0.25 gives depth 0.25.
    show.expect_draws({R(1, 13, typ), R(250, 750, 300), U(0.5), U(0.25)}, [&] {
      EXPECT_EQ(Tfirework::Create(show.ctx, launch_now), 0);
    });
    const auto balls = show.balls();
    ASSERT_EQ(balls.size(), 1u);
    // A size-3 ball with no travel at (300, 750), living 120 ms, and no rocket added.
    expect_ball(balls[0], {3, 300, 750, 0, 0, 0, 0, 120, launch_now, {0, 1, 2}});
    EXPECT_TRUE(show.ctx.FireworkList.empty());
    const auto calls = show.played();
    EXPECT_EQ(calls.size(), 5u);
    expect_sound(calls, 0, 0, 1.25, -200 / 300.0, 0.25, launch_now);
  }
}

TEST(FireworkCreate, ArcingBallDrawsAnOrderFirstAndKeepsTheFixedOne) {
  Fireworks show(1000, 1000);
  show.hp.now = launch_now;
  // Kind 4 draws an order, which would be {2, 0, 1}, yet the ball keeps {0, 1, 2}; then x 600, a
  // sign of 1 that makes the sideways travel -220, and a height of 120.
  show.expect_draws({R(1, 13, 4), R(0, 2, 1), R(0, 1, 0),  // an order, drawn before x
                     R(200, 750, 600), R(0, 1, 1), R(200, 250, 220), R(100, 150, 120), U(0),
                     U(0.5)},
                    [&] { Tfirework::Create(show.ctx, launch_now); });
  const auto balls = show.balls();
  ASSERT_EQ(balls.size(), 1u);
  expect_ball(balls[0], {0, 600, base_line(750, 45, 120), -220, 120, 45, 90, 600, launch_now,
                         {0, 1, 2}});
  EXPECT_EQ(balls[0].y_start, 834);
  const auto calls = show.played();
  EXPECT_EQ(calls.size(), 5u);
  // Sound 1: U(0) gives rate 0.5 and U(0.5) gives depth 0; x 600 gives pan 100/300.
  expect_sound(calls, 0, 1, 0.5, 100 / 300.0, 0, launch_now);
}

TEST(FireworkCreate, FountainOfNineBallsStartedApartWithOneSoundAtTheLaunch) {
  Fireworks show(1000, 1000);
  show.hp.now = launch_now;
  // Kind 5, x 400, then an order: draws 2 and 0 turn {0, 1, 2} into {1, 0, 2}.
  std::vector<Draw> draws{R(1, 13, 5), R(200, 750, 400), R(0, 2, 2), R(0, 1, 0)};
  for (int32_t k = 0; k <= 8; ++k) {
    // Each of the nine balls draws its sideways travel, height and sinus distance, in that order.
    draws.push_back(R(-30, 30, 7 * k - 28));
    draws.push_back(R(60, 80, 60 + k));
    draws.push_back(R(120, 160, 120 + 5 * k));
  }
  // The sound comes after all balls: 0.2 gives rate 0.8 and 0.9 gives depth -0.4.
  draws.push_back(U(0.2));
  draws.push_back(U(0.9));
  show.expect_draws(draws, [&] { Tfirework::Create(show.ctx, launch_now); });

  const auto balls = show.balls();
  ASSERT_EQ(balls.size(), 9u);
  for (int32_t k = 0; k <= 8; ++k) {
    SCOPED_TRACE(k);
    // Every ball starts 300 ms after the one before and shares the order, the start point and the
    // 2000 ms life.
    expect_ball(balls[k], {0, 400, 750, static_cast<float>(7 * k - 28),
                           static_cast<float>(60 + k), 0, 120 + 5 * k, 2000,
                           launch_now + 300 * k, {1, 0, 2}});
  }
  EXPECT_EQ(balls[8].time, launch_now + 2400);
  const auto calls = show.played();
  EXPECT_EQ(calls.size(), 5u);
  expect_sound(calls, 0, 6, 0.8, -100 / 300.0, -0.4, launch_now);
}

TEST(FireworkCreate, RocketJoinsTheListSilently) {
  for (int32_t typ : {6, 9}) {
    SCOPED_TRACE(typ);
    Fireworks show(1000, 1000);
    // Start x 200..750, start y 750..800, travel x -200..200, climb 600..699 (699 being trunc(0.7
    // H)) and duration 1500..2000; no balls and no sound.
    show.expect_draws({R(1, 13, typ), R(200, 750, 300), R(750, 800, 780), R(-200, 200, -150),
                       R(600, 699, 650), R(1500, 2000, 1800)},
                      [&] { Tfirework::Create(show.ctx, launch_now); });
    ASSERT_EQ(show.ctx.FireworkList.size(), 1u);
    const Tfirework& r = show.ctx.FireworkList.front();
    EXPECT_EQ(r.typ, typ);
    EXPECT_EQ(r.rocket_start_x, 300);
    EXPECT_EQ(r.rocket_start_y, 780);
    EXPECT_EQ(r.rocket_way_x, -150);
    EXPECT_EQ(r.rocket_way_y, 650);
    EXPECT_EQ(r.time, launch_now);
    EXPECT_EQ(r.duration, 1800.0f);
    EXPECT_TRUE(show.ctx.FireBallList.empty());
    EXPECT_TRUE(show.played().empty());
  }
}

TEST(FireworkCreate, CrackleAboveTheTownMakesNPlusOneSilentSparks) {
  struct Case {
    int32_t typ, n, low;
    float duration;
  };
  // Kinds 10 and 13 take n and the spread's lower bound as these cases give them; each also has
  // its own duration.
  for (const Case& c : {Case{10, 25, 12, 1500}, Case{13, 30, 15, 1800}}) {
    SCOPED_TRACE(c.n);
    Fireworks show(1000, 1000);
    // x is TownX - 20 = 480 and y is TownY - 15 = 635, from the offset draws over -50..50 and
    // 9..19.
    show.ctx.TownX = 500;
    show.ctx.TownY = 650;
    // Draws 0 and 0 turn {0, 1, 2} into {1, 2, 0} and then {2, 1, 0}.
    std::vector<Draw> draws{R(1, 13, c.typ), R(0, 2, 0), R(0, 1, 0), R(25, 30, c.n),
                            R(-50, 50, -20), R(9, 19, 15)};
    // span counts the values in low..n, so low + k % span stays inside the range.
    const int32_t span = c.n - c.low + 1;
    for (int32_t k = 0; k <= c.n; ++k) {
      // Per spark: sign, spread range, uniform, height over low..n, sinus start 45..90, then a
      // delay of 0..100 ms.
      draws.push_back(R(0, 1, k % 2));
      draws.push_back(R(c.low, c.n, c.low + k % span));
      draws.push_back(U(k / (c.n + 1.0)));
      draws.push_back(R(c.low, c.n, c.n - k % span));
      draws.push_back(R(45, 90, 45 + k));
      draws.push_back(R(0, 100, 3 * k));
    }
    show.expect_draws(draws, [&] { Tfirework::Create(show.ctx, launch_now); });

    const auto balls = show.balls();
    ASSERT_EQ(balls.size(), static_cast<size_t>(c.n + 1));
    for (int32_t k = 0; k <= c.n; ++k) {
      SCOPED_TRACE(k);
      const int32_t y_distance = c.n - k % span;
      // Size 4, x 480, y derived from 635, sinus distance 135, and time launch_now plus the drawn
      // delay.
      expect_ball(balls[k], {4, 480, base_line(635, 45 + k, y_distance),
                             spread_of(1 - 2 * (k % 2), c.low + k % span, k / (c.n + 1.0)),
                             static_cast<float>(y_distance), 45 + k, 135, c.duration,
                             launch_now + 3 * k, {2, 1, 0}});
    }
    EXPECT_TRUE(show.played().empty());
  }
}

// ---------------------------------------------------------------------------------------------
// Rockets in flight and their bursts

TEST(RocketFlight, FliesUntilItsDurationAndBurstsAtTheFirstLaterReading) {
  struct Reading {
    int32_t after;
    uint8_t burst;
  };
  // flying returns 0 while the elapsed time is below the duration and 1 from the first reading at
  // or past it.
  for (const Reading& r : {Reading{0, 0}, Reading{750, 0}, Reading{1499, 0}, Reading{1500, 1},
                           Reading{2200, 1}}) {
    SCOPED_TRACE(r.after);
    Fireworks show(1000, 1000);
    const Tfirework flight = rocket(6, 500, 900, -300, 600, 10000, 1500);
    EXPECT_EQ(flight.flying(show.ctx, 10000 + r.after), r.burst);
    // A burst of kind 6 adds exactly one ball.
    EXPECT_EQ(show.ctx.FireBallList.size(), static_cast<size_t>(r.burst));
  }
}

TEST(RocketFlight, SparkInAboutHalfTheFramesOnTheStraightPath) {
  Fireworks show(1000, 1000);
  const Tfirework flight = rocket(7, 100, 800, 40, 300, 0, 1000);
  const uint64_t before = show.canvas().operations();
  // A first draw of 0 skips the spark, with no further draw and no canvas operation.
  show.expect_draws({R(0, 1, 0)}, [&] { EXPECT_EQ(flight.flying(show.ctx, 500), 0); });
  EXPECT_EQ(show.canvas().operations(), before);

  show.expect_draws({R(0, 1, 1), R(0, 255, 77)},
                    [&] { EXPECT_EQ(flight.flying(show.ctx, 500), 0); });
  // Halfway: (100 + 20, 800 - 150), a 1 x 4 spark between red and yellow, opaque.
  const Rgb spark{255, 77, 0}, black{0, 0, 0};
  // The position is start plus travel times the fraction of the life: x = 100 + 40 * 0.5, y = 800
  // - 300 * 0.5.
  for (int y = 650; y <= 653; ++y) EXPECT_EQ(show.rgb_at(120, y), spark) << y;
  EXPECT_EQ(show.rgb_at(120, 649), black);
  EXPECT_EQ(show.rgb_at(120, 654), black);
  EXPECT_EQ(show.rgb_at(119, 650), black);
  EXPECT_EQ(show.rgb_at(121, 650), black);
  EXPECT_TRUE(show.ctx.FireBallList.empty());
}

TEST(RocketBurst, GlowBurstPastTheEndOfThePath) {
  // 1515 ms of 1500 gives b = 1.01: x = 500 - 1.01 * 300 = 197, y = 900 - 1.01 * 600 = 294.
  Fireworks show(1000, 1000);
  show.hp.now = 1515;
  const Tfirework flight = rocket(6, 500, 900, -300, 600, 0, 1500);
  // Travel 5, height 70, sinus distance 140, life 2000, then an order: draws 1 and 1 turn {0, 1,
  // 2} into {0, 2, 1}; two uniforms of 0.5 give rate 1.25 and depth 0.
  show.expect_draws({R(-20, 20, 5), R(50, 100, 70), R(120, 160, 140), R(1500, 2500, 2000),
                     R(0, 2, 1), R(0, 1, 1), U(0.5), U(0.5)},
                    [&] { EXPECT_EQ(flight.flying(show.ctx, 1515), 1); });
  const auto balls = show.balls();
  ASSERT_EQ(balls.size(), 1u);
  expect_ball(balls[0], {2, 197, base_line(294, 45, 70), 5, 70, 45, 140, 2000, 1515, {0, 2, 1}});
  // The pan of x 197 lies beyond -1 and is passed on as it is.
  expect_sound(show.played(), 0, 0, 1.25, -303 / 300.0, 0, 1515);
}

TEST(RocketBurst, ChainBurstStartsItsBallsOneAfterAnother) {
  // b = 1.01: xr = 500 - 1.01 * 301 = 195.99 in single precision; X = 195, Y = 294.
  Fireworks show(1000, 1000);
  show.hp.now = 1515;
  const Tfirework flight = rocket(7, 500, 900, -301, 600, 0, 1500);
  // A draw of 9 makes 10 balls; draws 2 and 1 leave the order at {0, 1, 2}.
  std::vector<Draw> draws{R(9, 19, 9), R(0, 2, 2), R(0, 1, 1)};
  for (int32_t k = 0; k <= 9; ++k) {
    // Per ball: x offset over -5..5, so x_start = 195 + k - 5; sign; uniform; height 100..150;
    // sinus start 45..90.
    draws.push_back(R(-5, 5, k - 5));
    draws.push_back(R(0, 1, k % 2));
    draws.push_back(U(0.1 * k));
    draws.push_back(R(100, 150, 100 + k));
    draws.push_back(R(45, 90, 90 - k));
  }
  // Sound index 4 or 5, then U(0) for rate 0.5 and U(0) for depth 0.5.
  draws.push_back(R(4, 5, 5));
  draws.push_back(U(0));
  draws.push_back(U(0));
  show.expect_draws(draws, [&] { EXPECT_EQ(flight.flying(show.ctx, 1515), 1); });

  const auto balls = show.balls();
  ASSERT_EQ(balls.size(), 10u);
  for (int32_t k = 0; k <= 9; ++k) {
    SCOPED_TRACE(k);
    // The spread range is fixed at 200, and each ball starts 60 ms after the one before.
    expect_ball(balls[k], {1, 190 + k, base_line(294, 90 - k, 100 + k),
                           spread_of(1 - 2 * (k % 2), 200, 0.1 * k),
                           static_cast<float>(100 + k), 90 - k, 135, 1200, 1515 + 60 * k,
                           {0, 1, 2}});
  }
  expect_sound(show.played(), 0, 5, 0.5, (195 - 500) / 300.0, 0.5, 1515);
}

TEST(RocketBurst, GreatBurstGrowsWithTheClimb) {
  // On a desktop 1080 high the climb lies from 648 to 755 (trunc(0.7 H) is 755, not 756).
  struct Case {
    int32_t way_y, m, low, high;
    float duration;
  };
  // Between these two climbs the ball count, the height range and the life all grow; kinds 8 and 9
  // give the same burst.
  for (const Case& c : {Case{648, 137, 82, 164, 2340}, Case{755, 159, 95, 190, 2780}}) {
    SCOPED_TRACE(c.way_y);
    for (uint8_t typ : {8, 9}) {
      Fireworks show(1920, 1080);
      // Nothing is scripted, so only counts, ranges and bounds are checked, not exact values.
      show.random().clear_log();
      const Tfirework flight = rocket(typ, 900, 850, 100, c.way_y, 0, 1500);
      EXPECT_EQ(flight.flying(show.ctx, 1500), 1);

      const auto balls = show.balls();
      ASSERT_EQ(balls.size(), static_cast<size_t>(c.m + 1));
      for (const TFireBall& b : balls) {
        EXPECT_EQ(b.size, 0);
        // At the end of the path x is 900 + 100 = 1000.
        EXPECT_EQ(b.x_start, 1000);
        EXPECT_EQ(b.duration, c.duration);
        EXPECT_GE(b.y_distance, c.low);
        EXPECT_LE(b.y_distance, c.high);
        EXPECT_GE(b.time, 1500);
        EXPECT_LE(b.time, 1600);
        EXPECT_EQ(b.sinus_distance, 135);
      }
      // Two draws of the order, six per ball (two over the spread's range), then the sound.
      const auto& log = show.random().log();
      ASSERT_EQ(log.size(), 2 + 6 * balls.size() + 3);
      size_t spread_draws = 0;
      for (const auto& d : log) spread_draws += d.is_range && d.a == c.low && d.b == c.high;
      EXPECT_EQ(spread_draws, 2 * balls.size());
      const auto calls = show.played();
      ASSERT_EQ(calls.size(), 5u);
      // The third draw from the end picks the sound, 2 or 3, and the cued path must carry the same
      // index.
      const std::string index = std::to_string(static_cast<int>(log[log.size() - 3].result));
      EXPECT_EQ(log[log.size() - 3].a, 2);
      EXPECT_EQ(log[log.size() - 3].b, 3);
      EXPECT_EQ(calls[0].path, "sounds/sound-" + index + ".ogg");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// ControlAll

TEST(FireworkControlAll, BurstsDueRocketsInLaunchOrderAndKeepsTheRest) {
  Fireworks show(1000, 1000);
  show.hp.now = 1700;
  // Launched at 0, 100 and 1000 with 1500 ms flights: at 1700 the first two are due and the third
  // has 700 ms flown.
  show.ctx.FireworkList.push_back(rocket(6, 300, 900, 0, 600, 0, 1500));
  show.ctx.FireworkList.push_back(rocket(6, 600, 900, 0, 600, 100, 1500));
  show.ctx.FireworkList.push_back(rocket(6, 800, 900, 0, 600, 1000, 1500));
  EXPECT_EQ(Tfirework::ControlAll(show.ctx, 1700), 0);

  ASSERT_EQ(show.ctx.FireworkList.size(), 1u);
  EXPECT_EQ(show.ctx.FireworkList.front().rocket_start_x, 800);
  const auto balls = show.balls();
  ASSERT_EQ(balls.size(), 2u);
  // Bursts follow list order, each glow ball at its rocket's start x because the travel x is 0.
  EXPECT_EQ(balls[0].x_start, 300);
  EXPECT_EQ(balls[1].x_start, 600);
  const auto calls = show.played();
  ASSERT_EQ(calls.size(), 10u);
  // Each burst plays five calls; the pan of each is the third, giving -200/300 for x 300 and
  // 100/300 for x 600.
  EXPECT_NEAR(calls[2].value, -200 / 300.0, 1e-6);
  EXPECT_NEAR(calls[7].value, 100 / 300.0, 1e-6);
  EXPECT_EQ(show.canvas().state().blend, platform::Blend::alpha);
}

TEST(FireworkControlAll, WithNoRocketStillDrawsAndRetiresTheFireBalls) {
  Fireworks show(1000, 1000);
  const std::array<int32_t, 3> order{0, 1, 2};
  TFireBall::Create(show.ctx, 0, 100, 100, 0, 0, 0, 0, 100, 0, order);  // finished at 200
  TFireBall::Create(show.ctx, 0, 200, 100, 0, 0, 0, 0, 500, 0, order);
  const uint64_t before = show.canvas().operations();
  EXPECT_EQ(Tfirework::ControlAll(show.ctx, 200), 0);
  // Only the live ball is drawn; the finished one is removed without drawing.
  EXPECT_EQ(show.canvas().operations() - before, 1u);
  ASSERT_EQ(show.ctx.FireBallList.size(), 1u);
  EXPECT_EQ(show.ctx.FireBallList.front().x_start, 200);
}

// ---------------------------------------------------------------------------------------------
// The whole show in simulated time, through the fireworks and into the finale

TEST(FireworksPhase, RunInSimulatedTime) {
  HeadlessPlatform hp(160, 120);
  hp.step = 40;
  ShowContext ctx(hp);

  // Keyed by launch time, each entry holds the last state seen of that rocket.
  std::map<int32_t, Tfirework> rockets;  // every rocket seen in flight, by launch time
  uint64_t last_operations = 0;
  int32_t bells_at = 0;
  bool bells = false;
  size_t fireworks_frames = 0, frames_with_balls = 0;
  // Frames that broke a rule, counted rather than reported one by one.
  size_t overdue_rockets = 0, finished_balls = 0, undrawn_balls = 0;
  // Runs at every present and reads what the show's last ControlAll left in both lists.
  hp.on_present = [&](HeadlessPlatform& p, int presents) {
    const int32_t now = p.now;
    const uint64_t operations = ctx.canvas().operations();
    // drawn counts the canvas operations since the previous present.
    const uint64_t drawn = operations - last_operations;
    last_operations = operations;
    // Finds the church bells once and keeps their start time for the stop below.
    if (!bells)
      for (const SoundCall& c : p.sound_calls())
        if (c.kind == SoundCall::Kind::play && c.path == "sounds/churchbells.ogg") {
          bells = true;
          bells_at = c.at;
        }
    // What this frame's ControlAll left: rockets still in flight, balls not yet finished.
    for (const Tfirework& r : ctx.FireworkList) {
      // elapsed_ms is the same wrap-aware difference the balls use, so a rocket still listed must
      // not be due.
      overdue_rockets += !(num::elapsed_ms(now, r.time) < r.duration);
      rockets[r.time] = r;
    }
    uint64_t alive = 0;
    for (const TFireBall& b : ctx.FireBallList) {
      const int32_t age = num::elapsed_ms(now, b.time);
      finished_balls += !(age < b.duration);
      // Balls whose time has not come are counted neither as alive nor as owed a draw.
      alive += age >= 0;
    }
    if (!ctx.FireBallList.empty() || !ctx.FireworkList.empty()) ++fireworks_frames;
    if (alive > 0) ++frames_with_balls;
    // Every live ball was drawn once this frame, besides the scene and the near village (the
    // first present, start-up's, draws nothing).
    undrawn_balls += presents > 1 && drawn < alive + 2;
    // Three seconds after the bells Escape is pressed, and the show ends through end_process,
    // which the headless platform throws as ProcessEnd.
    if (bells && num::elapsed_ms(now, bells_at) > 3000) p.press(platform::key_escape);
  };
  try {
    RunShow(ctx);
  } catch (const ProcessEnd& end) {
    // The show must end with code 0.
    EXPECT_EQ(end.code, 0);
  }
  ASSERT_TRUE(bells);
  EXPECT_EQ(overdue_rockets, 0u);
  EXPECT_EQ(finished_balls, 0u);
  EXPECT_EQ(undrawn_balls, 0u);
  // The lower bounds make sure the fireworks ran long enough for the counts below to mean
  // something.
  EXPECT_GT(fireworks_frames, 1000u);
  EXPECT_GT(frames_with_balls, 500u);

  // The launches, by kind, from the draws of their kind.
  int ground = 0, arcing = 0, fountain = 0, crackle = 0, launched_rockets = 0;
  // Every launch draws its kind over 1..13 first, so these draws count launches by kind.
  for (const auto& d : hp.scripted_random().log()) {
    if (!d.is_range || d.a != 1 || d.b != 13) continue;
    const int typ = static_cast<int>(d.result);
    ground += typ <= 3;
    arcing += typ == 4;
    fountain += typ == 5;
    launched_rockets += typ >= 6 && typ <= 9;
    crackle += typ >= 10;
  }
  // 26 launches in the fireworks, then one every 250 ms and a frame in the last 3 s.
  const int launches = ground + arcing + fountain + crackle + launched_rockets;
  // 26 launches, plus the later ones about every 250 ms, give 34 to 38.
  EXPECT_GE(launches, 26 + 8);
  EXPECT_LE(launches, 26 + 12);
  // Each launched rocket must have been seen in flight at least once, under its own launch time.
  EXPECT_EQ(static_cast<int>(rockets.size()), launched_rockets);

  // Bursts: every rocket seen that has left the list.
  int glow = 0, chain = 0, great = 0;
  // A rocket seen in flight but gone from the list has burst.
  for (const auto& [time, r] : rockets) {
    bool in_flight = false;
    for (const Tfirework& f : ctx.FireworkList) in_flight |= f.time == time;
    if (in_flight) continue;
    glow += r.typ == 6;
    chain += r.typ == 7;
    great += r.typ >= 8;
  }
  std::map<std::string, int> cues;
  for (const SoundCall& c : hp.sound_calls())
    if (c.kind == SoundCall::Kind::cue) ++cues[c.path];
  auto cued = [&](int i) { return cues["sounds/sound-" + std::to_string(i) + ".ogg"]; };
  // Sound 0 serves ground flashes and glow bursts, 1 arcs, 2 or 3 great bursts, 4 or 5 chains and
  // 6 fountains; rockets and crackles cue nothing.
  EXPECT_EQ(cued(0), ground + glow);
  EXPECT_EQ(cued(1), arcing);
  EXPECT_EQ(cued(2) + cued(3), great);
  EXPECT_EQ(cued(4) + cued(5), chain);
  EXPECT_EQ(cued(6), fountain);
  EXPECT_GT(glow + chain + great, 0);
}

}  // namespace
