#include "show/hills.h"

#include <algorithm>

#include "platform/numbers.h"
#include "show/context.h"
#include "show/sprites.h"

using num::f32;
using num::single;
using num::trunc32;

platform::ImageRef MakeHillsImage(ShowContext& ctx, float bottom, float top, float seg) {
  platform::Canvas& canvas = ctx.canvas();
  const int32_t W = ctx.ScreenWidth;
  const int32_t H = ctx.ScreenHeight;

  // Whole rows, still held as reals; every value named below stays in single precision.
  bottom = single(trunc32(bottom));
  top = single(trunc32(top));
  const float span = bottom - top;

  // Gradient from (0, 0, 4) on the top row to (24, 20, 28) on the bottom row.
  // A band of no height (a desktop two rows high or less) paints its one row as its top.
  for (int32_t y = trunc32(top); y <= trunc32(bottom); ++y) {
    const float q = span > 0 ? single((y - top) / span) : 0.0f;
    const float t = single(double(q) * q);
    canvas.set_color(trunc32(24 * double(t)), trunc32(20 * double(t)),
                     trunc32(4 + 24 * double(t)));
    canvas.rect(0, y, W, 1);
  }

  // Scattered lights, low in the hills, below anything the ridge can reach.
  for (int32_t i = 0; i < W / 128; ++i) {
    const int32_t c = ctx.R(48, 64);
    canvas.set_color(c, c, 0);
    const int32_t h = ctx.R(1, 2);
    const int32_t w = ctx.R(2, 3);
    const int32_t dy = ctx.R(trunc32(f32(0.2f) * span), trunc32(f32(0.4f) * span));
    const float y = single(bottom - dy);
    const int32_t x = ctx.R(trunc32(f32(0.1f) * W), trunc32(f32(0.9f) * W));
    canvas.rect(x, y, w, h);
  }

  // The town's centre, in the rows where the band is painted now.
  const float town_left = single(f32(0.1f) * W);
  const float town_sum = single(double(town_left) + ctx.R(0, trunc32(f32(0.1f) * W)));
  ctx.TownX = trunc32(town_sum);
  ctx.TownY = trunc32(bottom - 0.5 * span);

  // The town's lights; the count includes both ends of 0 .. W*H/16000.
  const int32_t town_lights = W * H / 16000 + 1;
  for (int32_t i = 0; i < town_lights; ++i) {
    const int32_t c = ctx.R(32, 48);
    canvas.set_color(c, c, 0);
    const int32_t h = ctx.R(1, 2);
    const int32_t w = ctx.R(2, 3);
    const float y = single(ctx.TownY + ctx.R(trunc32(f32(-0.01f) * H), trunc32(f32(0.01f) * H)));
    const int32_t x = ctx.TownX + ctx.R(trunc32(f32(-0.04f) * W), trunc32(f32(0.04f) * W));
    canvas.rect(x, y, w, h);
  }

  // The ridge: black from the top row down to a jagged line, stretch by stretch, until a
  // stretch lies wholly right of the screen. Black reads back as transparent.
  canvas.set_color(0, 0, 0);
  const int32_t max_dip = trunc32(0.5 * span);
  const int32_t min_step = trunc32(f32(0.8f) * seg);
  const int32_t max_step = trunc32(f32(1.2f) * seg);
  // A stretch is at least one pixel wide, so that the ridge ends: on a desktop 31 pixels wide
  // or less the drawn width can be 0 (from 640 pixels up it is 20 or more).
  auto stretch_width = [&] { return std::max(1, ctx.R(min_step, max_step)); };
  float x0 = 0;
  float y0 = single(top + ctx.R(0, max_dip));
  float x1 = single(x0 + stretch_width());
  float y1 = single(top + ctx.R(0, max_dip));
  while (true) {
    const platform::PointF stretch[4] = {{x0, top}, {x0, y0}, {x1, y1}, {x1, top}};
    canvas.polygon(stretch);
    if (x0 > W) break;
    x0 = x1;
    y0 = y1;
    x1 = single(x1 + stretch_width());
    y1 = single(top + ctx.R(0, max_dip));
  }

  // The bottom row lies just below the rectangle read back.
  canvas.set_color(255, 255, 255);
  return GrabKeyedImage(ctx, W, trunc32(span), 0, trunc32(top));
}

void MakeHillsBand(ShowContext& ctx) {
  const int32_t W = ctx.ScreenWidth;
  const int32_t H = ctx.ScreenHeight;
  ctx.hillsBand = MakeHillsImage(ctx, single(f32(0.75f) * H), single(f32(0.6f) * H),
                                 single(f32(0.04f) * W));
  ctx.hillsBand->set_handle(0, 0);
}
