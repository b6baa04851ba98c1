#include "show/forest.h"

#include <array>

#include "platform/numbers.h"
#include "show/context.h"

using num::f32;
using num::single;
using num::trunc32;

namespace {

// One tier of needles, in size units: half-width of its base, height of its base above the
// foot, height of its tip.
struct Tier {
  double a, b, c;
};

const std::array<Tier, 5> fir_tiers = {{
    {2, 1.5, 3},
    {1.75, 2.25, 4},
    {1.5, 3, 5},
    {1.25, 3.75, 6},
    {1, f32(4.6f), 7.5},
}};

}  // namespace

void DrawFirTree(ShowContext& ctx, float s, float x, float y, float k) {
  platform::Canvas& canvas = ctx.canvas();
  canvas.set_color(trunc32(24 * double(k)), trunc32(16 * double(k)), 0);
  const platform::PointF trunk[4] = {
      {single(x - 0.75 * s), y},
      {single(x + 0.75 * s), y},
      {single(x + 0.5 * s), single(y - 1.5 * s)},
      {single(x - 0.5 * s), single(y - 1.5 * s)},
  };
  canvas.polygon(trunk);

  canvas.set_color(trunc32(40 * double(k)), trunc32(40 * double(k)), trunc32(50 * double(k)));
  for (const Tier& tier : fir_tiers) {
    const platform::PointF needles[3] = {
        {single(x - tier.a * s), single(y - tier.b * s)},
        {single(x + tier.a * s), single(y - tier.b * s)},
        {x, single(y - tier.c * s)},
    };
    canvas.polygon(needles);
  }
}

void DrawForest(ShowContext& ctx, int32_t x1, int32_t x2, int32_t y, float size) {
  const int32_t H = ctx.ScreenHeight;
  const int32_t D = x2 - x1;
  // d is the depth of the row: 0 at the back; rows 0, 0.15, ... 0.9 in single precision.
  for (float d = 0; d <= 1; d = single(double(d) + f32(0.15f))) {
    const int32_t xr = trunc32(x2 + (1 + 0.5 * ctx.U() - d) * 0.75 * D);
    int32_t xl = trunc32(x1 - (1 + 0.5 * ctx.U() - d) * 0.75 * D);
    // At least one tree per row: the test comes after the tree.
    do {
      const float s = single((0.25 + 0.75 * d) * size);
      const float k = single(0.25 + 0.25 * ctx.U() + 0.5 * d);
      const float ty = single(y + f32(0.15f) * d * H + (0.5 - ctx.U()) * f32(0.025f) * H);
      DrawFirTree(ctx, s, single(xl), ty, k);
      xl = trunc32(xl + 2.0 * s + ctx.U() * s);
      ctx.EndIfEscapeHeld();
    } while (xl <= xr);
  }
}
