// The read-back makers, the glows and the snowflake star, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "platform/compose.h"
#include "platform/headless/headless.h"
#include "show/context.h"
#include "show/sprites.h"

namespace {

using platform::argb;

// The drawing state that start-up leaves for the building: alpha blending, handle centring on.
// Large enough for the 200-pixel glow.
struct SpriteStage {
  platform::headless::HeadlessPlatform hp{256, 224};
  ShowContext ctx{hp};

  SpriteStage() {
    hp.open(256, 224, 32, 60);
    canvas().set_blend(platform::Blend::alpha);
    canvas().set_auto_midhandle(true);
  }
  platform::Canvas& canvas() { return ctx.canvas(); }
};

uint32_t alpha_at(const platform::Image& image, int x, int y) {
  return platform::alpha_of(image.pixel(x, y));
}

// Pixel (i, half) lies in ring i alone (and so does (half, i)): its centre is well inside the
// ring's circle and well outside the next one.
std::vector<uint32_t> ring_values(const platform::Image& image, int half) {
  std::vector<uint32_t> values;
  for (int i = 0; i < half; ++i) values.push_back(alpha_at(image, half, i));
  return values;
}

TEST(Glow, Size20RingsAreWhiteAndNestedOnEveryAxis) {
  SpriteStage stage;
  auto glow = MakeGlowImage(stage.ctx, 20, 192, 0, 0);
  ASSERT_EQ(glow->width(), 20);
  ASSERT_EQ(glow->height(), 20);
  const std::vector<uint32_t> rings{25, 51, 76, 102, 127, 153, 178, 255, 255, 255};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(glow->pixel(i, 10), argb(rings[i], 255, 255, 255));
    EXPECT_EQ(glow->pixel(19 - i, 10), argb(rings[i], 255, 255, 255));
    EXPECT_EQ(glow->pixel(10, i), argb(rings[i], 255, 255, 255));
    EXPECT_EQ(glow->pixel(10, 19 - i), argb(rings[i], 255, 255, 255));
  }
  EXPECT_EQ(glow->pixel(0, 0), argb(0, 255, 255, 255));  // outside the outermost circle
  EXPECT_EQ(glow->handle_x(), 10.0f);
  EXPECT_EQ(glow->handle_y(), 10.0f);
  EXPECT_EQ(stage.canvas().state().color, (platform::Rgb{255, 255, 255}));
}

TEST(Glow, FireBallGlowsKeepRingsUpToTheLimitThenAFlatCore) {
  struct Case {
    int index, size, half;
    uint32_t ring0;
    int last_kept;
    uint32_t last_kept_value;
    int core_rings;
  };
  const Case cases[] = {
      {0, 20, 10, 25, 6, 178, 3},
      {1, 30, 15, 17, 10, 187, 4},
      {2, 100, 50, 5, 43, 224, 6},
      {3, 200, 100, 2, 91, 234, 8},
  };
  SpriteStage stage;
  MakeFireBallImages(stage.ctx);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const platform::Image& glow = *stage.ctx.FireBallImages[c.index];
    const std::vector<uint32_t> rings = ring_values(glow, c.half);
    EXPECT_EQ(rings.front(), c.ring0);
    EXPECT_EQ(rings[c.last_kept], c.last_kept_value);
    EXPECT_LT(rings[c.last_kept - 1], c.last_kept_value);
    EXPECT_EQ(std::vector<uint32_t>(rings.begin() + c.last_kept + 1, rings.end()),
              std::vector<uint32_t>(c.core_rings, 255));
  }
}

TEST(Glow, ARingAtTheLimitKeepsItsValue) {
  struct Case {
    int32_t limit;
    std::vector<uint32_t> rings;
  };
  const Case cases[] = {
      {178, {25, 51, 76, 102, 127, 153, 178, 255, 255, 255}},
      {177, {25, 51, 76, 102, 127, 153, 255, 255, 255, 255}},
      // No ring above the limit: only the innermost reaches 255, by its own value.
      {255, {25, 51, 76, 102, 127, 153, 178, 204, 229, 255}},
      {1000, {25, 51, 76, 102, 127, 153, 178, 204, 229, 255}},
  };
  SpriteStage stage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(ring_values(*MakeGlowImage(stage.ctx, 20, c.limit, 0, 0), 10), c.rings);
  }
}

TEST(Glow, SizeOneIsOneTransparentPixel) {
  SpriteStage stage;
  auto glow = MakeGlowImage(stage.ctx, 1, 192, 0, 0);
  ASSERT_EQ(glow->width(), 1);
  ASSERT_EQ(glow->height(), 1);
  EXPECT_EQ(alpha_at(*glow, 0, 0), 0u);
}

