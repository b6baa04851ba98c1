#include "show/fireball.h"

#include <cmath>

#include "platform/numbers.h"
#include "show/context.h"

FadeTableT MakeFadeTable() {
  FadeTableT table{};
  for (int i = 0; i < 256; ++i) {
    // For 0 < i < 255 the single-precision f lies just above i/255; widened exactly to double,
    // it makes row 1 come out at 254 - i rather than 255 - i.
    const float f = num::single(i / 255.0);
    const double fd = f;
    // Each squaring is rounded to single precision; in double throughout, row 0 would differ.
    const float f2 = num::single(fd * fd);
    const float f4 = num::single(static_cast<double>(f2) * f2);
    table[0][i] = num::trunc32(255.0 - 255.0 * static_cast<double>(f4));
    table[1][i] = num::trunc32(255.0 - 255.0 * fd);
    table[2][i] = num::trunc32(255.0 - 255.0 * std::sqrt(std::sqrt(fd)));
  }
  return table;
}

void TFireBall::Create(ShowContext& ctx, uint8_t size, int32_t x_start, int32_t y_start,
                       float x_distance, float y_distance, int32_t sinus_start,
                       int32_t sinus_distance, float duration, int32_t time,
                       std::span<const int32_t> RGB_Permut) {
  TFireBall& ball = ctx.FireBallList.emplace_back();
  ball.size = size;
  ball.x_start = x_start;
  ball.x_distance = x_distance;
  ball.y_distance = y_distance;
  ball.sinus_start = sinus_start;
  ball.sinus_distance = sinus_distance;
  ball.duration = duration;
  ball.time = time;
  // The base line sits where the sine at its start angle puts the ball on the given y.
  ball.y_start =
      num::trunc32(static_cast<double>(y_start) + num::sin_deg(sinus_start) * y_distance);
  ball.RGB_Permut = {RGB_Permut[0], RGB_Permut[1], RGB_Permut[2]};
}

uint8_t TFireBall::draw(ShowContext& ctx, int32_t now) const {
  // A great burst on a desktop one pixel high has a life of -400 ms: such a ball would never
  // count as finished and the list would grow for as long as the show runs.
  if (!(duration > 0.0f)) return 1;
  const float p = num::single(num::elapsed_ms(now, time) / static_cast<double>(duration));
  if (!(p < 1.0f)) return 1;
  if (p < 0.0f) return 0;
  const double pd = p;
  const float x = num::single(x_start + num::sin_deg(90.0 * pd) * x_distance);
  const float y =
      num::single(y_start - num::sin_deg(sinus_start + sinus_distance * pd) * y_distance);
  const int32_t c = num::trunc32(255.0 * pd);  // 0 to 254
  platform::Canvas& canvas = ctx.canvas();
  canvas.set_color(ctx.FadeTable[RGB_Permut[0]][c], ctx.FadeTable[RGB_Permut[1]][c],
                   ctx.FadeTable[RGB_Permut[2]][c]);
  canvas.draw_image(*ctx.FireBallImages[size], x, y);
  return 0;
}

void TFireBall::DrawAll(ShowContext& ctx, int32_t now) {
  platform::Canvas& canvas = ctx.canvas();
  canvas.set_blend(platform::Blend::additive);
  for (auto it = ctx.FireBallList.begin(); it != ctx.FireBallList.end();) {
    if (it->draw(ctx, now) == 1)
      it = ctx.FireBallList.erase(it);
    else
      ++it;
  }
  canvas.set_blend(platform::Blend::alpha);
}
