// Images: making them, drawing them (placement, transform, tint, blending), reading back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/compose.h"
#include "platform/direct.h"

namespace {

using platform::argb;
using platform::Argb;
using platform::Blend;
using platform::Canvas;
using platform::ImageRef;
using platform::PixelBuffer;

// Whether two pixels differ by at most `levels` in every channel.
::testing::AssertionResult near(Argb got, Argb want, int levels = 1) {
  for (int shift : {0, 8, 16, 24}) {
    int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > levels) {
      char text[80];
      std::snprintf(text, sizeof text, "%08X, expected %08X", got, want);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// w x h opaque pixels, each of its own colour.
PixelBuffer distinct(int w, int h) {
  PixelBuffer buffer(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      buffer.set(x, y, argb(255, 20 + x * 37 % 230, 30 + y * 53 % 220, (x * 11 + y * 29) % 256));
  return buffer;
}

Argb mean(Argb a, Argb b) {
  Argb out = 0;
  for (int shift : {0, 8, 16, 24}) out |= (((a >> shift & 0xFF) + (b >> shift & 0xFF) + 1) / 2) << shift;
  return out;
}

void fill(Canvas& canvas, int r, int g, int b) {
  platform::DrawState saved = canvas.state();
  canvas.set_color(r, g, b);
  canvas.set_alpha(1);
  canvas.set_blend(Blend::alpha);
  canvas.set_origin(0, 0);
  canvas.rect(0, 0, canvas.width(), canvas.height());
  canvas.set_color(saved.color.r, saved.color.g, saved.color.b);
  canvas.set_alpha(saved.alpha);
  canvas.set_blend(saved.blend);
  canvas.set_origin(saved.origin_x, saved.origin_y);
}

TEST(Images, MadeFromABufferKeepColoursAndAlphas) {
  Canvas canvas(4, 4);
  PixelBuffer buffer(3, 2);
  buffer.set(0, 0, argb(255, 10, 20, 30));
  buffer.set(1, 0, argb(3, 200, 100, 7));  // too faint to survive premultiplying
  buffer.set(2, 1, argb(128, 255, 255, 255));
  ImageRef image = canvas.make_image(buffer);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image->pixel(x, y), buffer.get(x, y));
  EXPECT_EQ(image->pixel(3, 0), 0u);
  EXPECT_FALSE(image->opaque());
  EXPECT_FALSE(image->white());
  EXPECT_EQ(image->premultiplied()[5], argb(128, 128, 128, 128));

  ImageRef blank = canvas.create_image(5, 3);
  EXPECT_TRUE(blank->white());
  EXPECT_FALSE(blank->opaque());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(blank->pixel(x, y), 0u);
  EXPECT_TRUE(canvas.make_image(distinct(2, 2))->opaque());
}

TEST(Images, HandlesAreCentredAsRealsOrZero) {
  Canvas canvas(4, 4);
  EXPECT_EQ(canvas.create_image(5, 3)->handle_x(), 0.0f);
  EXPECT_EQ(canvas.make_image(distinct(5, 3))->handle_y(), 0.0f);
  canvas.set_auto_midhandle(true);
  ImageRef odd = canvas.create_image(5, 3);
  EXPECT_EQ(odd->handle_x(), 2.5f);
  EXPECT_EQ(odd->handle_y(), 1.5f);
  ImageRef even = canvas.make_image(distinct(4, 2));
  EXPECT_EQ(even->handle_x(), 2.0f);
  EXPECT_EQ(even->handle_y(), 1.0f);
}

TEST(Drawing, UntransformedWholePixelDrawCopiesExactly) {
  for (bool opaque : {true, false}) {
    Canvas canvas(12, 10);
    PixelBuffer buffer = distinct(5, 4);
    if (!opaque) buffer.set(4, 3, 0);  // one transparent pixel: the image is a8r8g8b8
    ImageRef image = canvas.make_image(buffer);
    ASSERT_EQ(image->opaque(), opaque);
    canvas.set_origin(1, 2);
    canvas.draw_image(*image, 3, 2);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        Argb want = 0xFF000000u;
        if (x >= 4 && x < 9 && y >= 4 && y < 8) want = buffer.get(x - 4, y - 4) | 0xFF000000u;
        ASSERT_EQ(canvas.pixel(x, y), want) << x << "," << y;
      }
  }
}

TEST(Drawing, HandleLandsOnTheDrawingPoint) {
  Canvas canvas(20, 20);
  ImageRef zero = canvas.make_image(distinct(4, 2));
  canvas.set_auto_midhandle(true);
  ImageRef even = canvas.make_image(distinct(4, 2));
  ImageRef odd = canvas.make_image(distinct(5, 3));
  struct Case {
    ImageRef image;
    double x, y;
    int left, top;
  };
  for (const Case& c : {Case{zero, 10, 10, 10, 10}, Case{even, 10, 10, 8, 9},
                        Case{odd, 10.5, 10.5, 8, 9}}) {
    fill(canvas, 0, 0, 0);
    canvas.draw_image(*c.image, c.x, c.y);
    EXPECT_EQ(canvas.pixel(c.left, c.top), c.image->pixel(0, 0));
    int w = c.image->width(), h = c.image->height();
    EXPECT_EQ(canvas.pixel(c.left + w - 1, c.top + h - 1), c.image->pixel(w - 1, h - 1));
    EXPECT_EQ(canvas.pixel(c.left - 1, c.top), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(c.left + w, c.top + h - 1), 0xFF000000u);
  }
}

TEST(Drawing, ScaleTwoAboutTheHandle) {
  Canvas canvas(24, 24);
  canvas.set_auto_midhandle(true);
  PixelBuffer buffer = distinct(3, 3);
  ImageRef image = canvas.make_image(buffer);  // handle (1.5, 1.5)
  canvas.set_scale(2, 2);
  // Image pixel centre i + 0.5 lands on 10.5 + 2 (i + 0.5 - 1.5), the centre of pixel 8 + 2i.
  canvas.draw_image(*image, 10.5, 10.5);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(near(canvas.pixel(8 + 2 * i, 8 + 2 * j), buffer.get(i, j))) << i << "," << j;
  // Halfway between two image pixels lies their mean.
  EXPECT_TRUE(near(canvas.pixel(9, 8), mean(buffer.get(0, 0), buffer.get(1, 0))));
  EXPECT_EQ(canvas.pixel(5, 10), 0xFF000000u);
  EXPECT_EQ(canvas.pixel(15, 10), 0xFF000000u);
}

TEST(Drawing, RotationIsClockwiseAboutTheHandle) {
  Canvas canvas(24, 24);
  PixelBuffer buffer = distinct(3, 2);
  ImageRef image = canvas.make_image(buffer);
  canvas.set_rotation(90);
  // Handle (0, 0) at (10, 10): image x runs down the screen, image y runs left.
  canvas.draw_image(*image, 10, 10);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(near(canvas.pixel(9 - j, 10 + i), buffer.get(i, j))) << i << "," << j;
  EXPECT_EQ(canvas.pixel(10, 10), 0xFF000000u);

  fill(canvas, 0, 0, 0);
  image->set_handle(1.5f, 1.0f);
  canvas.set_rotation(-270);  // the same turn
  canvas.draw_image(*image, 10, 10.5);
  // (i + 0.5, j + 0.5) - handle = (i - 1, j - 0.5) turns to (0.5 - j, i - 1), which lands
  // on the centre (10.5 - j, 9.5 + i).
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(near(canvas.pixel(10 - j, 9 + i), buffer.get(i, j))) << i << "," << j;
}

// An unscaled, unturned draw is not filtered wherever it lands: the image's top-left pixel goes
// to (ceil(x0 - 1/2), ceil(y0 - 1/2)), (x0, y0) the point less the handle, and every pixel is
// copied whole, through the fast paths and the general path alike.
TEST(Drawing, UnscaledUnturnedDrawsCopyWholePixelsAtAnyPosition) {
  struct Case {
    double x, y;
    float rotation;
    int left, top;
  };
  const Case cases[] = {
      {3.5, 2.0, 0, 3, 2},    {3.49, 2.2, 0, 3, 2},      {3.51, 2.5, 0, 4, 2},
      {3.51, 2.51, 0, 4, 3},  {-0.7, -1.5, 0, -1, -2},   {7.99, 5.01, 360, 8, 5},
      {0.5, 0.5, -720, 0, 0}, {10.6, 8.4, 0, 11, 8},
  };
  PixelBuffer buffer = distinct(3, 2);
  buffer.set(2, 1, argb(128, 40, 200, 90));  // translucent: the non-opaque paths as well
  for (const Case& c : cases)
    for (bool general : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (general ? " general" : " fast"));
      Canvas canvas(14, 10);
      ImageRef image = canvas.make_image(buffer);
      canvas.set_rotation(c.rotation);
      platform::compose::draw_image(canvas, *image, c.x, c.y, general);
      Canvas want(14, 10);
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) {
          const int x = c.left + i, y = c.top + j;
          if (x < 0 || y < 0 || x >= 14 || y >= 10) continue;
          const Argb p = buffer.get(i, j);
          const uint32_t a = platform::alpha_of(p);  // laid over black
          want.pixels()[y * 14 + x] =
              argb(255, platform::mul_255(platform::red_of(p), a),
                   platform::mul_255(platform::green_of(p), a),
                   platform::mul_255(platform::blue_of(p), a));
        }
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 14; ++x)
          ASSERT_TRUE(near(canvas.pixel(x, y), want.pixel(x, y))) << x << "," << y;
    }
}

