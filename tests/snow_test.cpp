// The snowflakes: how many are made and how deep, how they are created, stepped, restarted and
// drawn, and the drawing state they leave behind.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/headless/headless.h"
#include "show/context.h"
#include "show/show.h"
#include "show/snow.h"

namespace {

using platform::argb;
using platform::Blend;
using platform::Canvas;
using platform::PixelBuffer;
using platform::headless::HeadlessPlatform;
using platform::headless::ScriptedRandom;

// A show on the headless platform with an open display and a 9 x 9 opaque white flake sprite,
// centred on its handle like the show's own.
struct Snow {
  HeadlessPlatform hp;
  ShowContext ctx{hp};

  Snow(int w, int h) : hp(w, h) {
    hp.open(w, h, 32, 60);
    ctx.ScreenWidth = w;
    ctx.ScreenHeight = h;
    PixelBuffer star(9, 9);
    for (auto& p : star.pixels()) p = argb(255, 255, 255, 255);
    ctx.SnowFlakeImage = canvas().make_image(star);
    ctx.SnowFlakeImage->set_handle(4.5f, 4.5f);
  }
  Canvas& canvas() { return ctx.canvas(); }
  ScriptedRandom& random() { return hp.scripted_random(); }
  TSnowFlake& add(TSnowFlake flake) { return ctx.SnowFlakeList.emplace_back(flake); }
  uint32_t red_at(int x, int y) { return platform::red_of(canvas().pixel(x, y)); }
};

// ---------------------------------------------------------------------------------------------
// Making the flakes

struct SizeCase {
  int w, h;
  size_t flakes;
  double last_z;
};

TEST(MakeSnowFlakes, CountsAndDepthsFollowTheScreenSize) {
  const SizeCase cases[] = {
      {1920, 1080, 208, 0.9974},
      {1024, 768, 79, 0.9878},
      {800, 600, 49, 1.0},
      {99, 100, 1, 0.0625},  // 9900 pixels: N = 0, one flake
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    Snow snow(c.w, c.h);
    MakeSnowFlakes(snow.ctx);
    const auto& list = snow.ctx.SnowFlakeList;
    ASSERT_EQ(list.size(), c.flakes);
    EXPECT_EQ(list.front().z, 0.0625f);
    EXPECT_EQ(list.front().a, 0.34375f);
    EXPECT_NEAR(list.back().z, c.last_z, 1e-4);
    float previous = 0;
    for (const TSnowFlake& f : list) {
      EXPECT_GT(f.z, previous);  // far flakes first
      EXPECT_LE(f.z, 1.0f);
      previous = f.z;
    }
  }
}

TEST(MakeSnowFlakes, ExactEndsAndSecondDepth) {
  Snow hd(1920, 1080);
  MakeSnowFlakes(hd.ctx);
  EXPECT_NEAR(std::next(hd.ctx.SnowFlakeList.begin())->z, 0.0643, 1e-4);

  // 800 x 600 is a multiple of 10000 pixels: the last flake is exactly at depth 1.
  Snow svga(800, 600);
  MakeSnowFlakes(svga.ctx);
  EXPECT_EQ(svga.ctx.SnowFlakeList.back().z, 1.0f);
  EXPECT_EQ(svga.ctx.SnowFlakeList.back().a, 1.0f);
}

// The alpha 0.3 + 0.7 z formed in single precision, product and sum each rounded to a float:
// at 1920 x 1080, 37 of the 208 flakes come out one unit in the last place away from the sum
// formed in double and rounded once. Flakes 2 and 19 lie on either side; flake 0 agrees.
TEST(MakeSnowFlakes, AlphaIsFormedInSinglePrecision) {
  Snow snow(1920, 1080);
  MakeSnowFlakes(snow.ctx);
  const std::vector<TSnowFlake> flakes(snow.ctx.SnowFlakeList.begin(),
                                       snow.ctx.SnowFlakeList.end());
  struct Case {
    size_t i;
    float z, a;
  };
  for (const Case& c : {Case{0, 0x1p-4f, 0x1.6p-2f}, Case{2, 0x1.0f0776p-4f, 0x1.62a15p-2f},
                        Case{19, 0x1.a0159ep-4f, 0x1.7c03c8p-2f}}) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(flakes[c.i].z, c.z);
    EXPECT_EQ(flakes[c.i].a, c.a);
  }
  int off_double = 0;
  for (const TSnowFlake& f : flakes) {
    volatile float product = 0.7f * f.z;  // float arithmetic, no fused multiply-add
    volatile float sum = 0.3f + product;
    EXPECT_EQ(f.a, sum);
    off_double += f.a != static_cast<float>(double{0.3f} + double{0.7f} * f.z);
  }
  EXPECT_EQ(off_double, 37);
}

