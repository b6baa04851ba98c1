// The canvas's primitives: which pixels each shape covers, and how it blends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/headless/headless.h"
#include "show/show.h"

namespace {

using platform::Argb;
using platform::Blend;
using platform::Canvas;
using platform::PointF;

// The pixels of the canvas that are not black, as a picture of '#' and '.'.
std::string picture(const Canvas& canvas) {
  std::string out;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) out += canvas.pixel(x, y) == 0xFF000000u ? '.' : '#';
    out += '\n';
  }
  return out;
}

int lit(const Canvas& canvas) {
  int n = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) n += canvas.pixel(x, y) != 0xFF000000u;
  return n;
}

struct RectCase {
  double x, y, w, h;
  int x0, y0, x1, y1;  // the covered pixels: [x0, x1) x [y0, y1)
};

TEST(Coverage, RectanglesCoverThePixelsWhoseCentresLieInside) {
  const RectCase cases[] = {
      {0, 0, 1, 1, 0, 0, 1, 1},              // one pixel alone
      {2, 3, 4, 2, 2, 3, 6, 5},              // whole corners: exactly its pixels
      {0.5, 0.5, 1, 1, 0, 0, 1, 1},          // left/top edge on a centre: inside
      {0.6, 0.4, 1, 1, 1, 0, 2, 1},          // centres 1.5 (x) and 0.5 (y) only
      {0.4, 0.4, 1.2, 1.2, 0, 0, 2, 2},      // right/bottom edge at 1.6 takes centre 1.5
      {1.2, 1.2, 0.3, 0.3, 1, 1, 1, 1},      // thin, no centre inside: nothing
      {-5, -5, 7.5, 7.5, 0, 0, 2, 2},        // partly outside: the inside part
      {14, 14, 10, 10, 14, 14, 16, 16},      // over the right and bottom edges
      {1e12, 3, 5, 5, 0, 0, 0, 0},           // far away: nothing
      {-1e300, -1e300, 2e300, 2e300, 0, 0, 16, 16},
      {3, 3, -2, 2, 0, 0, 0, 0},             // negative size: nothing
  };
  for (const RectCase& c : cases) {
    Canvas canvas(16, 16);
    canvas.rect(c.x, c.y, c.w, c.h);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(canvas.pixel(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u)
            << "rect(" << c.x << ", " << c.y << ", " << c.w << ", " << c.h << ") at " << x << ","
            << y;
      }
  }
}

TEST(Coverage, NestedEllipsesLeaveSolidRings) {
  Canvas canvas(20, 20);
  auto value = [](int i) { return 25 + i * 230 / 9; };  // 25 ... 255
  for (int i = 0; i <= 9; ++i) {
    canvas.set_color(value(i), value(i), value(i));
    canvas.oval(i, i, 20 - 2 * i, 20 - 2 * i);
  }
  std::vector<int> seen(10, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      // The circles have radius 10 - i about (10, 10); no pixel centre lies on one.
      double dx = x + 0.5 - 10, dy = y + 0.5 - 10;
      int innermost = -1;
      for (int i = 0; i <= 9; ++i)
        if (dx * dx + dy * dy < (10.0 - i) * (10.0 - i)) innermost = i;
      int expected = innermost < 0 ? 0 : value(innermost);
      ASSERT_EQ(canvas.pixel(x, y), platform::argb(255, expected, expected, expected))
          << x << "," << y;
      if (innermost >= 0) ++seen[innermost];
    }
  for (int i = 0; i <= 9; ++i) EXPECT_GT(seen[i], 0) << "ring " << i << " missing";
}

TEST(Coverage, OvalsOfOddBoxesAndOutsideTheBuffer) {
  Canvas canvas(8, 8);
  canvas.oval(1, 1, 5, 3);
  EXPECT_EQ(picture(canvas),
            "........\n"
            "..###...\n"
            ".#####..\n"
            "..###...\n"
            "........\n"
            "........\n"
            "........\n"
            "........\n");
  Canvas far(8, 8);
  far.oval(-1e9, -1e9, 2e9 + 8, 2e9 + 8);  // covers the whole buffer
  EXPECT_EQ(lit(far), 64);
  far.clear();
  far.oval(100, 2, 4, 4);
  far.oval(2, 2, 0, 4);
  far.oval(std::numeric_limits<double>::quiet_NaN(), 2, 4, 4);
  EXPECT_EQ(lit(far), 0);
}