// Scaled or turned, however slightly, the draw is filtered: half a pixel off, a pixel shows the
// mean of two image pixels, and the image fades out over one pixel beyond its edges.
TEST(Drawing, ScaledOrTurnedDrawsAreSmoothed) {
  PixelBuffer buffer(2, 1);
  buffer.set(0, 0, argb(255, 200, 100, 0));
  buffer.set(1, 0, argb(255, 0, 51, 250));
  struct Case {
    float sx, rotation;
    Argb left, right;  // pixels 3 and 5; pixel 4 holds the mean
  };
  const Case cases[] = {
      {1.001f, 0, argb(255, 100, 50, 0), argb(255, 0, 25, 125)},
      {1, 180, argb(255, 0, 25, 125), argb(255, 100, 50, 0)},  // mirrored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.sx << " rotation " << c.rotation);
    Canvas canvas(8, 4);
    ImageRef image = canvas.make_image(buffer);
    image->set_handle(1, 0.5f);
    canvas.set_scale(c.sx, 1);
    canvas.set_rotation(c.rotation);
    canvas.draw_image(*image, 4.5, 2.5);
    EXPECT_TRUE(near(canvas.pixel(4, 2), argb(255, 100, 75, 125)));
    EXPECT_TRUE(near(canvas.pixel(3, 2), c.left));
    EXPECT_TRUE(near(canvas.pixel(5, 2), c.right));
    EXPECT_EQ(canvas.pixel(2, 2), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(6, 2), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(4, 1), 0xFF000000u);
  }
}