TEST(MakeSnowFlakes, EveryFlakeStartsAtOrAboveTheTopWithTheDrawsInOrder) {
  const int w = 320, h = 240;
  Snow snow(w, h);
  MakeSnowFlakes(snow.ctx);
  const auto& list = snow.ctx.SnowFlakeList;
  ASSERT_EQ(list.size(), 8u);
  for (const TSnowFlake& f : list) {
    EXPECT_GE(f.x, 0);
    EXPECT_LE(f.x, w);
    EXPECT_GE(f.y, -h);
    EXPECT_LE(f.y, 0.0f);
    EXPECT_EQ(f.y, std::trunc(f.y));
    EXPECT_GE(f.r, 0);
    EXPECT_LE(f.r, 359);
    EXPECT_GE(std::abs(f.r_plus), 2);
    EXPECT_LE(std::abs(f.r_plus), 6);
  }
  // Five draws per flake: x, y, r, the spin's magnitude, its sign.
  const auto& log = snow.random().log();
  ASSERT_EQ(log.size(), 5 * list.size());
  const int32_t ranges[5][2] = {{0, w}, {-h, 0}, {0, 359}, {2, 6}, {0, 1}};
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(log[i].is_range);
    EXPECT_EQ(log[i].a, ranges[i % 5][0]);
    EXPECT_EQ(log[i].b, ranges[i % 5][1]);
  }
}

// ---------------------------------------------------------------------------------------------
// Creating one flake

TEST(SnowFlakeCreate, ScriptedDrawsLandInTheirFields) {
  const int w = 200, h = 100;
  Snow snow(w, h);
  // x, y, r, magnitude, sign; the edges of x and y.
  snow.random().script({0, -h, 359, 6, 1});
  TSnowFlake::Create(snow.ctx, 0.5f);
  snow.random().script({w, 0, 0, 2, 0});
  TSnowFlake::Create(snow.ctx, 1.0f);

  const TSnowFlake& first = snow.ctx.SnowFlakeList.front();
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.y, -100.0f);
  EXPECT_EQ(first.z, 0.5f);
  EXPECT_FLOAT_EQ(first.a, 0.65f);
  EXPECT_EQ(first.r, 359);
  EXPECT_EQ(first.r_plus, -6);

  const TSnowFlake& second = snow.ctx.SnowFlakeList.back();  // appended at the end
  EXPECT_EQ(second.x, w);
  EXPECT_EQ(second.y, 0.0f);
  EXPECT_EQ(second.a, 1.0f);
  EXPECT_EQ(second.r, 0);
  EXPECT_EQ(second.r_plus, 2);
}

TEST(SnowFlakeCreate, SpinTakesOnlyTheTenValues) {
  Snow snow(100, 100);
  std::set<int32_t> seen;
  for (int magnitude = 2; magnitude <= 6; ++magnitude) {
    for (int sign = 0; sign <= 1; ++sign) {
      snow.random().script({50, -50, 10, double(magnitude), double(sign)});
      TSnowFlake::Create(snow.ctx, 0.25f);
      const int32_t r_plus = snow.ctx.SnowFlakeList.back().r_plus;
      EXPECT_EQ(r_plus, sign == 0 ? magnitude : -magnitude);
      seen.insert(r_plus);
    }
  }
  EXPECT_EQ(seen, (std::set<int32_t>{-6, -5, -4, -3, -2, 2, 3, 4, 5, 6}));
}

// ---------------------------------------------------------------------------------------------
// Stepping

struct ThresholdCase {
  std::optional<int32_t> last_move;  // none: no step yet
  int32_t now;
  bool steps;
};

