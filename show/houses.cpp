/*
 * Draws gabled houses onto the back buffer and reads rows of them back as keyed village images.
 * Every colour comes from the context fields that SetHouseColors fills, scaled by a brightness u
 * that grows with the house's height. DrawHouse paints the front, then the roof, then a darker
 * side wall, then one of three window and door layouts chosen at random. MakeVillageImage blacks
 * out its rectangle, fills it with two rows of houses and grabs it, so only the black left between
 * houses turns transparent.
 */
#include "show/houses.h"

#include <array>
#include <initializer_list>

#include "platform/numbers.h"
#include "show/context.h"
#include "show/sprites.h"

using num::f32;
using num::single;
using num::trunc32;

void SetHouseColors(ShowContext& ctx) {
  ctx.WallColor = {12, 12, 12};
  ctx.RoofColor = {32, 32, 48};
  ctx.FrameColor = {16, 8, 0};
  ctx.LitWindowColor = {64, 64, 0};
  ctx.DarkWindowColor = {4, 8, 8};
}

namespace {

// u and factor are single-precision values; the products are exact in double.
void set_scaled_color(platform::Canvas& canvas, const ColorTriple& c, float u,
                      double factor = 1.0) {
  // factor is below 1 only for the side wall (0.85), which shades it against the front.
  const double k = static_cast<double>(u) * factor;
  canvas.set_color(trunc32(k * c[0]), trunc32(k * c[1]), trunc32(k * c[2]));
}

// A house's geometry: every coordinate is formed in double from the single-precision inputs
// and constants, then handed on in single precision.
struct HouseFrame {
  float x, y, w, h;
  float px(float fraction) const { return single(x + f32(fraction) * w); }
  float py(float fraction) const { return single(y + f32(fraction) * h); }
  void rect(platform::Canvas& canvas, float fx, float fy, float fw, float fh) const {
    canvas.rect(px(fx), py(fy), single(f32(fw) * w), single(f32(fh) * h));
  }
};

struct FrontRect {
  float fx, fy, fw, fh;  // fractions of w and h, from (x, y)
};

constexpr FrontRect left_frame{0.2f, 0.7f, 0.2f, 0.2f};
constexpr FrontRect right_frame{0.6f, 0.7f, 0.2f, 0.2f};
constexpr FrontRect left_pane{0.215f, 0.715f, 0.17f, 0.17f};
constexpr FrontRect right_pane{0.615f, 0.715f, 0.17f, 0.17f};
constexpr FrontRect left_door{0.2f, 0.7f, 0.2f, 0.4f};
constexpr FrontRect right_door{0.6f, 0.7f, 0.2f, 0.4f};
// A cross: a horizontal bar through the window's middle height, then a vertical one.
constexpr std::array<FrontRect, 2> left_cross{
    {{0.2f, 0.79f, 0.2f, 0.02f}, {0.29f, 0.7f, 0.02f, 0.2f}}};
constexpr std::array<FrontRect, 2> right_cross{
    {{0.6f, 0.79f, 0.2f, 0.02f}, {0.69f, 0.7f, 0.02f, 0.2f}}};

}  // namespace