TEST(Coverage, StarDiagonalsCoverOnePixelPerRowEndsIncluded) {
  Canvas canvas(10, 10);
  canvas.line(1, 1, 8, 8);
  canvas.line(8, 1, 1, 8);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      bool on = y >= 1 && y <= 8 && (x == y || x == 9 - y);
      EXPECT_EQ(canvas.pixel(x, y) != 0xFF000000u, on) << x << "," << y;
    }
}

TEST(Coverage, LinesStepOncePerMajorAxisPixel) {
  Canvas canvas(12, 6);
  canvas.line(0.7, 0.2, 10.9, 3.99);  // pixels (0, 0) to (10, 3)
  EXPECT_EQ(picture(canvas),
            "##..........\n"
            "..####......\n"  // the half-way step at x = 5 rounds toward the start
            "......###...\n"
            ".........##.\n"
            "............\n"
            "............\n");
  Canvas steep(4, 6);
  steep.line(1, 5, 2, 0);
  EXPECT_EQ(picture(steep), "..#.\n..#.\n..#.\n.#..\n.#..\n.#..\n");
  Canvas dot(4, 4);
  dot.line(2.5, 1.5, 2.9, 1.1);  // one pixel
  EXPECT_EQ(picture(dot), "....\n..#.\n....\n....\n");
}

TEST(Coverage, LinesThroughAndOutsideTheBuffer) {
  Canvas canvas(8, 8);
  canvas.line(-100, 3, 100, 3);
  canvas.line(3, -1e15, 3, 1e15);
  EXPECT_EQ(lit(canvas), 15);
  for (int x = 0; x < 8; ++x) EXPECT_NE(canvas.pixel(x, 3), 0xFF000000u);
  for (int y = 0; y < 8; ++y) EXPECT_NE(canvas.pixel(3, y), 0xFF000000u);
  canvas.clear();
  canvas.line(-5, -5, -1, 20);
  canvas.line(8, 0, 30, 7);
  canvas.line(1e300, 1, -1e300, std::numeric_limits<double>::infinity());
  EXPECT_EQ(lit(canvas), 0);
}

