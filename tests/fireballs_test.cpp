// Fire balls: the fade table, creating a ball, its life from waiting to finished, its colour
// and position, and what DrawAll leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "show/context.h"
#include "show/fireball.h"
#include "tests/support/fire_stage.h"

namespace {

using platform::Blend;
using platform::Rgb;

constexpr std::array<int32_t, 3> plain_order{0, 1, 2};

// A ball that stays at (x, y): both distances 0, so the given y is its base line.
void add_still_ball(FireStage& stage, int32_t x, int32_t y, float duration, int32_t time,
                    std::array<int32_t, 3> order = plain_order) {
  TFireBall::Create(stage.ctx, 0, x, y, 0, 0, 0, 0, duration, time, order);
}

// How many sprites the canvas drew during one DrawAll.
uint64_t draws_in(FireStage& stage, int32_t now) {
  const uint64_t before = stage.canvas().operations();
  TFireBall::DrawAll(stage.ctx, now);
  return stage.canvas().operations() - before;
}

// ---------------------------------------------------------------------------------------------
// FadeTable

TEST(FadeTable, TellingColumnsInAllThreeRows) {
  struct Column {
    int i, row0, row1, row2;
  };
  const Column columns[] = {
      {0, 255, 255, 255}, {1, 254, 253, 191},  {63, 254, 191, 75},  {64, 253, 190, 74},
      {127, 239, 127, 40}, {128, 238, 126, 40}, {191, 174, 63, 17}, {192, 173, 62, 17},
      {223, 105, 31, 8},  {254, 3, 0, 0},      {255, 0, 0, 0},
  };
  const FadeTableT table = MakeFadeTable();
  for (const Column& c : columns) {
    SCOPED_TRACE(c.i);
    EXPECT_EQ(table[0][c.i], c.row0);
    EXPECT_EQ(table[1][c.i], c.row1);
    EXPECT_EQ(table[2][c.i], c.row2);
  }
  // Further values of the curves that float or exact arithmetic would get wrong.
  EXPECT_EQ(table[0][100], 248);
  EXPECT_EQ(table[0][240], 54);
  EXPECT_EQ(table[0][250], 19);
  EXPECT_EQ(table[2][2], 179);
  EXPECT_EQ(table[2][16], 127);
  EXPECT_EQ(table[2][248], 1);
  EXPECT_EQ(table[2][251], 1);
  EXPECT_EQ(table[2][252], 0);
}

TEST(FadeTable, RowsFallFrom255To0WithTheSinglePrecisionSteps) {
  const FadeTableT table = MakeFadeTable();
  for (int i = 1; i <= 254; ++i) EXPECT_EQ(table[1][i], 254 - i) << "row 1, column " << i;
  for (int i = 1; i <= 63; ++i) EXPECT_EQ(table[0][i], 254) << "row 0, column " << i;
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(table[r][0], 255);
    EXPECT_EQ(table[r][255], 0);
    for (int i = 1; i < 256; ++i) EXPECT_LE(table[r][i], table[r][i - 1]) << r << ", " << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Create

TEST(FireBallCreate, SetsTheFieldsAndDerivesTheBaseLine) {
  FireStage stage(200, 150);
  TFireBall::Create(stage.ctx, 2, 150, 600, 12.5f, 120, 45, 90, 777.5f, 4321, plain_order);
  ASSERT_EQ(stage.ctx.FireBallList.size(), 1u);
  const TFireBall& ball = stage.ctx.FireBallList.back();
  EXPECT_EQ(ball.size, 2);
  EXPECT_EQ(ball.x_start, 150);
  EXPECT_EQ(ball.y_start, 684);  // 600 + Sin(45) * 120 = 684.85
  EXPECT_EQ(ball.x_distance, 12.5f);
  EXPECT_EQ(ball.y_distance, 120.0f);
  EXPECT_EQ(ball.sinus_start, 45);
  EXPECT_EQ(ball.sinus_distance, 90);
  EXPECT_EQ(ball.duration, 777.5f);
  EXPECT_EQ(ball.time, 4321);

  // No distances: the given y is the base line.
  TFireBall::Create(stage.ctx, 0, 10, 600, 0, 0, 45, 90, 100, 0, plain_order);
  EXPECT_EQ(stage.ctx.FireBallList.back().y_start, 600);
  // Balls join at the end, in order of creation.
  EXPECT_EQ(stage.ctx.FireBallList.front().x_start, 150);
}

TEST(FireBallCreate, KeepsItsOwnCopyOfTheFirstThreeEntries) {
  FireStage stage(200, 150);
  std::vector<int32_t> order{2, 0, 1, 1, 2};
  TFireBall::Create(stage.ctx, 0, 0, 0, 0, 0, 0, 0, 100, 0, order);
  order[0] = 1;
  order[1] = 1;
  order[2] = 1;
  TFireBall::Create(stage.ctx, 0, 0, 0, 0, 0, 0, 0, 100, 0, order);
  const std::array<int32_t, 3> first{2, 0, 1};
  const std::array<int32_t, 3> second{1, 1, 1};
  EXPECT_EQ(stage.ctx.FireBallList.front().RGB_Permut, first);
  EXPECT_EQ(stage.ctx.FireBallList.back().RGB_Permut, second);
}

// ---------------------------------------------------------------------------------------------
// The life of a ball: waiting, alive, finished

TEST(FireBallLife, DrawnFromItsTimeUntilItsDurationThenRemovedUndrawn) {
  struct Frame {
    int32_t now;
    uint64_t draws;
    size_t left;
  };
  // duration 120, time 1000; every frame a fresh ball so that each reading stands alone.
  const Frame frames[] = {
      {700, 0, 1},   // 300 ms ahead: waits
      {999, 0, 1},   {1000, 1, 1}, {1060, 1, 1},
      {1119, 1, 1},  {1120, 0, 0}, {5000, 0, 0},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.now);
    FireStage stage(200, 150);
    add_still_ball(stage, 50, 50, 120, 1000);
    EXPECT_EQ(draws_in(stage, f.now), f.draws);
    EXPECT_EQ(stage.ctx.FireBallList.size(), f.left);
  }
}

TEST(FireBallLife, ABallWithNoPositiveLifeIsRemovedUndrawnAtOnce) {
  for (float duration : {-400.0f, -1.0f, 0.0f}) {
    for (int32_t time : {900, 1000, 1100}) {
      SCOPED_TRACE(testing::Message() << duration << " ms from " << time);
      FireStage stage(200, 150);
      add_still_ball(stage, 50, 50, duration, time);
      EXPECT_EQ(draws_in(stage, 1000), 0u);
      EXPECT_TRUE(stage.ctx.FireBallList.empty());
    }
  }
}

TEST(FireBallLife, AWaitingBallIsKeptAcrossFramesUntilItsTimeComes) {
  FireStage stage(200, 150);
  add_still_ball(stage, 50, 50, 120, 1300);
  for (int32_t now = 1000; now < 1300; now += 16) {
    EXPECT_EQ(draws_in(stage, now), 0u) << now;
    EXPECT_EQ(stage.ctx.FireBallList.size(), 1u);
  }
  EXPECT_EQ(draws_in(stage, 1300), 1u);
}

TEST(FireBallLife, NeighboursFinishingInOneFrameAreBothRemoved) {
  FireStage stage(200, 150);
  add_still_ball(stage, 10, 10, 100, 0);   // finished at 150
  add_still_ball(stage, 20, 10, 100, 20);  // finished at 150
  add_still_ball(stage, 30, 10, 500, 0);   // alive
  add_still_ball(stage, 40, 10, 100, 40);  // finished at 150
  add_still_ball(stage, 50, 10, 500, 0);   // alive
  EXPECT_EQ(draws_in(stage, 150), 2u);
  ASSERT_EQ(stage.ctx.FireBallList.size(), 2u);
  EXPECT_EQ(stage.ctx.FireBallList.front().x_start, 30);
  EXPECT_EQ(stage.ctx.FireBallList.back().x_start, 50);
}

TEST(FireBallLife, AClockWrapBetweenTimeAndNowChangesNothing) {
  // 61 ms of a 120 ms life, once across the wrap and once far from it.
  FireStage wrapped(200, 150), plain(200, 150);
  add_still_ball(wrapped, 50, 50, 120, INT32_MAX - 10);
  add_still_ball(plain, 50, 50, 120, 1000);
  EXPECT_EQ(draws_in(wrapped, INT32_MIN + 50), 1u);
  EXPECT_EQ(draws_in(plain, 1061), 1u);
  EXPECT_EQ(wrapped.canvas().state().color, plain.canvas().state().color);
  EXPECT_EQ(wrapped.rgb_at(50, 50), plain.rgb_at(50, 50));
  // And it finishes on time across the wrap.
  EXPECT_EQ(draws_in(wrapped, INT32_MIN + 108), 1u);
  EXPECT_EQ(draws_in(wrapped, INT32_MIN + 109), 0u);
  EXPECT_TRUE(wrapped.ctx.FireBallList.empty());
}

// ---------------------------------------------------------------------------------------------
// Colour and position

TEST(FireBallDraw, ColourComesFromTheFadeTableColumnOfItsAge) {
  struct Case {
    int32_t now;  // of a 255 ms life starting at 0, so the column is now
    std::array<int32_t, 3> order;
    Rgb colour;
  };
  const Case cases[] = {
      {0, {0, 1, 2}, {255, 255, 255}},   {0, {2, 2, 1}, {255, 255, 255}},
      {63, {0, 1, 2}, {254, 191, 75}},   {127, {0, 1, 2}, {239, 127, 40}},
      {254, {0, 1, 2}, {3, 0, 0}},       {63, {2, 0, 1}, {75, 254, 191}},
      {127, {1, 1, 0}, {127, 127, 239}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    FireStage stage(200, 150);
    add_still_ball(stage, 50, 50, 255, 0, c.order);
    EXPECT_EQ(draws_in(stage, c.now), 1u);
    EXPECT_EQ(stage.canvas().state().color, c.colour);
  }
}

TEST(FireBallDraw, SpriteLandsWithItsCentreOnThePointUnderAdditiveBlending) {
  FireStage stage(200, 150);
  stage.paint_all(20, 30, 40);
  add_still_ball(stage, 50, 40, 255, 0);
  TFireBall::DrawAll(stage.ctx, 63);  // colour (254, 191, 75), added to the background
  const Rgb lit{255, 221, 115}, dark{20, 30, 40};
  for (int y = 38; y <= 41; ++y)
    for (int x = 48; x <= 51; ++x) EXPECT_EQ(stage.rgb_at(x, y), lit) << x << ", " << y;
  EXPECT_EQ(stage.rgb_at(47, 40), dark);
  EXPECT_EQ(stage.rgb_at(52, 40), dark);
  EXPECT_EQ(stage.rgb_at(50, 37), dark);
  EXPECT_EQ(stage.rgb_at(50, 42), dark);
}

TEST(FireBallDraw, FollowsItsPath) {
  struct Case {
    int32_t x_start, y;
    float x_distance, y_distance;
    int32_t sinus_start, sinus_distance;
    float duration;
    int32_t now;
    int centre_x, centre_y;
  };
  const Case cases[] = {
      // A third of the life: Sin(30) of the sideways travel.
      {100, 60, 40, 0, 0, 0, 300, 100, 120, 60},
      // Base line 684; halfway the sine stands at 90 degrees, 120 pixels above it.
      {100, 600, 0, 120, 45, 90, 1000, 500, 100, 564},
      // Base line 650, where Sin(90) = 1 puts the start on 630; halfway, Sin(180) = 0.
      {30, 630, 0, 20, 90, 180, 1000, 500, 30, 650},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.centre_y);
    FireStage stage(200, 700);
    TFireBall::Create(stage.ctx, 1, c.x_start, c.y, c.x_distance, c.y_distance, c.sinus_start,
                      c.sinus_distance, c.duration, 0, plain_order);
    TFireBall::DrawAll(stage.ctx, c.now);
    const Rgb black{0, 0, 0};
    EXPECT_NE(stage.rgb_at(c.centre_x - 2, c.centre_y - 2), black);
    EXPECT_NE(stage.rgb_at(c.centre_x + 1, c.centre_y + 1), black);
    EXPECT_EQ(stage.rgb_at(c.centre_x - 3, c.centre_y), black);
    EXPECT_EQ(stage.rgb_at(c.centre_x + 2, c.centre_y), black);
    EXPECT_EQ(stage.rgb_at(c.centre_x, c.centre_y - 3), black);
    EXPECT_EQ(stage.rgb_at(c.centre_x, c.centre_y + 2), black);
  }
}

// ---------------------------------------------------------------------------------------------
// The drawing state DrawAll leaves

TEST(FireBallDrawAll, EndsInAlphaBlendingWithTheLastBallsColour) {
  FireStage stage(200, 150);
  stage.canvas().set_blend(Blend::additive);
  TFireBall::DrawAll(stage.ctx, 0);  // an empty list
  EXPECT_EQ(stage.canvas().state().blend, Blend::alpha);

  add_still_ball(stage, 50, 50, 255, 0, {0, 1, 2});
  add_still_ball(stage, 60, 50, 255, 0, {2, 1, 0});
  TFireBall::DrawAll(stage.ctx, 63);
  EXPECT_EQ(stage.canvas().state().blend, Blend::alpha);
  EXPECT_EQ(stage.canvas().state().color, (Rgb{75, 191, 254}));
}

}  // namespace
