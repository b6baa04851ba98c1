// The landscape composition: haze, hills band, ground, specks, forests, far villages, the tall
// building and the capture, on screens where the single-precision fractions show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/numbers.h"
#include "show/context.h"
#include "show/forest.h"
#include "show/hills.h"
#include "show/houses.h"
#include "show/landscape.h"
#include "tests/support/show_screen.h"

namespace {

using platform::Argb;
using platform::PixelBuffer;
using platform::Rgb;
using platform::headless::ProcessEnd;
using Draw = platform::headless::ScriptedRandom::Draw;

constexpr Rgb band_colour{90, 30, 60};
constexpr Rgb village_colour{0, 120, 0};

Rgb rgb_of(Argb p) {
  return {int(platform::red_of(p)), int(platform::green_of(p)), int(platform::blue_of(p))};
}

PixelBuffer filled(int w, int h, int opaque_columns, Rgb c) {
  PixelBuffer buffer(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < opaque_columns; ++x)
      buffer.set(x, y, platform::argb(255, c.r, c.g, c.b));
  return buffer;
}

// A screen with the images the composition draws, made plain so that their edges show: the
// haze glow an opaque white square, the hills band opaque, the far village opaque in its left
// half and transparent in its right half.
struct Screen : ShowScreen {
  Screen(int w, int h) : ShowScreen(w, h) {
    SetHouseColors(ctx);
    platform::Canvas& canvas = ctx.canvas();
    canvas.set_auto_midhandle(true);
    ctx.FireBallImages[2] = canvas.make_image(filled(100, 100, 100, {255, 255, 255}));
    const int band_h = num::trunc32(0.75 * h) - num::trunc32(num::f32(0.6f) * h);
    ctx.hillsBand = canvas.make_image(filled(w, band_h, w, band_colour));
    ctx.hillsBand->set_handle(0, 0);
    const int village_w = num::trunc32(num::f32(0.9f) * w);
    ctx.farVillage = canvas.make_image(
        filled(village_w, num::trunc32(num::f32(0.2f) * h), village_w / 2, village_colour));
    ctx.farVillage->set_handle(0, 0);
  }
  Rgb rgb(int x, int y) { return rgb_of(at(x, y)); }
  auto& rnd() { return hp.scripted_random(); }
};

// The draws of the haze (7 a glow) and of the specks (2 a speck) come first.
constexpr size_t sky_and_specks = 1000 * 7 + 1000 * 2;

// Where the forests' draws end: the tall building draws only integers, the forests only reals.
size_t forest_end(const std::vector<Draw>& log) {
  size_t i = sky_and_specks;
  while (i < log.size() && !log[i].is_range) ++i;
  return i;
}

std::vector<double> results(const std::vector<Draw>& log, size_t from, size_t to) {
  std::vector<double> values;
  for (size_t i = from; i < to; ++i) values.push_back(log[i].result);
  return values;
}

// Every pixel that `reference` painted (on black) is the same in `screen`.
void expect_painted_alike(Screen& screen, Screen& reference) {
  const platform::Canvas& ref = reference.canvas();
  int painted = 0;
  for (int y = 0; y < ref.height(); ++y)
    for (int x = 0; x < ref.width(); ++x) {
      const Argb p = ref.pixel(x, y);
      if (rgb_of(p) == Rgb{}) continue;
      ++painted;
      ASSERT_EQ(screen.canvas().pixel(x, y), p) << x << "," << y;
    }
  EXPECT_GT(painted, 0);
}

// The forests of the composition are those of DrawForest with these arguments and its draws.
void expect_forests(Screen& screen, int left_x2, int right_x1, int y) {
  const auto& log = screen.rnd().log();
  const size_t end = forest_end(log);
  Screen reference(screen.ctx.ScreenWidth, screen.ctx.ScreenHeight);
  reference.rnd().script(results(log, sky_and_specks, end));
  DrawForest(reference.ctx, 0, left_x2, y, 12);
  DrawForest(reference.ctx, right_x1, screen.ctx.ScreenWidth, y, 12);
  EXPECT_EQ(reference.rnd().scripted_left(), 0u);
  EXPECT_EQ(reference.rnd().log().size(), end - sky_and_specks);
  expect_painted_alike(screen, reference);
}

void expect_building(Screen& screen, float x, float y) {
  const auto& log = screen.rnd().log();
  Screen reference(screen.ctx.ScreenWidth, screen.ctx.ScreenHeight);
  reference.rnd().script(results(log, forest_end(log), log.size()));
  DrawHouse(reference.ctx, x, y, 20, 80);
  EXPECT_EQ(reference.rnd().scripted_left(), 0u);
  expect_painted_alike(screen, reference);
}

TEST(Landscape, ComposedAndCapturedOn1920x1080) {
  Screen screen(1920, 1080);
  // Every glow the same: scale (1, 1.5), alpha 0.695, c = 11.5 (colour (15, 15, 19)), rotated
  // 45 degrees, centred on (400, 300). Draws: scale x, scale y, alpha, colour, rotation, x, y.
  for (int i = 0; i < 1000; ++i) screen.rnd().script({0.25, 0.5, 0.99, 11.5 / 12, 45, 400, 300});
  // Specks: r then x. Row 810 at x 540, one on row 1080 and one on column 1920 (off screen),
  // the rest for r = 945 at x 520.
  screen.rnd().script({810, 540, 1080, 530, 1000, 1920});
  for (int i = 3; i < 1000; ++i) screen.rnd().script({945, 520});
  // A drawing state the composition must not rely on.
  platform::Canvas& canvas = screen.canvas();
  canvas.set_color(1, 2, 3);
  canvas.set_alpha(0.5f);
  canvas.set_scale(2, 3);
  canvas.set_rotation(30);

  ComposeLandscape(screen.ctx);
  const auto& log = screen.rnd().log();
  EXPECT_EQ(screen.rnd().scripted_left(), 0u);

  // Haze: the long axis of the glow runs down-left, its short one down-right.
  auto near = [](Rgb got, Rgb want) {
    return std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 &&
           std::abs(got.b - want.b) <= 1;
  };
  EXPECT_PRED2(near, screen.rgb(400, 300), (Rgb{15, 15, 19}));
  EXPECT_PRED2(near, screen.rgb(357, 342), (Rgb{15, 15, 19}));
  EXPECT_EQ(screen.rgb(442, 342), Rgb{});
  EXPECT_EQ(screen.rgb(400, 410), Rgb{});

  // Hills band: top on row 675, covered by the ground from row 810.
  EXPECT_EQ(screen.rgb(1000, 674), Rgb{});
  for (int x : {0, 1000, 1919}) EXPECT_EQ(screen.rgb(x, 675), band_colour);
  EXPECT_EQ(screen.rgb(500, 809), band_colour);

  // Ground, down the column x = 500, which nothing later paints.
  EXPECT_EQ(screen.rgb(500, 810), (Rgb{8, 8, 10}));
  EXPECT_EQ(screen.rgb(500, 1079), (Rgb{71, 71, 92}));
  std::vector<int> blues(8, -1);  // by c / 10
  for (int y = 810; y < 1080; ++y) {
    const Rgb g = screen.rgb(500, y);
    EXPECT_EQ(g, screen.rgb(560, y));  // whole rows
    if (g.r % 10 == 0) blues[g.r / 10] = g.b;
  }
  EXPECT_EQ(blues, (std::vector<int>{-1, 12, 25, 38, 51, 64, 77, 90}));

  // Specks: r = 945 lands on row 877; r = 810 on the horizon row.
  EXPECT_EQ(screen.rgb(520, 877), (Rgb{33, 33, 49}));
  EXPECT_EQ(screen.rgb(520, 876), screen.rgb(500, 876));
  EXPECT_EQ(screen.rgb(520, 878), screen.rgb(500, 878));
  EXPECT_EQ(screen.rgb(540, 810), (Rgb{8, 8, 24}));

  expect_forests(screen, 192, 1727, 820);

  // The far villages at scale 0.3 from (576, 820.8) and (1008, 815.4); the opaque half of the
  // image is 864 columns, so 259.2 pixels on screen, its height 216, so 64.8.
  struct Probe {
    int x, y;
    bool village;
  };
  const Probe probes[] = {
      {576, 850, true},  {575, 850, false}, {700, 821, true},  {700, 820, false},
      {700, 884, true},  {700, 886, false}, {834, 850, true},  {836, 850, false},
      {1008, 818, true}, {1007, 818, false}, {1100, 816, true}, {1100, 814, false},
      {1266, 818, true}, {1268, 818, false}, {1100, 879, true}, {1100, 881, false},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(screen.rgb(p.x, p.y) == village_colour, p.village) << p.x << "," << p.y;

  expect_building(screen, 639.9993f, 783);

  // The capture: every pixel as the back buffer holds it, black ones opaque.
  ASSERT_TRUE(screen.ctx.sceneImage);
  const platform::Image& scene = *screen.ctx.sceneImage;
  ASSERT_EQ(scene.width(), 1920);
  ASSERT_EQ(scene.height(), 1080);
  EXPECT_FLOAT_EQ(scene.handle_x(), 1036.8f);
  EXPECT_FLOAT_EQ(scene.handle_y(), 918.0f);
  EXPECT_EQ(scene.pixel(442, 342), platform::argb(255, 0, 0, 0));
  const std::vector<uint32_t> captured(canvas.pixels(), canvas.pixels() + 1920 * 1080);
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x)
      ASSERT_EQ(scene.pixel(x, y), captured[size_t(y) * 1920 + x]) << x << "," << y;

  // The state the phases start from.
  const platform::DrawState& s = canvas.state();
  EXPECT_EQ(s.color, (Rgb{255, 255, 255}));
  EXPECT_EQ(s.alpha, 1.0f);
  EXPECT_EQ(s.scale_x, 1.0f);
  EXPECT_EQ(s.scale_y, 1.0f);
  EXPECT_EQ(s.rotation, 0.0f);
  EXPECT_EQ(s.origin_x, 0.0f);
  EXPECT_EQ(s.origin_y, 0.0f);
  EXPECT_EQ(s.blend, platform::Blend::alpha);
  EXPECT_EQ(s.mask, (Rgb{255, 0, 255}));

  // Drawn where the phases draw it, the scene reproduces the back buffer exactly.
  canvas.clear();
  canvas.draw_image(scene, num::single(num::f32(0.54f) * 1920),
                    num::single(num::f32(0.85f) * 1080));
  for (size_t i = 0; i < captured.size(); ++i)
    ASSERT_EQ(canvas.pixels()[i], captured[i]) << i % 1920 << "," << i / 1920;
  EXPECT_GT(log.size(), sky_and_specks);
}

TEST(Landscape, FractionsOnOtherScreens) {
  struct Case {
    int W, H;
    int left_x2, right_x1, forest_y;
    int horizon;  // the haze's lowest centre, the first ground and speck row
    int band_top;  // the hills band's top row: 0.625 H, on the row nearest sampling gives
  };
  const Case cases[] = {
      {1280, 1024, 128, 1151, 778, 768, 640},
      {1600, 1200, 160, 1439, 911, 900, 750},
      {1680, 1050, 168, 1511, 797, 787, 656},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
    Screen screen(c.W, c.H);
    ComposeLandscape(screen.ctx);
    const auto& log = screen.rnd().log();
    ASSERT_GT(log.size(), sky_and_specks);
    for (size_t i = 0; i < 7000; i += 7) {
      ASSERT_EQ(log[i + 5].b, c.W);
      ASSERT_EQ(log[i + 6].b, c.horizon);
    }
    for (size_t i = 7000; i < sky_and_specks; i += 2) {
      ASSERT_EQ(log[i].a, c.horizon);
      ASSERT_EQ(log[i].b, c.H);
    }
    // Between the left forest and the far villages: band above the horizon row, ground on it
    // (a speck there has the ground's red and green).
    for (int x = c.W * 23 / 100; x < c.W * 29 / 100; ++x) {
      ASSERT_EQ(screen.rgb(x, c.band_top), band_colour) << x;
      ASSERT_NE(screen.rgb(x, c.band_top - 1), band_colour) << x;
      ASSERT_EQ(screen.rgb(x, c.horizon - 1), band_colour) << x;
      const Rgb g = screen.rgb(x, c.horizon);
      ASSERT_TRUE(g == (Rgb{8, 8, 10}) || g == (Rgb{8, 8, 24})) << x;
    }
    expect_forests(screen, c.left_x2, c.right_x1, c.forest_y);
  }
}

// The real hills band at 1680 x 1050 is drawn at y = 656.25 unscaled: it lands on whole rows
// from 656, every pixel of it unfiltered, so the town's lights keep their colours. Beside it,
// the same landscape with the band left transparent: each pixel of the band's rows is either
// the band's own pixel or what the landscape has there without it (the haze behind, or what
// is painted later in front).
TEST(Landscape, TheHillsBandLandsOnWholeRowsWithItsLightsUnblurred) {
  constexpr int W = 1680, H = 1050, top = 656, horizon = 787;
  Screen screen(W, H), without(W, H);
  for (Screen* s : {&screen, &without}) MakeHillsBand(s->ctx);
  const platform::Image& band = *screen.ctx.hillsBand;
  without.ctx.hillsBand = without.canvas().create_image(band.width(), band.height());
  without.ctx.hillsBand->set_handle(0, 0);
  ComposeLandscape(screen.ctx);
  ComposeLandscape(without.ctx);
  int band_pixels = 0, lights = 0;
  for (int y = top; y < horizon; ++y)
    for (int x = 0; x < W; ++x) {
      const Argb p = band.pixel(x, y - top), got = screen.at(x, y);
      if (platform::alpha_of(p) == 255 && got == p) {
        ++band_pixels;
        const Rgb c = rgb_of(p);
        lights += c.r >= 32 && c.r == c.g && c.b == 0;
      } else {
        ASSERT_EQ(got, without.at(x, y)) << x << "," << y;
      }
    }
  EXPECT_GT(band_pixels, W * (horizon - top) / 3);
  EXPECT_GT(lights, 50);
}

TEST(Landscape, EscapeHeldAtASpeckEndsBeforeItsDraws) {
  for (int stop : {0, 1, 999}) {
    SCOPED_TRACE(stop);
    Screen screen(640, 480);
    screen.hp.held = [stop](int key, int ask) {
      return key == platform::key_escape && ask == stop;
    };
    try {
      ComposeLandscape(screen.ctx);
      ADD_FAILURE() << "the composition went on";
    } catch (const ProcessEnd& end) {
      EXPECT_EQ(end.code, 0);
    }
    EXPECT_EQ(screen.rnd().log().size(), 7000u + 2u * stop);
    EXPECT_EQ(screen.hp.key_down_asks(), stop + 1);
    EXPECT_EQ(screen.hp.presents(), 0);
    EXPECT_FALSE(screen.ctx.sceneImage);
    if (stop == 0) {
      // The ground is painted, and no speck on it: every ground row is one colour.
      EXPECT_EQ(screen.rgb(0, 360), (Rgb{8, 8, 10}));
      for (int y = 360; y < 480; ++y)
        for (int x = 1; x < 640; ++x) {
          ASSERT_EQ(screen.rgb(x, y), screen.rgb(0, y)) << x << "," << y;
        }
    }
  }
}

}  // namespace