// The same draw, shifted by a whole number of pixels, gives the same pixels shifted: the
// transform stays exact however far from the buffer's origin the draw lands.
TEST(Drawing, FarIntoA4KBufferDrawsLandRight) {
  Canvas small(40, 40);
  Canvas large(3840, 2160);
  small.set_auto_midhandle(true);
  ImageRef image = small.make_image(distinct(9, 7));
  struct Transform {
    float sx, sy, rotation;
  };
  for (Transform t : {Transform{1, 1, 0}, Transform{2.3f, 1.7f, 0}, Transform{1.5f, 1.5f, 33}}) {
    for (Canvas* c : {&small, &large}) {
      fill(*c, 0, 0, 0);
      c->set_scale(t.sx, t.sy);
      c->set_rotation(t.rotation);
    }
    small.draw_image(*image, 20.37, 19.81);
    large.draw_image(*image, 3420.37, 2019.81);  // shifted by (3400, 2000)
    int differing = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        differing += !near(large.pixel(x + 3400, y + 2000), small.pixel(x, y), 1);
    EXPECT_EQ(differing, 0) << "scale " << t.sx << " rotation " << t.rotation;
    EXPECT_NE(small.pixel(20, 19), 0xFF000000u);
  }
  // Partly beyond the right and bottom edges: the part inside lands, nothing faults.
  fill(large, 0, 0, 0);
  large.set_scale(1, 1);
  large.set_rotation(0);
  image->set_handle(0, 0);
  large.draw_image(*image, 3836, 2157);
  EXPECT_EQ(large.pixel(3839, 2159), image->pixel(3, 2));
  EXPECT_EQ(large.pixel(3835, 2159), 0xFF000000u);
  for (double x : {1e7, -1e7, 4000.0, -9.5}) large.draw_image(*image, x, 5.25);
  large.set_scale(4000, 4000);
  large.draw_image(*image, -1e6, 2);
  large.set_scale(1e-7f, 1);
  large.draw_image(*image, 10, 10);
  large.set_scale(0, 1);
  large.draw_image(*image, 10, 10);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(large.pixel(x, y), 0xFF000000u);
}