TEST(Coverage, PolygonsSharingAnEdgeCoverEachPixelOnce) {
  Canvas canvas(16, 16);
  canvas.set_blend(Blend::additive);
  canvas.set_color(100, 100, 100);
  // A quadrilateral cut along a slanted diagonal, the two halves running opposite ways.
  const std::vector<PointF> left = {{1.3f, 0.7f}, {9.6f, 2.2f}, {4.1f, 14.8f}};
  const std::vector<PointF> right = {{9.6f, 2.2f}, {14.7f, 13.1f}, {4.1f, 14.8f}};
  canvas.polygon(left);
  canvas.polygon(right);
  Canvas whole(16, 16);
  whole.set_color(100, 100, 100);
  const std::vector<PointF> quad = {{1.3f, 0.7f}, {9.6f, 2.2f}, {14.7f, 13.1f}, {4.1f, 14.8f}};
  whole.polygon(quad);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(canvas.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
  EXPECT_GT(lit(whole), 60);

  // Axis-aligned neighbours on whole coordinates: a square each, nothing doubled.
  Canvas grid(6, 6);
  grid.set_blend(Blend::additive);
  grid.set_color(100, 0, 0);
  const std::vector<PointF> a = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
  const std::vector<PointF> b = {{3, 3}, {3, 1}, {5, 1}, {5, 3}};
  const std::vector<PointF> c = {{1, 3}, {3, 3}, {3, 5}, {1, 5}};
  grid.polygon(a);
  grid.polygon(b);
  grid.polygon(c);
  EXPECT_EQ(picture(grid), "......\n.####.\n.####.\n.##...\n.##...\n......\n");
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_TRUE(grid.pixel(x, y) == 0xFF000000u || grid.pixel(x, y) == 0xFF640000u);
}

TEST(Coverage, PolygonWindingAndDegenerateInput) {
  Canvas canvas(10, 10);
  // A pentagram: non-zero winding fills its centre too.
  const std::vector<PointF> star = {{5, 0}, {8, 9.5f}, {0.2f, 3.5f}, {9.8f, 3.5f}, {2, 9.5f}};
  canvas.polygon(star);
  EXPECT_NE(canvas.pixel(5, 5), 0xFF000000u);
  EXPECT_EQ(canvas.pixel(0, 9), 0xFF000000u);
  canvas.clear();
  const std::vector<PointF> flat = {{1, 1}, {8, 1}, {5, 1}};
  const std::vector<PointF> two = {{1, 1}, {8, 8}};
  const std::vector<PointF> far = {{1e30f, 1}, {2e30f, 1}, {1.5e30f, 9}};
  const std::vector<PointF> nan = {{std::nanf(""), 1}, {8, 1}, {5, 9}};
  canvas.polygon(flat);
  canvas.polygon(two);
  canvas.polygon(far);
  canvas.polygon(nan);
  canvas.polygon({});
  EXPECT_EQ(lit(canvas), 0);
  const std::vector<PointF> huge = {{-1e30f, -1e30f}, {1e30f, -1e30f}, {0, 1e30f}};
  canvas.polygon(huge);
  EXPECT_EQ(lit(canvas), 100);
}

TEST(Coverage, PointsFloorAndStayInside) {
  Canvas canvas(8, 6);
  canvas.plot(2.99, 1.01);
  canvas.plot(-0.5, 2);  // floor is -1: outside
  canvas.plot(8, 2);     // (W, y)
  canvas.plot(3, 6);     // (x, H)
  canvas.plot(1e300, -1e300);
  canvas.plot(std::nan(""), 1);
  EXPECT_EQ(lit(canvas), 1);
  EXPECT_NE(canvas.pixel(2, 1), 0xFF000000u);
}

TEST(Coverage, OriginShiftsEveryPrimitive) {
  Canvas canvas(10, 10);
  canvas.set_origin(3, 2);
  canvas.rect(0, 0, 1, 1);
  canvas.plot(1, 0);
  canvas.line(0, 1, 2, 1);
  const std::vector<PointF> tri = {{0, 3}, {2, 3}, {0, 5}};
  canvas.polygon(tri);
  canvas.oval(4, 0, 2, 2);
  EXPECT_EQ(picture(canvas),
            "..........\n"
            "..........\n"
            "...##..##.\n"
            "...###.##.\n"
            "..........\n"
            "...#......\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n");
}

struct BlendCase {
  Blend mode;
  float alpha;
  int dst;       // grey level under the shape (all three channels)
  platform::Rgb color;
  platform::Rgb expected;
};

TEST(Blending, PrimitivesFollowTheFormulas) {
  const BlendCase cases[] = {
      {Blend::alpha, 1.0f, 40, {200, 100, 10}, {200, 100, 10}},
      {Blend::alpha, 0.5f, 40, {200, 100, 10}, {120, 70, 25}},  // 100+20, 50+20, 5+20
      {Blend::alpha, 0.5f, 41, {200, 101, 10}, {121, 71, 26}},  // halves round up
      {Blend::alpha, 0.0f, 40, {200, 100, 10}, {40, 40, 40}},
      {Blend::additive, 1.0f, 40, {200, 100, 10}, {240, 140, 50}},
      {Blend::additive, 0.5f, 40, {200, 101, 10}, {140, 91, 45}},
      {Blend::additive, 1.0f, 100, {200, 155, 156}, {255, 255, 255}},  // saturates
      {Blend::additive, 0.5f, 250, {255, 0, 20}, {255, 250, 255}},
  };
  for (const BlendCase& c : cases) {
    Canvas canvas(80, 4);  // long spans and single pixels
    canvas.set_color(c.dst, c.dst, c.dst);
    canvas.rect(0, 0, 80, 4);
    canvas.set_color(c.color.r, c.color.g, c.color.b);
    canvas.set_alpha(c.alpha);
    canvas.set_blend(c.mode);
    canvas.rect(1, 1, 70, 2);
    canvas.plot(0, 0);
    Argb want = platform::argb(255, c.expected.r, c.expected.g, c.expected.b);
    EXPECT_EQ(canvas.pixel(1, 1), want) << "alpha " << c.alpha;
    EXPECT_EQ(canvas.pixel(70, 2), want);
    EXPECT_EQ(canvas.pixel(0, 0), want);
    EXPECT_EQ(canvas.pixel(3, 3), platform::argb(255, c.dst, c.dst, c.dst));
  }
}

TEST(Canvas, StateClampsAndOperationsCount) {
  Canvas canvas(4, 4);
  canvas.set_color(300, -5, 128);
  EXPECT_EQ(canvas.state().color, (platform::Rgb{255, 0, 128}));
  canvas.set_alpha(2.0f);
  EXPECT_EQ(canvas.state().alpha, 1.0f);
  canvas.set_alpha(-1.0f);
  EXPECT_EQ(canvas.state().alpha, 0.0f);
  canvas.set_alpha(std::nanf(""));
  EXPECT_EQ(canvas.state().alpha, 0.0f);
  canvas.set_mask_color(-1, 256, 7);
  EXPECT_EQ(canvas.state().mask, (platform::Rgb{0, 255, 7}));

  const std::vector<PointF> tri = {{0, 0}, {1, 0}, {0, 1}};
  canvas.clear();
  canvas.rect(0, 0, 1, 1);
  canvas.oval(0, 0, 1, 1);
  canvas.polygon(tri);
  canvas.line(0, 0, 1, 1);
  canvas.plot(99, 99);  // outside still counts
  platform::Image image(2, 2);
  canvas.draw_image(image, 0, 0);
  EXPECT_EQ(canvas.operations(), 7u);
  (void)canvas.read_pixels(0, 0, 2, 2);
  EXPECT_EQ(canvas.operations(), 7u);
}

TEST(Canvas, ClearIgnoresTheState) {
  Canvas canvas(3, 2);
  canvas.set_color(9, 9, 9);
  canvas.rect(0, 0, 3, 2);
  canvas.set_blend(Blend::additive);
  canvas.set_alpha(0.3f);
  canvas.set_origin(1, 1);
  canvas.clear();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(canvas.pixels()[i], 0xFF000000u);
  EXPECT_EQ(canvas.pixel(3, 0), 0u);
  EXPECT_EQ(canvas.pixel(-1, 0), 0u);
}

// Memory given to the canvas takes its pixels as they are, the canvas draws there and nowhere
// else, and taking its own memory back brings the pixels along and leaves the given memory be.
TEST(Canvas, DrawsIntoMemoryItIsGivenAndMovesThePixelsAlong) {
  Canvas canvas(4, 3);
  canvas.set_color(10, 20, 30);
  canvas.rect(1, 1, 2, 1);
  const std::vector<uint32_t> before(canvas.pixels(), canvas.pixels() + 12);
  std::vector<uint32_t> given(12, 0x12345678u), other(12, 0x9ABCDEF0u);
  canvas.attach(given.data());
  EXPECT_TRUE(canvas.attached());
  EXPECT_EQ(given, before);
  canvas.rect(0, 0, 1, 1);
  EXPECT_EQ(given[0], 0xFF0A141Eu);
  EXPECT_EQ(canvas.pixel(0, 0), 0xFF0A141Eu);
  canvas.attach(given.data());  // the memory in use: nothing moves
  EXPECT_EQ(canvas.pixels(), given.data());
  canvas.attach(other.data());
  EXPECT_EQ(other, given);
  canvas.detach();
  EXPECT_FALSE(canvas.attached());
  EXPECT_EQ(std::vector<uint32_t>(canvas.pixels(), canvas.pixels() + 12), other);
  canvas.clear();
  EXPECT_EQ(other[0], 0xFF0A141Eu);  // no longer drawn into
  EXPECT_EQ(canvas.pixel(0, 0), 0xFF000000u);
}

// The seeded show drawn into memory given to its back buffer, moved to other memory in the
// middle of a phase (as a window's framebuffer is remade) and back into the canvas's own, gives
// the frames of a canvas that keeps its own memory throughout: read-back, captures and every
// frame's start from the scene image see the same pixels.
TEST(Canvas, TheSeededShowComesOutTheSameInGivenMemory) {
  constexpr int W = 320, H = 180;
  const std::vector<int> checked = {2, 40, 120, 420, 700, 1000, 1600, 2200, 2850};
  auto run = [&](bool given) {
    platform::headless::HeadlessPlatform hp(W, H);
    hp.step = 37;
    std::vector<uint32_t> first(W * H, 0x5A5A5A5Au), second(W * H, 0xA5A5A5A5u);
    std::map<int, std::vector<uint32_t>> frames;
    hp.on_present = [&](platform::headless::HeadlessPlatform& p, int n) {
      Canvas& canvas = p.canvas();
      if (given && n == 1) canvas.attach(first.data());
      if (given && n == 500) canvas.attach(second.data());
      if (given && n == 1300) canvas.detach();
      if (given && n == 1800) canvas.attach(first.data());
      for (int c : checked)
        if (c == n) frames[n] = {canvas.pixels(), canvas.pixels() + W * H};
      if (n == checked.back()) p.press(platform::key_escape);
    };
    try {
      RunShow(hp);
    } catch (const platform::headless::ProcessEnd& end) {
      EXPECT_EQ(end.code, 0);
    }
    return frames;
  };
  const auto own = run(false);
  const auto given = run(true);
  ASSERT_EQ(own.size(), checked.size());
  ASSERT_EQ(given.size(), checked.size());
  for (int c : checked) EXPECT_TRUE(own.at(c) == given.at(c)) << "present " << c;
}

}  // namespace
