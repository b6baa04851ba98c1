#include "show/snow.h"

#include "platform/numbers.h"
#include "show/context.h"

namespace {

// The running rotation is reduced by a multiple of 360 once its magnitude passes 2^24. Below
// that every integer is exact as a float, so r is the plain running sum and the canvas gets the
// exact angle; past it a float would round the angle, and a few hundred million steps later the
// int32 would overflow. At the fastest spin (6 degrees a step, 15 steps a second) the bound is
// reached after about two days of snow; the reduction keeps r modulo 360, so what is drawn is
// the same before and after it.
constexpr int32_t r_limit = 1 << 24;

}  // namespace

int32_t TSnowFlake::Create(ShowContext& ctx, float z) {
  TSnowFlake flake;
  flake.x = ctx.R(0, ctx.ScreenWidth);
  flake.y = static_cast<float>(ctx.R(-ctx.ScreenHeight, 0));
  flake.z = z;
  // In single precision: the product rounded to a float, then the sum. (Each is formed in
  // double and rounded once, which gives exactly the float result and leaves the compiler no
  // product to fuse.)
  flake.a = num::single(num::f32(0.3f) + num::single(num::f32(0.7f) * z));
  flake.r = ctx.R(0, 359);
  int32_t magnitude = ctx.R(2, 6);
  int32_t sign = ctx.R(0, 1);
  flake.r_plus = magnitude * (1 - 2 * sign);
  ctx.SnowFlakeList.push_back(flake);
  return 0;
}

int32_t TSnowFlake::restart(ShowContext& ctx) {
  x = ctx.R(0, ctx.ScreenWidth);
  y = num::single(num::f32(-0.01f) * ctx.ScreenHeight);
  return 0;
}

int32_t TSnowFlake::draw_only(ShowContext& ctx) const {
  platform::Canvas& canvas = ctx.canvas();
  canvas.set_scale(z, z);
  canvas.set_alpha(a);
  canvas.set_rotation(static_cast<float>(r));
  canvas.draw_image(*ctx.SnowFlakeImage, x, y);
  return 0;
}

uint8_t TSnowFlake::draw_and_move(ShowContext& ctx) {
  draw_only(ctx);
  r += r_plus;
  if (r > r_limit || r < -r_limit) r %= 360;
  y = num::single(double(y) + 5.0 * double(z));
  return double(y) > double(ctx.ScreenHeight) ? 1 : 0;
}

int32_t TSnowFlake::drawAll(ShowContext& ctx, int32_t now) {
  if (!ctx.SnowFlakeLastMove || num::elapsed_ms(now, *ctx.SnowFlakeLastMove) > 50) {
    for (TSnowFlake& flake : ctx.SnowFlakeList) {
      if (flake.draw_and_move(ctx) == 1) flake.restart(ctx);
    }
    ctx.SnowFlakeLastMove = now;
  } else {
    for (const TSnowFlake& flake : ctx.SnowFlakeList) flake.draw_only(ctx);
  }
  platform::Canvas& canvas = ctx.canvas();
  canvas.set_scale(1.0f, 1.0f);
  canvas.set_alpha(1.0f);
  canvas.set_rotation(0.0f);
  return 0;
}

void MakeSnowFlakes(ShowContext& ctx) {
  const int32_t pixels = ctx.ScreenWidth * ctx.ScreenHeight;
  const int32_t n = pixels / 10000;
  const double per_flake = pixels / 10000.0;  // not truncated: 207.36 for 1920 x 1080
  for (int32_t i = 0; i <= n; ++i) {
    const double depth = 0.25 + 0.75 * i / per_flake;
    TSnowFlake::Create(ctx, num::single(depth * depth));
  }
}
