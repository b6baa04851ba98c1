/*
 * Paints the whole landscape on the back buffer, back to front, and captures it once as
 * sceneImage. Haze glows come first, then the hills band, the ground gradient with its specks, the
 * two forest edges, two far villages at scale 0.3 and one lone house. Each layer overwrites the
 * ones before it, so the order of the calls is the order of depth. It reads hillsBand, farVillage,
 * FireBallImages[2] and the house colours, which must be built beforehand.
 */
#include "show/landscape.h"

#include "platform/numbers.h"
#include "show/context.h"
#include "show/forest.h"
#include "show/houses.h"

using num::f32;
using num::single;
using num::trunc32;

namespace {

// 1000 faint dark-blue glows; the ground later paints over what they put low.
void paint_haze(ShowContext& ctx, int32_t W, int32_t H) {
  platform::Canvas& canvas = ctx.canvas();
  const platform::Image& glow = *ctx.FireBallImages[2];
  const int32_t lowest = trunc32(0.75 * H);
  // Scale, alpha, colour and rotation change for every glow and are left behind at the last glow's
  // values.
  for (int i = 1; i <= 1000; ++i) {
    const float sx = single(0.5 + 2 * ctx.U());
    const float sy = single(0.5 + 2 * ctx.U());
    canvas.set_scale(sx, sy);
    canvas.set_alpha(single(f32(0.2f) + 0.5 * ctx.U()));
    const int32_t c = trunc32(single(12 * ctx.U()));
    canvas.set_color(4 + c, 4 + c, 8 + c);
    canvas.set_rotation(static_cast<float>(ctx.R(0, 359)));
    const int32_t x = ctx.R(0, W);
    const int32_t y = ctx.R(0, lowest);
    canvas.draw_image(glow, x, y);
  }
}

// A gradient from (8, 8, 10) at the horizon row brightening toward row H.
void paint_ground(ShowContext& ctx, int32_t W, int32_t H) {
  platform::Canvas& canvas = ctx.canvas();
  // Brightness goes from 8 at the horizon (blue trunc(10.4) = 10) to 72 at row H (blue 93).
  for (int32_t y = trunc32(0.75 * H); y <= H; ++y) {
    const double q = (y - 0.75 * H) / (0.25 * H);
    const double t = q * q;
    const int32_t c = trunc32(8 + 64 * t);
    canvas.set_color(c, c, trunc32(f32(1.3f) * c));
    canvas.rect(0, y, W, 1);
  }
}

// Squaring pulls the specks up toward the horizon, so they crowd there.
void paint_specks(ShowContext& ctx, int32_t W, int32_t H) {
  platform::Canvas& canvas = ctx.canvas();
  for (int i = 0; i < 1000; ++i) {
    // Lets Escape end the process in the middle of the 1000 specks.
    ctx.EndIfEscapeHeld();
    const int32_t r = ctx.R(trunc32(0.75 * H), H);
    const float f = single((r - 0.75 * H) / (0.25 * H));
    const float t = single(static_cast<double>(f) * f);
    // For example, f = 0.5 gives t = 0.25: the speck lands a quarter of the way down the ground
    // instead of halfway.
    const int32_t y = trunc32(0.75 * H + 0.25 * H * t);
    const int32_t c = trunc32(8 + 100 * static_cast<double>(t));
    canvas.set_color(c, c, c + 16);
    canvas.plot(ctx.R(0, W), y);
  }
}

}  // namespace

void ComposeLandscape(ShowContext& ctx) {
  platform::Canvas& canvas = ctx.canvas();
  const int32_t W = ctx.ScreenWidth, H = ctx.ScreenHeight;

  canvas.clear();
  paint_haze(ctx, W, H);

  // Resets what the haze left behind, which would otherwise apply to every draw that follows.
  canvas.set_alpha(1);
  canvas.set_scale(1, 1);
  canvas.set_rotation(0);
  canvas.set_color(255, 255, 255);

  // The band has its handle at (0, 0) and is trunc(0.15 H) tall, so it reaches about 0.775 H. The
  // ground, painted next from 0.75 H down, covers its last 0.025 H.
  canvas.draw_image(*ctx.hillsBand, 0, single(0.625 * H));
  paint_ground(ctx, W, H);
  paint_specks(ctx, W, H);

  const int32_t forest_y = trunc32(f32(0.76f) * H);
  DrawForest(ctx, 0, trunc32(f32(0.1f) * W), forest_y, 12);
  DrawForest(ctx, trunc32(f32(0.9f) * W), W, forest_y, 12);

  canvas.set_color(255, 255, 255);
  canvas.set_scale(0.3f, 0.3f);
  // Each copy is 0.27 W wide at this scale, so the first spans 0.3 W to 0.57 W and overlaps the
  // second, which starts at 0.525 W.
  canvas.draw_image(*ctx.farVillage, single(f32(0.3f) * W), single(f32(0.76f) * H));
  canvas.draw_image(*ctx.farVillage, single(f32(0.525f) * W), single(f32(0.755f) * H));
  canvas.set_scale(1, 1);

  // With h = 80, this single house has u of about 1.167, brighter than most village houses.
  DrawHouse(ctx, single(f32(0.333333f) * W), single(f32(0.725f) * H), 20, 80);

  canvas.set_color(255, 255, 255);
  canvas.set_mask_color(255, 0, 255);
  ctx.sceneImage = canvas.create_image(W, H);
  canvas.grab_image(*ctx.sceneImage, 0, 0);
  // The handle matches the point the show draws the scene at from the snowfall on, so at scale 1
  // the image lies exactly over the screen.
  ctx.sceneImage->set_handle(single(f32(0.54f) * W), single(f32(0.85f) * H));
}