TEST(Glow, OddSizeRingBoxesAreNotRoundedToWholePixels) {
  // Ring i of size 21 has the box (i, i, 21 - 2.1 i): the rings close in toward the top-left,
  // so the centre row is not symmetric. Whole-pixel boxes would give 255 at x = 11 too.
  SpriteStage stage;
  auto glow = MakeGlowImage(stage.ctx, 21, 255, 0, 0);
  ASSERT_EQ(glow->width(), 21);
  const uint32_t row10[21] = {25,  51,  76,  102, 127, 153, 178, 204, 229, 255, 255,
                              229, 204, 178, 153, 0,   127, 102, 76,  51,  25};
  for (int x = 0; x < 21; ++x) {
    if (x == 15) continue;  // on the rim of ring 5: either ring may take it
    SCOPED_TRACE(x);
    EXPECT_EQ(alpha_at(*glow, x, 10), row10[x]);
  }
}

TEST(Glow, WidthAndHeightCropOrExtendTheReadBack) {
  SpriteStage stage;
  auto wide = MakeGlowImage(stage.ctx, 20, 192, 30, 0);
  ASSERT_EQ(wide->width(), 30);
  ASSERT_EQ(wide->height(), 20);
  for (int x = 20; x < 30; ++x) EXPECT_EQ(alpha_at(*wide, x, 10), 0u) << x;
  auto top = MakeGlowImage(stage.ctx, 20, 192, 0, 5);
  ASSERT_EQ(top->height(), 5);
  EXPECT_EQ(alpha_at(*top, 10, 4), 127u);  // ring 4
}

TEST(FireBallImages, SizesHandlesAndTheGreyPixel) {
  SpriteStage stage;
  MakeFireBallImages(stage.ctx);
  struct Case {
    int width, height;
    float hx, hy;
  };
  const Case cases[] = {{20, 20, 10, 10}, {30, 30, 15, 15}, {100, 100, 50, 50},
                        {200, 100, 100, 50}, {1, 1, 0.5f, 0.5f}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const platform::Image& image = *stage.ctx.FireBallImages[i];
    EXPECT_EQ(image.width(), cases[i].width);
    EXPECT_EQ(image.height(), cases[i].height);
    EXPECT_EQ(image.handle_x(), cases[i].hx);
    EXPECT_EQ(image.handle_y(), cases[i].hy);
  }
  // The half glow's bottom row is the middle of the full glow: the core at its centre.
  EXPECT_EQ(alpha_at(*stage.ctx.FireBallImages[3], 100, 99), 255u);
  EXPECT_EQ(alpha_at(*stage.ctx.FireBallImages[3], 100, 0), 2u);
  EXPECT_EQ(stage.ctx.FireBallImages[4]->pixel(0, 0), argb(255, 128, 128, 128));
  EXPECT_EQ(stage.canvas().state().color, (platform::Rgb{128, 128, 128}));
}

// The crackle's spark: the grey pixel drawn white, unscaled, lights one whole pixel at 128
// wherever the point falls within it, through the canvas's own path and the general one.
TEST(FireBallImages, TheGreySparkLightsOneWholePixel) {
  struct Case {
    double x, y;
    int px, py;
  };
  const Case cases[] = {{100.3, 100.8, 100, 100}, {100.5, 100.5, 100, 100},
                        {101.0, 99.99, 100, 99}, {100.99, 101.49, 100, 101}};
  for (const Case& c : cases)
    for (bool general : {false, true})
      for (platform::Blend blend : {platform::Blend::additive, platform::Blend::alpha}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (general ? " general" : ""));
        SpriteStage stage;
        MakeFireBallImages(stage.ctx);
        platform::Canvas& canvas = stage.canvas();
        canvas.clear();
        canvas.set_color(255, 255, 255);
        canvas.set_blend(blend);
        platform::compose::draw_image(canvas, *stage.ctx.FireBallImages[4], c.x, c.y, general);
        for (int y = 0; y < canvas.height(); ++y)
          for (int x = 0; x < canvas.width(); ++x) {
            const bool lit = x == c.px && y == c.py;
            ASSERT_EQ(canvas.pixel(x, y), lit ? argb(255, 128, 128, 128) : argb(255, 0, 0, 0))
                << x << "," << y;
          }
      }
}