TEST(SnowFlakeDrawAll, StepsOnlyWhenMoreThan50msPassed) {
  const ThresholdCase cases[] = {
      {1000, 1050, false},
      {1000, 1051, true},
      {std::nullopt, 100000, true},  // the first snow frame, at any reading
      {std::nullopt, 0, true},
      {std::nullopt, -30000, true},
      {0, 50, false},
      {INT32_MAX - 20, INT32_MIN + 30, true},  // 51 ms across the clock's wrap
      {INT32_MAX - 20, INT32_MIN + 29, false},
  };
  for (const ThresholdCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.last_move.value_or(-1) << " -> " << c.now);
    Snow snow(100, 100);
    TSnowFlake& f = snow.add({.x = 40, .y = 10, .z = 1, .a = 1, .r = 30, .r_plus = 4});
    snow.ctx.SnowFlakeLastMove = c.last_move;
    TSnowFlake::drawAll(snow.ctx, c.now);
    EXPECT_EQ(f.y, c.steps ? 15.0f : 10.0f);
    EXPECT_EQ(f.r, c.steps ? 34 : 30);
    EXPECT_EQ(f.x, 40);
    EXPECT_EQ(snow.ctx.SnowFlakeLastMove, c.steps ? std::optional(c.now) : c.last_move);
  }
}

TEST(SnowFlakeDrawAll, At60FramesASecondStepsEveryFourthFrame) {
  Snow snow(100, 100);
  TSnowFlake& f = snow.add({.x = 40, .y = -90, .z = 1, .a = 1, .r = 0, .r_plus = 2});
  snow.ctx.SnowFlakeLastMove = 500;
  std::vector<int32_t> stepped_at;
  for (int frame = 1; frame <= 60; ++frame) {
    const int32_t now = 500 + frame * 1000 / 60;  // 516, 533, 550, 566, ...
    const float before = f.y;
    TSnowFlake::drawAll(snow.ctx, now);
    if (f.y != before) stepped_at.push_back(now);
  }
  ASSERT_EQ(stepped_at.size(), 15u);
  EXPECT_EQ(stepped_at[0], 566);
  EXPECT_EQ(stepped_at[1], 633);
  EXPECT_EQ(stepped_at.back(), 1500);
}

struct RestartCase {
  int h;
  float restart_y;
};