struct TintCase {
  Blend mode;
  float alpha;
  int dst;
  Argb expected;
};

// Image pixel (200, 100, 50) tinted by (255, 128, 0) is (200, 50.2, 0).
TEST(Blending, ImagesFollowTheFormulasWithATint) {
  const TintCase cases[] = {
      {Blend::alpha, 1.0f, 40, argb(255, 200, 50, 0)},
      {Blend::alpha, 0.5f, 40, argb(255, 120, 45, 20)},
      {Blend::additive, 1.0f, 40, argb(255, 240, 90, 40)},
      {Blend::additive, 0.5f, 40, argb(255, 140, 65, 40)},
      {Blend::additive, 1.0f, 100, argb(255, 255, 150, 100)},  // saturates
  };
  for (bool translated : {false, true}) {
    for (const TintCase& c : cases) {
      Canvas canvas(6, 6);
      PixelBuffer buffer(3, 3);
      for (Argb& p : buffer.pixels()) p = argb(255, 200, 100, 50);
      ImageRef image = canvas.make_image(buffer);
      fill(canvas, c.dst, c.dst, c.dst);
      canvas.set_color(255, 128, 0);
      canvas.set_alpha(c.alpha);
      canvas.set_blend(c.mode);
      // A quarter-pixel shift goes through the filtered path; the middle pixel still samples
      // the image's colour alone.
      double at = translated ? 1.25 : 1.0;
      canvas.draw_image(*image, at, at);
      EXPECT_TRUE(near(canvas.pixel(2, 2), c.expected))
          << "alpha " << c.alpha << (translated ? " translated" : "");
    }
  }
}

TEST(Blending, PrimitivesAndImagesObeyTheSameState) {
  Canvas canvas(8, 4);
  PixelBuffer white(1, 1);
  white.set(0, 0, 0xFFFFFFFFu);
  ImageRef dot = canvas.make_image(white);
  fill(canvas, 90, 60, 30);
  for (Blend mode : {Blend::alpha, Blend::additive}) {
    for (float alpha : {1.0f, 0.5f, 0.2f}) {
      canvas.set_blend(mode);
      canvas.set_alpha(alpha);
      canvas.set_color(250, 128, 3);
      canvas.set_origin(2, 1);
      canvas.plot(0, 0);
      canvas.draw_image(*dot, 1, 0);
      EXPECT_TRUE(near(canvas.pixel(3, 1), canvas.pixel(2, 1))) << alpha;
      fill(canvas, 90, 60, 30);
    }
  }
}