TEST(SnowFlake, TheStarPixelForPixel) {
  const std::vector<std::vector<int>> star_rows = {
      {4}, {1, 4, 8}, {2, 4, 7}, {3, 4, 6}, {0, 1, 2, 3, 4, 5, 6, 7, 8},
      {4, 5}, {3, 4, 6}, {2, 4, 7}, {1, 4, 8}};
  std::set<std::pair<int, int>> star;
  for (int y = 0; y < 9; ++y)
    for (int x : star_rows[y]) star.insert({x, y});
  ASSERT_EQ(star.size(), 30u);

  SpriteStage stage;
  stage.canvas().set_color(255, 255, 255);
  stage.canvas().rect(0, 0, 20, 20);  // the star is made on a cleared buffer
  MakeSnowFlakeImage(stage.ctx);
  const platform::Image& flake = *stage.ctx.SnowFlakeImage;
  ASSERT_EQ(flake.width(), 9);
  ASSERT_EQ(flake.height(), 9);
  EXPECT_EQ(flake.handle_x(), 4.5f);
  EXPECT_EQ(flake.handle_y(), 4.5f);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      const uint32_t alpha = star.count({x, y}) ? 64 : 0;
      EXPECT_EQ(flake.pixel(x, y), argb(alpha, 255, 255, 255)) << x << "," << y;
    }
  }
  EXPECT_EQ(stage.canvas().state().color, (platform::Rgb{64, 64, 64}));
}

// Paints one pixel per colour along row 3 from column 5 and reads them back from there.
struct GrabCase {
  platform::Rgb painted;
  platform::Argb alpha_image;  // what GrabAlphaImage makes of it
  platform::Argb keyed_image;  // what GrabKeyedImage makes of it
};

const GrabCase grab_cases[] = {
    {{0, 255, 0}, argb(0, 255, 255, 255), argb(255, 0, 255, 0)},
    {{0, 0, 255}, argb(0, 255, 255, 255), argb(255, 0, 0, 255)},
    {{255, 0, 0}, argb(255, 255, 255, 255), argb(255, 255, 0, 0)},
    {{128, 128, 128}, argb(128, 255, 255, 255), argb(255, 128, 128, 128)},
    {{0, 0, 0}, argb(0, 255, 255, 255), 0},
    {{0, 0, 1}, argb(0, 255, 255, 255), argb(255, 0, 0, 1)},
    {{1, 0, 0}, argb(1, 255, 255, 255), argb(255, 1, 0, 0)},
};
constexpr int grab_count = static_cast<int>(std::size(grab_cases));

void paint_grab_cases(platform::Canvas& canvas) {
  for (int i = 0; i < grab_count; ++i) {
    const platform::Rgb& c = grab_cases[i].painted;
    canvas.set_color(c.r, c.g, c.b);
    canvas.rect(5 + i, 3, 1, 1);
  }
  canvas.set_color(10, 20, 30);  // a state the grabs must leave alone
  canvas.set_alpha(0.5f);
}

TEST(ReadBack, AlphaAndKeyedColourRules) {
  SpriteStage stage;
  platform::Canvas& canvas = stage.canvas();
  paint_grab_cases(canvas);
  const platform::DrawState before = canvas.state();
  const uint64_t operations = canvas.operations();
  const std::vector<uint32_t> pixels(canvas.pixels(), canvas.pixels() + 256 * 224);

  auto alpha_image = GrabAlphaImage(stage.ctx, grab_count, 1, 5, 3);
  auto keyed_image = GrabKeyedImage(stage.ctx, grab_count, 1, 5, 3);
  for (int i = 0; i < grab_count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(alpha_image->pixel(i, 0), grab_cases[i].alpha_image);
    EXPECT_EQ(keyed_image->pixel(i, 0), grab_cases[i].keyed_image);
  }
  for (const auto& image : {alpha_image, keyed_image}) {
    EXPECT_EQ(image->width(), grab_count);
    EXPECT_EQ(image->height(), 1);
    EXPECT_EQ(image->handle_x(), grab_count * 0.5f);
    EXPECT_EQ(image->handle_y(), 0.5f);
  }
  // Reading back draws nothing and changes no state.
  EXPECT_EQ(canvas.operations(), operations);
  EXPECT_EQ(std::vector<uint32_t>(canvas.pixels(), canvas.pixels() + 256 * 224), pixels);
  EXPECT_EQ(canvas.state().color, before.color);
  EXPECT_EQ(canvas.state().alpha, before.alpha);
}

TEST(ReadBack, KeyedImageIgnoresTheMaskColour) {
  // Only a straight copy of the back buffer applies the mask; the keyed image keys black.
  SpriteStage stage;
  platform::Canvas& canvas = stage.canvas();
  canvas.set_mask_color(255, 0, 255);
  canvas.set_color(255, 0, 255);
  canvas.rect(1, 0, 1, 1);
  auto keyed = GrabKeyedImage(stage.ctx, 2, 1, 0, 0);
  EXPECT_EQ(keyed->pixel(0, 0), 0u);
  EXPECT_EQ(keyed->pixel(1, 0), argb(255, 255, 0, 255));
}

}  // namespace