TEST(SnowFlakeDrawAll, StaysAtTheBottomEdgeThenRestartsInPlace) {
  for (RestartCase c : {RestartCase{1080, -10.8f}, RestartCase{600, -6.0f}}) {
    SCOPED_TRACE(c.h);
    const int w = 64;
    Snow snow(w, c.h);
    snow.add({.x = 1, .y = 0, .z = 0.25f, .a = 0.475f, .r = 0, .r_plus = 3});
    TSnowFlake& f = snow.add({.x = 20, .y = float(c.h - 5), .z = 1, .a = 1, .r = 100,
                              .r_plus = -5});
    snow.add({.x = 3, .y = 0, .z = 0.5f, .a = 0.65f, .r = 0, .r_plus = 6});
    const TSnowFlake* place = &f;

    // A step that leaves y exactly at H keeps the flake there.
    TSnowFlake::drawAll(snow.ctx, 1000);
    EXPECT_EQ(f.y, float(c.h));
    EXPECT_EQ(f.x, 20);
    EXPECT_TRUE(snow.random().log().empty());

    // The next step carries it past H: restarted in the same call, with one draw for x.
    snow.random().script({double(w)});
    const uint64_t ops = snow.canvas().operations();
    TSnowFlake::drawAll(snow.ctx, 1100);
    EXPECT_EQ(snow.canvas().operations() - ops, 3u);  // not drawn again after the restart
    ASSERT_EQ(snow.random().log().size(), 1u);
    EXPECT_EQ(snow.random().log()[0].a, 0);
    EXPECT_EQ(snow.random().log()[0].b, w);
    EXPECT_EQ(f.x, w);
    EXPECT_EQ(f.y, c.restart_y);
    EXPECT_EQ(f.z, 1.0f);
    EXPECT_EQ(f.a, 1.0f);
    EXPECT_EQ(f.r_plus, -5);
    EXPECT_EQ(f.r, 90);  // the running rotation goes on
    auto it = snow.ctx.SnowFlakeList.begin();
    EXPECT_EQ(&*++it, place);  // still second
    EXPECT_EQ(snow.ctx.SnowFlakeList.size(), 3u);
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST(SnowFlakeDraw, DrawOnlySetsScaleAlphaRotationAndDrawsAtItsCentre) {
  Snow snow(64, 64);
  snow.canvas().set_color(255, 255, 255);
  const TSnowFlake& f = snow.add({.x = 20, .y = 30, .z = 1, .a = 0.5f, .r = 725, .r_plus = 2});
  const uint64_t ops = snow.canvas().operations();
  f.draw_only(snow.ctx);
  EXPECT_EQ(snow.canvas().operations() - ops, 1u);
  const platform::DrawState& s = snow.canvas().state();
  EXPECT_EQ(s.scale_x, 1.0f);
  EXPECT_EQ(s.scale_y, 1.0f);
  EXPECT_EQ(s.alpha, 0.5f);
  EXPECT_EQ(s.rotation, 725.0f);  // the running value, not reduced
  EXPECT_NEAR(snow.red_at(20, 30), 128, 1);  // centre: white at alpha a
  EXPECT_EQ(snow.red_at(30, 20), 0u);        // x and y not swapped
  EXPECT_EQ(snow.red_at(20, 45), 0u);

  TSnowFlake small{.x = 10, .y = 10, .z = 0.0625f, .a = 0.34375f, .r = -3, .r_plus = -3};
  small.draw_only(snow.ctx);
  EXPECT_EQ(snow.canvas().state().scale_x, 0.0625f);
  EXPECT_EQ(snow.canvas().state().scale_y, 0.0625f);
  EXPECT_EQ(snow.canvas().state().alpha, 0.34375f);
  EXPECT_EQ(snow.canvas().state().rotation, -3.0f);
}

TEST(SnowFlakeDraw, DrawAndMoveDrawsBeforeTheStep) {
  Snow snow(64, 64);
  TSnowFlake f{.x = 20, .y = 30, .z = 1, .a = 1, .r = 0, .r_plus = 2};
  EXPECT_EQ(f.draw_and_move(snow.ctx), 0);
  EXPECT_EQ(f.y, 35.0f);
  // The sprite covers rows 25.5 to 34.5: drawn at y = 30, not at 35.
  EXPECT_EQ(snow.red_at(20, 26), 255u);
  EXPECT_EQ(snow.red_at(20, 37), 0u);
  EXPECT_EQ(snow.canvas().state().rotation, 0.0f);  // drawn with r before it turned
  EXPECT_EQ(f.r, 2);
}

TEST(SnowFlakeDrawAll, LeavesScaleAlphaRotationFixedAndColourAndBlendAlone) {
  for (bool stepping : {false, true}) {
    for (Blend blend : {Blend::alpha, Blend::additive}) {
      SCOPED_TRACE(testing::Message() << "stepping " << stepping << " additive "
                                      << (blend == Blend::additive));
      Snow snow(64, 64);
      snow.add({.x = 5, .y = 5, .z = 0.5f, .a = 0.65f, .r = 17, .r_plus = 3});
      snow.add({.x = 40, .y = 20, .z = 0.75f, .a = 0.825f, .r = 200, .r_plus = -4});
      Canvas& canvas = snow.canvas();
      canvas.set_color(10, 20, 30);
      canvas.set_blend(blend);
      canvas.set_scale(0.75f, 0.75f);
      canvas.set_alpha(0.5f);
      canvas.set_rotation(33.0f);
      snow.ctx.SnowFlakeLastMove = 1000;
      TSnowFlake::drawAll(snow.ctx, stepping ? 1051 : 1050);
      const platform::DrawState& s = canvas.state();
      EXPECT_EQ(s.scale_x, 1.0f);
      EXPECT_EQ(s.scale_y, 1.0f);
      EXPECT_EQ(s.alpha, 1.0f);
      EXPECT_EQ(s.rotation, 0.0f);
      EXPECT_EQ(s.color, (platform::Rgb{10, 20, 30}));
      EXPECT_EQ(s.blend, blend);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// A very long run

TEST(SnowFlakeRotation, StaysInRangeAndKeepsItsAngleOverYears) {
  constexpr int64_t limit = int64_t{1} << 24;
  // Starting points near the bound in either direction, spinning outward.
  const std::pair<int64_t, int32_t> cases[] = {
      {limit - 12, 6}, {-(limit - 12), -6}, {limit - 1, 2}, {-limit, -3}, {limit, -6}};
  for (auto [start, r_plus] : cases) {
    SCOPED_TRACE(testing::Message() << start << " by " << r_plus);
    Snow snow(64, 64);
    TSnowFlake f{.x = 32, .y = 32, .z = 1, .a = 1, .r = int32_t(start), .r_plus = r_plus};
    int64_t exact = start;
    for (int step = 0; step < 5; ++step) {
      f.draw_and_move(snow.ctx);
      exact += r_plus;
      EXPECT_LE(std::abs(int64_t{f.r}), limit);
      EXPECT_EQ((exact - f.r) % 360, 0) << "the angle changed";
      if (std::abs(exact) <= limit) {
        EXPECT_EQ(f.r, exact) << "reduced too early";
      }
      f.draw_only(snow.ctx);
      EXPECT_EQ(double(snow.canvas().state().rotation), double(f.r));  // exact as a float
    }
  }

  // Years of steps are climbs to the bound, each followed by the reduction shown above. After
  // a reduction the flake turns on exactly, step by step, as a new flake does.
  Snow snow(16, 16);
  TSnowFlake f{.x = -1000, .y = 0, .z = 1, .a = 1, .r = int32_t(limit), .r_plus = 6};
  f.draw_and_move(snow.ctx);
  const int32_t reduced = f.r;
  ASSERT_LT(reduced, 360);
  for (int32_t k = 1; k <= 10000; ++k) {
    f.draw_and_move(snow.ctx);
    ASSERT_EQ(f.r, reduced + 6 * k);
  }
}

TEST(SnowFlakeRotation, ReducedAngleDrawsTheSamePixels) {
  // An asymmetric sprite, so that any change of angle shows.
  Snow snow(32, 32);
  PixelBuffer shape(9, 9);
  for (int i = 0; i < 9; ++i) {
    shape.set(i, 0, argb(255, 255, 255, 255));
    shape.set(0, i, argb(255, 255, 255, 255));
    shape.set(i, i, argb(128, 255, 255, 255));
  }
  snow.ctx.SnowFlakeImage = snow.canvas().make_image(shape);
  snow.ctx.SnowFlakeImage->set_handle(4.5f, 4.5f);

  // Just past the bound: the unreduced sum is still exact as a float (an even integer).
  const int32_t unreduced = (1 << 24) + 6;
  TSnowFlake f{.x = 16, .y = 16, .z = 1.5f, .a = 1, .r = (1 << 24), .r_plus = 6};
  f.draw_and_move(snow.ctx);
  ASSERT_LT(std::abs(f.r), 360);

  auto frame = [&](int32_t r) {
    snow.canvas().clear();
    TSnowFlake{.x = 16, .y = 16, .z = 1.5f, .a = 1, .r = r}.draw_only(snow.ctx);
    return snow.canvas().read_pixels(0, 0, 32, 32).pixels();
  };
  EXPECT_EQ(frame(f.r), frame(unreduced));
  EXPECT_NE(frame(f.r), frame(f.r + 90));  // the sprite does show its angle
}

// The whole show on the headless platform, its clock starting anywhere: a reading of the
// snowfall's first frame may be negative (a machine up more than 24.9 days) or small. That
// frame steps the flakes, and after it every fourth frame at 16 ms a frame, as always.
TEST(SnowFlakeDrawAll, TheFirstSnowFrameStepsWhateverTheClockReads) {
  for (int32_t start : {-2000000000, -30000, 0, 50, 100000}) {
    SCOPED_TRACE(start);
    HeadlessPlatform hp(160, 120);
    ShowContext ctx(hp);
    hp.now = start;
    hp.step = 16;
    std::optional<int32_t> snow_start;  // the reading of the first snowfall frame
    std::vector<bool> stepped;          // by snowfall frame
    float last_y = 0;
    hp.on_present = [&](HeadlessPlatform& p, int) {
      if (!snow_start)
        for (const auto& call : p.sound_calls())
          if (call.kind == platform::headless::SoundCall::Kind::play &&
              call.path == "sounds/snowmusic.ogg")
            snow_start = call.at;
      const float y = ctx.SnowFlakeList.empty() ? 0 : ctx.SnowFlakeList.front().y;
      if (snow_start) {
        stepped.push_back(y != last_y);
        EXPECT_EQ(ctx.SnowFlakeLastMove.has_value() && *ctx.SnowFlakeLastMove == p.now,
                  stepped.back());
      }
      last_y = y;
      if (stepped.size() == 40) p.press(platform::key_escape);
    };
    try {
      RunShow(ctx);
    } catch (const platform::headless::ProcessEnd&) {
    }
    ASSERT_TRUE(snow_start);
    ASSERT_EQ(stepped.size(), 40u);
    for (size_t k = 0; k < stepped.size(); ++k) EXPECT_EQ(stepped[k], k % 4 == 0) << k;
  }
}

}  // namespace