TEST(Blending, PartlyTransparentImagesUnderAlphaAndAdditive) {
  Canvas canvas(4, 4);
  PixelBuffer buffer(1, 1);
  buffer.set(0, 0, argb(102, 250, 50, 0));  // alpha 0.4
  ImageRef image = canvas.make_image(buffer);
  fill(canvas, 100, 100, 100);
  canvas.set_alpha(0.5f);  // a = 0.2
  canvas.draw_image(*image, 1, 1);
  EXPECT_TRUE(near(canvas.pixel(1, 1), argb(255, 130, 90, 80)));
  canvas.set_blend(Blend::additive);
  canvas.draw_image(*image, 2, 2);
  EXPECT_TRUE(near(canvas.pixel(2, 2), argb(255, 150, 110, 100)));
}

TEST(ReadBack, EveryPixelReadIsOpaque) {
  Canvas canvas(16, 8);
  canvas.set_color(10, 0, 200);
  canvas.rect(2, 2, 4, 4);
  ImageRef image = canvas.make_image(distinct(5, 5));
  PixelBuffer faint(3, 3);
  for (Argb& p : faint.pixels()) p = argb(60, 255, 255, 255);
  ImageRef glow = canvas.make_image(faint);
  canvas.draw_image(*image, 8, 1);
  canvas.set_blend(Blend::additive);
  canvas.draw_image(*glow, 10.3, 4.6);
  canvas.set_blend(Blend::alpha);
  canvas.set_scale(1.3f, 0.7f);
  canvas.set_rotation(20);
  canvas.draw_image(*glow, 3.2, 5.1);
  canvas.draw_image(*image, 12.5, 2.5);
  for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(canvas.pixels()[i] >> 24, 255u) << i;
  PixelBuffer read = canvas.read_pixels(-2, -1, 20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      bool inside = x >= 2 && x < 18 && y >= 1 && y < 9;
      Argb p = read.get(x, y);
      ASSERT_EQ(platform::alpha_of(p), inside ? 255u : 0u) << x << "," << y;
      if (inside) ASSERT_EQ(p, canvas.pixel(x - 2, y - 1));
      else ASSERT_EQ(p, 0u);
    }
  EXPECT_EQ(read.get(2, 1), 0xFF000000u);  // black reads opaque
}

TEST(ReadBack, GrabAppliesTheMaskColour) {
  Canvas canvas(8, 8);
  canvas.set_color(255, 0, 255);
  canvas.rect(0, 0, 4, 8);
  canvas.set_color(1, 0, 0);
  canvas.plot(5, 5);
  ImageRef image = canvas.create_image(6, 6);
  canvas.grab_image(*image, 1, 1);  // (1..6, 1..6): magenta left, black right, (5, 5) near black
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      Argb seen = canvas.pixel(x + 1, y + 1);
      EXPECT_EQ(image->pixel(x, y), seen == 0xFF000000u ? 0u : seen) << x << "," << y;
    }
  EXPECT_FALSE(image->opaque());

  canvas.set_mask_color(255, 0, 255);
  canvas.grab_image(*image, 1, 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      Argb seen = canvas.pixel(x + 1, y + 1);
      EXPECT_EQ(image->pixel(x, y), seen == 0xFFFF00FFu ? 0u : seen) << x << "," << y;
    }
  EXPECT_EQ(image->pixel(3, 3), 0xFF000000u);  // black is kept, opaque

  // A grab reaching past the buffer leaves the part outside transparent.
  canvas.grab_image(*image, 5, -3);
  EXPECT_EQ(image->pixel(0, 3), canvas.pixel(5, 0));
  EXPECT_EQ(image->pixel(0, 2), 0u);
  EXPECT_EQ(image->pixel(3, 4), 0u);
}

}  // namespace

