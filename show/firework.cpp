#include "show/firework.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/numbers.h"
#include "show/context.h"

namespace {

// Red follows FadeTable row 0, green row 1, blue row 2.
constexpr std::array<int32_t, 3> fixed_order{0, 1, 2};

// A clock reading ms after the reading t, wrapping as the clock does.
int32_t clock_after(int32_t t, int32_t ms) {
  return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(ms));
}

// 1 - 2 * R(0, 1): a random sign.
int32_t random_sign(ShowContext& ctx) { return 1 - 2 * ctx.R(0, 1); }

// U^1.2, the exponent a single-precision constant like every other fraction.
double spread(ShowContext& ctx) { return std::pow(ctx.U(), num::f32(1.2f)); }

// trunc(fraction * n) for a single-precision fraction.
int32_t part(float fraction, int32_t n) { return num::trunc32(num::f32(fraction) * n); }

}  // namespace

void LoadFireworkSounds(ShowContext& ctx) {
  for (int i = 0; i < 7; ++i)
    ctx.FireworkSounds[i] =
        ctx.platform.audio().load_sound("sounds/sound-" + std::to_string(i) + ".ogg", false);
}

std::vector<int32_t> RandomPermutation(ShowContext& ctx, int32_t n) {
  if (n < 1) return {0};
  std::vector<int32_t> order(n);
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  for (int32_t k = n - 1; k >= 1; --k) {
    const int32_t r = ctx.R(0, k);
    // The element at r moves to k; those between close up behind it, keeping their order.
    std::rotate(order.begin() + r, order.begin() + r + 1, order.begin() + k + 1);
  }
  return order;
}

// Every random draw below sits in a statement of its own, in the order of the arguments of
// TFireBall::Create: C++ leaves the order of evaluating function arguments open.
int32_t Tfirework::Create(ShowContext& ctx, int32_t now) {
  const int32_t W = ctx.ScreenWidth;
  const int32_t H = ctx.ScreenHeight;
  Tfirework launch;
  launch.typ = static_cast<uint8_t>(ctx.R(1, 13));

  if (launch.typ <= 3) {  // ground flash
    const int32_t x = ctx.R(part(0.25f, W), part(0.75f, W));
    TFireBall::Create(ctx, 3, x, part(0.75f, H), 0, 0, 0, 0, 120, now, fixed_order);
    play_sound(ctx, 0, x);
  } else if (launch.typ == 4) {  // arcing ball
    // The order is drawn, so that the random draws stay as they are, but the ball keeps the
    // fixed order of the ground flash.
    RandomPermutation(ctx, 3);
    const int32_t x = ctx.R(part(0.2f, W), part(0.75f, W));
    const int32_t s = random_sign(ctx);
    const int32_t x_distance = s * ctx.R(200, 250);
    const int32_t y_distance = ctx.R(100, 150);
    TFireBall::Create(ctx, 0, x, part(0.75f, H), x_distance, y_distance, 45, 90, 600, now,
                      fixed_order);
    play_sound(ctx, 1, x);
  } else if (launch.typ == 5) {  // fountain
    const int32_t x = ctx.R(part(0.2f, W), part(0.75f, W));
    const int32_t y = part(0.75f, H);
    const std::vector<int32_t> p = RandomPermutation(ctx, 3);
    for (int32_t k = 0; k <= 8; ++k) {
      const int32_t x_distance = ctx.R(-30, 30);
      const int32_t y_distance = ctx.R(60, 80);
      const int32_t sinus_distance = ctx.R(120, 160);
      TFireBall::Create(ctx, 0, x, y, x_distance, y_distance, 0, sinus_distance, 2000,
                        clock_after(now, 300 * k), p);
    }
    play_sound(ctx, 6, x);
  } else if (launch.typ <= 9) {  // rocket
    launch.rocket_start_x = ctx.R(part(0.2f, W), part(0.75f, W));
    launch.rocket_start_y = ctx.R(part(0.75f, H), part(0.8f, H));
    launch.rocket_way_x = ctx.R(part(-0.2f, W), part(0.2f, W));
    launch.rocket_way_y = ctx.R(part(0.6f, H), part(0.7f, H));
    launch.time = now;
    launch.duration = static_cast<float>(ctx.R(1500, 2000));
    ctx.FireworkList.push_back(launch);
  } else {  // crackle above the distant town
    const std::vector<int32_t> p = RandomPermutation(ctx, 3);
    const int32_t n = ctx.R(25, 30);
    const int32_t cx = ctx.TownX + ctx.R(part(-0.05f, W), part(0.05f, W));
    const int32_t cy = ctx.TownY - ctx.R(part(0.01f, H), part(0.02f, H));
    for (int32_t k = 0; k <= n; ++k) {
      const int32_t s = random_sign(ctx);
      const int32_t reach = s * ctx.R(part(0.5f, n), n);
      const float x_distance = num::single(reach * spread(ctx));
      const int32_t y_distance = ctx.R(part(0.5f, n), n);
      const int32_t sinus_start = ctx.R(45, 90);
      const int32_t ball_time = clock_after(now, ctx.R(0, 100));
      TFireBall::Create(ctx, 4, cx, cy, x_distance, y_distance, sinus_start, 135, n * 60,
                        ball_time, p);
    }
  }
  return 0;
}