void DrawHouse(ShowContext& ctx, float x, float y, float w, float h) {
  platform::Canvas& canvas = ctx.canvas();
  const HouseFrame f{x, y, w, h};
  // Taller houses are brighter: h = 40 gives u about 0.833, h = 80 about 1.167. At u = 0.833 the
  // wall's 12 still gives 9 and the side 8, so no house pixel falls to the black that the
  // read-back keys out.
  const float u = single(0.5 + static_cast<double>(h) / 120);
  const int32_t drop = ctx.R(trunc32(f32(0.4f) * h), trunc32(f32(0.6f) * h));
  // drop lies in 0.4h .. 0.6h, so the eaves sit 0.484h to 0.726h below y; for h = 80 that is 38.72
  // to 58.08.
  const float E = single(y + f32(1.21f) * drop);
  const float back_eave = single(E - f32(0.15f) * h);  // the eave's back end
  const float ground = f.py(1.1f);
  const float apex_x = f.px(0.5f), apex_y = f.py(0.1f);
  const float right = single(static_cast<double>(x) + w);
  const float back = f.px(1.5f);

  set_scaled_color(canvas, ctx.WallColor, u);
  // A pentagon: both ground corners at 1.1h, up to the eaves, and the gable's peak at (0.5w,
  // 0.1h).
  const platform::PointF front[] = {{x, ground}, {right, ground}, {right, E}, {apex_x, apex_y},
                                    {x, E}};
  canvas.polygon(front);

  set_scaled_color(canvas, ctx.RoofColor, u);
  // The roof runs from the peak down to the right eave, back to the far eave, and up to (x + w,
  // y), above the peak.
  const platform::PointF roof[] = {{apex_x, apex_y}, {right, E}, {back, back_eave}, {right, y}};
  canvas.polygon(roof);
  // The gable's left slope gets a roof-coloured edge, because the front wall already covers that
  // side.
  canvas.line(apex_x, apex_y, x, E);

  set_scaled_color(canvas, ctx.WallColor, u, f32(0.85f));
  const platform::PointF side[] = {{right, ground}, {back, f.py(0.9f)}, {back, back_eave},
                                   {right, E}};
  canvas.polygon(side);

  set_scaled_color(canvas, ctx.FrameColor, u);
  // k = 0 and k = 1 both give two windows, so half the houses have two windows and no door.
  const int32_t k = ctx.R(0, 3);

  auto paint = [&](const FrontRect& r) { f.rect(canvas, r.fx, r.fy, r.fw, r.fh); };
  auto pane = [&](const FrontRect& r) {
    // Each pane is lit or dark on its own draw.
    set_scaled_color(canvas, ctx.R(0, 1) == 1 ? ctx.LitWindowColor : ctx.DarkWindowColor, u);
    paint(r);
  };
  auto crosses = [&](std::initializer_list<const std::array<FrontRect, 2>*> windows) {
    // One draw decides the bars for all of this house's windows, so they appear together or not at
    // all, each half the time.
    if (ctx.R(0, 1) != 0) return;
    // The pane painting changed the colour, so the frame colour is set again for the bars.
    set_scaled_color(canvas, ctx.FrameColor, u);
    for (const auto* bars : windows)
      for (const FrontRect& bar : *bars) paint(bar);
  };

  switch (k) {
    case 0:
    case 1:
      paint(left_frame);
      paint(right_frame);
      pane(left_pane);
      pane(right_pane);
      crosses({&left_cross, &right_cross});
      break;
    case 2:
      // The door starts at 0.7h and is 0.4h tall, so it ends at 1.1h, on the ground line.
      paint(left_door);
      // The glass fills the whole frame rectangle, so this window has no frame border.
      pane(right_frame);
      crosses({&right_cross});
      break;
    default:
      paint(right_door);
      pane(left_frame);
      crosses({&left_cross});
      break;
  }
}

platform::ImageRef MakeVillageImage(ShowContext& ctx) {
  platform::Canvas& canvas = ctx.canvas();
  const int32_t W = ctx.ScreenWidth, H = ctx.ScreenHeight;
  const int32_t left = trunc32(f32(0.1f) * W);
  const int32_t top = trunc32(f32(0.775f) * H);
  const int32_t width = trunc32(f32(0.9f) * W);
  const int32_t height = trunc32(f32(0.2f) * H);

  // Left black where no house is drawn, so that GrabKeyedImage turns it transparent.
  canvas.set_color(0, 0, 0);
  canvas.rect(left, top, width, height);

  struct Row {
    int32_t w_min, w_max, h_min, h_max;
    float y_fraction, stop_fraction;
  };
  // The back row is smaller and higher; the front row starts 0.025 H lower with larger houses and
  // stops earlier.
  constexpr Row rows[] = {{40, 60, 40, 70, 0.775f, 0.85f}, {70, 100, 70, 110, 0.8f, 0.8f}};
  for (const Row& row : rows) {
    const float y = single(f32(row.y_fraction) * H);
    const double stop = f32(row.stop_fraction) * W;
    int32_t x = left;
    // A do-while, so each row gets at least one house. The step of 1.6w is 0.1w wider than the
    // house's 1.5w bounding box: for w = 50, x moves on by 80.
    do {
      const int32_t w = ctx.R(row.w_min, row.w_max);
      const int32_t h = ctx.R(row.h_min, row.h_max);
      DrawHouse(ctx, static_cast<float>(x), y, static_cast<float>(w), static_cast<float>(h));
      x = trunc32(x + f32(1.6f) * w);
    } while (!(x > stop));
  }

  // The grab covers 0.1 W to about W, so a house started just before the stop and reaching past
  // the right edge is cut off there.
  return GrabKeyedImage(ctx, width, height, left, top);
}

void MakeVillages(ShowContext& ctx) {
  // Two calls give two different villages, drawn with separate random draws.
  ctx.nearVillage = MakeVillageImage(ctx);
  ctx.farVillage = MakeVillageImage(ctx);
  ctx.farVillage->set_handle(0, 0);
}