namespace {

// Random draws of every kind, each through the fast path the canvas picks and through the
// general path alone, onto the same background: the pixels agree within one level. Small
// images (most of them through our own loops) and larger ones (through pixman's), on a
// buffer that their edges cross.
TEST(FastPaths, MatchTheGeneralPath) {
  using platform::compose::Path;
  constexpr int side = 64;
  std::mt19937 rng(20240601);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  std::map<Path, int> taken;
  int worst = 0;
  for (int round = 0; round < 900; ++round) {
    int kind = round % 3;  // opaque, translucent colours, white with alpha
    bool large = round % 4 == 3;
    int w = large ? pick(24, 48) : pick(1, 14), h = large ? pick(24, 48) : pick(1, 14);
    PixelBuffer buffer(w, h);
    for (Argb& p : buffer.pixels()) {
      uint32_t a = kind == 0 ? 255 : static_cast<uint32_t>(pick(0, 255));
      p = kind == 2 ? argb(a, 255, 255, 255) : argb(a, pick(0, 255), pick(0, 255), pick(0, 255));
    }
    Canvas fast(side, side), general(side, side);
    for (Canvas* c : {&fast, &general}) {
      std::mt19937 paint(static_cast<uint32_t>(round));
      for (uint32_t& p : std::span(c->pixels(), side * side))
        p = 0xFF000000u | (paint() & 0xFFFFFF);
    }
    ImageRef image = fast.make_image(buffer);
    image->set_handle(static_cast<float>(real(0, w)), static_cast<float>(real(0, h)));
    bool white_tint = pick(0, 1) == 0;
    int r = white_tint ? 255 : pick(0, 255), g = white_tint ? 255 : pick(0, 255),
        b = white_tint ? 255 : pick(0, 255);
    float alpha = pick(0, 2) == 0 ? 1.0f : static_cast<float>(real(0.01, 1));
    Blend mode = pick(0, 1) ? Blend::additive : Blend::alpha;
    // Unscaled and unturned (copied whole, at whole or fractional points), or transformed.
    bool unscaled = pick(0, 3) == 0;
    bool whole = unscaled && pick(0, 1) == 0;
    // Large draws mostly scale without turning, as the landscape does.
    bool turned = !unscaled && (!large || pick(0, 2) == 0);
    float sx = unscaled ? 1.0f : static_cast<float>(real(0.3, 3.5));
    float sy = unscaled ? 1.0f : static_cast<float>(real(0.3, 3.5));
    float rotation = unscaled ? 360.0f * pick(-1, 1)
                     : !turned ? 0.0f
                               : static_cast<float>(pick(0, 1) ? real(-400, 400) : 90 * pick(-4, 4));
    double x = whole ? pick(-10, side + 5) + image->handle_x() : real(-10, side + 10);
    double y = whole ? pick(-10, side + 5) + image->handle_y() : real(-10, side + 10);
    for (Canvas* c : {&fast, &general}) {
      c->set_color(r, g, b);
      c->set_alpha(alpha);
      c->set_blend(mode);
      c->set_scale(sx, sy);
      c->set_rotation(rotation);
    }
    Path path = platform::compose::draw_image(fast, *image, x, y, false);
    platform::compose::draw_image(general, *image, x, y, true);
    ++taken[path];
    for (int i = 0; i < side * side; ++i) {
      Argb p = fast.pixels()[i], q = general.pixels()[i];
      ASSERT_EQ(p >> 24, 255u);
      ASSERT_EQ(q >> 24, 255u);
      for (int shift : {0, 8, 16}) {
        int d = std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
        worst = std::max(worst, d);
        ASSERT_LE(d, 1) << std::hex << p << " " << q << std::dec << " round " << round
                        << " pixel " << i % side << "," << i / side << " path "
                        << static_cast<int>(path) << " kind " << kind << " alpha " << alpha;
      }
    }
  }
  EXPECT_GT(taken[Path::plain_source], 30);
  EXPECT_GT(taken[Path::direct], 300);
  EXPECT_GT(taken[Path::general], 20);
  std::printf("largest difference: %d level(s)\n", worst);
}

// The large scaled draws (the zoomed landscape, the near village): through the fast path the
// canvas picks, against the general path, within one level; and the loop that interpolates
// each image row once, against the plain per-pixel loop, exactly, in SIMD and plain form,
// whether its rows are drawn at once or in two bands.
TEST(FastPaths, ScaledDrawsMatchTheGeneralPathAndThePlainLoop) {
  using platform::compose::Path;
  using platform::direct::Draw;
  using platform::direct::Kernel;
  std::mt19937 rng(4242);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  // Translucent pictures in patches, as the village is: clear, opaque and partly covered.
  auto picture = [&](int w, int h, bool opaque) {
    PixelBuffer buffer(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int patch = opaque ? 1 : (x / 6 + y / 5) % 3;
        const uint32_t a = patch == 1 ? 255 : static_cast<uint32_t>(pick(0, 255));
        buffer.set(x, y, patch == 0 ? 0 : argb(a, pick(0, 255), pick(0, 255), pick(0, 255)));
      }
    return buffer;
  };
  constexpr int W = 160, H = 120;
  int scaled = 0;
  for (int round = 0; round < 150; ++round) {
    const bool opaque = round % 2 == 0;
    PixelBuffer buffer = picture(pick(20, 120), pick(20, 90), opaque);
    // Magnified downwards on both sides of where our loop takes over (1.5 times).
    const float sx = static_cast<float>(real(0.4, 4)), sy = static_cast<float>(real(1.2, 4));
    Canvas fast(W, H), general(W, H);
    for (Canvas* c : {&fast, &general}) {
      std::mt19937 paint(static_cast<uint32_t>(round));
      for (uint32_t& p : std::span(c->pixels(), W * H)) p = 0xFF000000u | (paint() & 0xFFFFFF);
      c->set_scale(sx, sy);
    }
    ImageRef image = fast.make_image(buffer);
    image->set_handle(static_cast<float>(real(0, buffer.width())),
                      static_cast<float>(real(0, buffer.height())));
    const double x = real(0, W), y = real(0, H);
    scaled += platform::compose::draw_image(fast, *image, x, y, false) == Path::scaled;
    platform::compose::draw_image(general, *image, x, y, true);
    for (int i = 0; i < W * H; ++i)
      for (int shift : {0, 8, 16})
        ASSERT_LE(std::abs(static_cast<int>((fast.pixels()[i] >> shift) & 0xFF) -
                           static_cast<int>((general.pixels()[i] >> shift) & 0xFF)),
                  1)
            << "round " << round << " pixel " << i % W << "," << i / W;
  }
  EXPECT_GT(scaled, 60);

  for (int round = 0; round < 300; ++round) {
    const int w = pick(2, 60), h = pick(2, 60);
    Canvas canvas(8, 8);
    ImageRef image = canvas.make_image(picture(w, h, round % 2 == 0));
    Draw draw;
    draw.image = image.get();
    // A map that keeps every tap inside: the first sample at x0 (less one half), the last one
    // no further right than the last pair of columns; likewise down.
    auto axis = [&](int size, int64_t& step, int64_t& offset) {
      step = std::llround(65536 / real(0.25, 5));
      const int64_t start = pick(0, 2 * 65535);
      const int64_t room = int64_t{size - 1} * 65536 - 1 - start;
      offset = start + 0x8000 - ((step * 0x8000 + 0x8000) >> 16);
      return room < 0 ? 0 : static_cast<int>(std::min<int64_t>(70, room / step + 1));
    };
    draw.width = axis(w, draw.map.m00, draw.map.m02);
    draw.height = axis(h, draw.map.m11, draw.map.m12);
    if (draw.width == 0 || draw.height == 0) continue;
    draw.stride = static_cast<size_t>(draw.width);
    std::vector<uint32_t> background(draw.stride * static_cast<size_t>(draw.height));
    std::mt19937 paint(static_cast<uint32_t>(round));
    for (uint32_t& p : background) p = 0xFF000000u | (paint() & 0xFFFFFF);
    std::vector<uint32_t> plain = background;
    draw.dest = plain.data();
    platform::direct::composite_rows(draw, 0, draw.height, Kernel::scalar);
    const int split = pick(0, draw.height);
    for (Kernel kernel : {Kernel::best, Kernel::scalar}) {
      std::vector<uint32_t> rows = background;
      draw.dest = rows.data();
      platform::direct::scaled_rows(draw, 0, split, kernel);
      platform::direct::scaled_rows(draw, split, draw.height, kernel);
      ASSERT_EQ(rows, plain) << "round " << round << (kernel == Kernel::best ? " SIMD" : " plain");
    }
  }
}

// Our SIMD loops (a moved white image, eight pixels at a time; a scaled or turned one, four at
// a time) against the plain loop, over the same background: identical pixels, including the
// rows whose length is not a multiple of the SIMD width and maps that run off the image.
TEST(FastPaths, SimdLoopsMatchThePlainLoops) {
  using platform::direct::Draw;
  using platform::direct::Kernel;
  constexpr int side = 64;
  std::mt19937 rng(99);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 400; ++round) {
    const int w = pick(1, 40), h = pick(1, 40);
    PixelBuffer buffer(w, h);
    for (Argb& p : buffer.pixels()) p = argb(static_cast<uint32_t>(pick(0, 255)), 255, 255, 255);
    Canvas canvas(side, side);
    ImageRef image = canvas.make_image(buffer);
    ASSERT_NE(image->alpha_plane(), nullptr);
    Draw draw;
    draw.image = image.get();
    const bool moved = round % 2 == 0;
    const double angle = moved ? 0 : pick(0, 359) * 3.14159265358979 / 180;
    const double scale = moved ? 1 : std::uniform_real_distribution<double>(0.3, 3)(rng);
    draw.map.m00 = moved ? 65536 : std::llround(std::cos(angle) / scale * 65536);
    draw.map.m01 = moved ? 0 : std::llround(std::sin(angle) / scale * 65536);
    draw.map.m10 = moved ? 0 : std::llround(-std::sin(angle) / scale * 65536);
    draw.map.m11 = draw.map.m00;
    draw.map.m02 = pick(-30 * 65536, 30 * 65536);
    draw.map.m12 = pick(-30 * 65536, 30 * 65536);
    draw.width = side;
    draw.height = side;
    draw.stride = side;
    draw.tint[0] = static_cast<uint32_t>(pick(0, 255));
    draw.tint[1] = static_cast<uint32_t>(pick(0, 255));
    draw.tint[2] = static_cast<uint32_t>(pick(0, 255));
    draw.fade = pick(0, 1) ? 255u : static_cast<uint32_t>(pick(1, 254));
    draw.additive = pick(0, 1) == 1;
    std::vector<uint32_t> simd(side * side), plain(side * side);
    std::mt19937 paint(static_cast<uint32_t>(round));
    for (size_t i = 0; i < simd.size(); ++i)
      simd[i] = plain[i] = 0xFF000000u | (paint() & 0xFFFFFF);
    draw.dest = simd.data();
    platform::direct::composite_rows(draw, 0, side, Kernel::best);
    draw.dest = plain.data();
    platform::direct::composite_rows(draw, 0, side, Kernel::scalar);
    for (int i = 0; i < side * side; ++i)
      ASSERT_EQ(simd[i], plain[i]) << "round " << round << " pixel " << i % side << "," << i / side;
  }
}

}  // namespace