uint8_t Tfirework::flying(ShowContext& ctx, int32_t now) const {
  const float b = num::single(num::elapsed_ms(now, time) / static_cast<double>(duration));
  const double bd = b;
  if (b < 1.0f) {
    if (ctx.R(0, 1) == 1) {
      const int32_t green = ctx.R(0, 255);
      platform::Canvas& canvas = ctx.canvas();
      canvas.set_color(255, green, 0);
      const float x = num::single(rocket_start_x + bd * rocket_way_x);
      const float y = num::single(rocket_start_y - bd * rocket_way_y);
      canvas.rect(x, y, 1, 4);
    }
    return 0;
  }

  // The burst point follows the path past its end when the frame came late (b > 1).
  const int32_t X = num::trunc32(rocket_start_x + bd * rocket_way_x);
  const int32_t Y = num::trunc32(rocket_start_y - bd * rocket_way_y);
  if (typ == 6) {  // glow burst
    const int32_t x_distance = ctx.R(-20, 20);
    const int32_t y_distance = ctx.R(50, 100);
    const int32_t sinus_distance = ctx.R(120, 160);
    const int32_t ball_duration = ctx.R(1500, 2500);
    const std::vector<int32_t> p = RandomPermutation(ctx, 3);
    TFireBall::Create(ctx, 2, X, Y, x_distance, y_distance, 45, sinus_distance, ball_duration,
                      now, p);
    play_sound(ctx, 0, X);
  } else if (typ == 7) {  // chain burst
    const int32_t n = ctx.R(9, 19);
    const std::vector<int32_t> p = RandomPermutation(ctx, 3);
    const float xr = num::single(rocket_start_x + bd * rocket_way_x);
    for (int32_t k = 0; k <= n; ++k) {
      const int32_t x_start = num::trunc32(num::single(xr + static_cast<double>(ctx.R(-5, 5))));
      const int32_t s = random_sign(ctx);
      const float x_distance = num::single(s * 200 * spread(ctx));
      const int32_t y_distance = ctx.R(100, 150);
      const int32_t sinus_start = ctx.R(45, 90);
      TFireBall::Create(ctx, 1, x_start, Y, x_distance, y_distance, sinus_start, 135, 1200,
                        clock_after(now, 60 * k), p);
    }
    play_sound(ctx, ctx.R(4, 5), X);
  } else {  // great burst (8 and 9)
    const std::vector<int32_t> p = RandomPermutation(ctx, 3);
    const int32_t m = num::trunc32(static_cast<double>(rocket_way_y * 160) /
                                   (num::f32(0.7f) * ctx.ScreenHeight));
    const int32_t low = part(0.6f, m);
    const int32_t high = part(1.2f, m);
    for (int32_t k = 0; k <= m; ++k) {
      const int32_t s = random_sign(ctx);
      const int32_t reach = s * ctx.R(low, high);
      const float x_distance = num::single(reach * spread(ctx));
      const int32_t y_distance = ctx.R(low, high);
      const int32_t sinus_start = ctx.R(45, 90);
      const int32_t ball_time = clock_after(now, ctx.R(0, 100));
      TFireBall::Create(ctx, 0, X, Y, x_distance, y_distance, sinus_start, 135, m * 20 - 400,
                        ball_time, p);
    }
    play_sound(ctx, ctx.R(2, 3), X);
  }
  return 1;
}

int32_t Tfirework::ControlAll(ShowContext& ctx, int32_t now) {
  for (auto it = ctx.FireworkList.begin(); it != ctx.FireworkList.end();) {
    if (it->flying(ctx, now) == 1)
      it = ctx.FireworkList.erase(it);
    else
      ++it;
  }
  TFireBall::DrawAll(ctx, now);
  return 0;
}

int32_t Tfirework::play_sound(ShowContext& ctx, int32_t index, int32_t x) {
  platform::Audio& audio = ctx.platform.audio();
  const double W = ctx.ScreenWidth;
  const platform::Channel channel = audio.cue(ctx.FireworkSounds[index]);
  audio.set_rate(channel, num::single(0.5 + 1.5 * ctx.U()));
  // Not clamped: the mixer plays a pan beyond -1 or 1 at full left or right.
  audio.set_pan(channel, num::single((x - num::f32(0.5f) * W) / (num::f32(0.3f) * W)));
  audio.set_depth(channel, num::single(0.5 - ctx.U()));
  audio.resume(channel);
  return 0;
}
