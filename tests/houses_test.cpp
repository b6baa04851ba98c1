// Houses and the village images: scaled colours, the body's shapes, the front layouts with
// their draws, the rows of a village and its read-back.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/numbers.h"
#include "show/context.h"
#include "show/houses.h"
#include "tests/support/show_screen.h"

namespace {

using platform::Argb;
using platform::Rgb;

Rgb rgb_of(Argb p) {
  return {int(platform::red_of(p)), int(platform::green_of(p)), int(platform::blue_of(p))};
}

// Handles centred as the start-up leaves them, the house colours set.
struct Screen : ShowScreen {
  Screen(int w, int h) : ShowScreen(w, h) {
    canvas().set_auto_midhandle(true);
    SetHouseColors(ctx);
  }
  Rgb rgb(int x, int y) { return rgb_of(at(x, y)); }
  void script(std::vector<double> values) { hp.scripted_random().script(std::move(values)); }
  const std::vector<platform::headless::ScriptedRandom::Draw>& log() {
    return hp.scripted_random().log();
  }
};

// A house of width w at (x, y) sampled at fractions of its width and height.
struct Sampler {
  Screen& screen;
  float x, y, w, h;
  Rgb at(double fx, double fy) const {
    return screen.rgb(int(x + fx * w), int(y + fy * h));
  }
};

TEST(HouseColours, ScaledByHeight) {
  struct Case {
    int h, drop;
    Rgb wall, roof;
    std::optional<Rgb> frame, lit, dark, side;
  };
  const Case cases[] = {
      {60, 24, {12, 12, 12}, {32, 32, 48}, Rgb{16, 8, 0}, Rgb{64, 64, 0}, Rgb{4, 8, 8},
       Rgb{10, 10, 10}},
      {40, 16, {9, 9, 9}, {26, 26, 39}, Rgb{13, 6, 0}, Rgb{53, 53, 0}, Rgb{3, 6, 6},
       Rgb{8, 8, 8}},
      {80, 32, {13, 13, 13}, {37, 37, 55}, Rgb{18, 9, 0}, Rgb{74, 74, 0}, Rgb{4, 9, 9},
       Rgb{11, 11, 11}},
      {110, 44, {16, 16, 16}, {45, 45, 67}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    Screen screen(700, 150);
    // Door on the left (k = 2), no crosses; the first house's pane lit, the second's dark.
    screen.script({double(c.drop), 2, 1, 1, double(c.drop), 2, 0, 1});
    DrawHouse(screen.ctx, 10, 10, 200, float(c.h));
    DrawHouse(screen.ctx, 350, 10, 200, float(c.h));
    const Sampler lit{screen, 10, 10, 200, float(c.h)}, dark{screen, 350, 10, 200, float(c.h)};
    EXPECT_EQ(lit.at(0.5, 0.8), c.wall);
    EXPECT_EQ(lit.at(0.9, 0.2), c.roof);
    if (c.side) {
      EXPECT_EQ(lit.at(1.25, 0.9), *c.side);
    }
    if (c.frame) {  // the door
      EXPECT_EQ(lit.at(0.3, 1.0), *c.frame);
    }
    if (c.lit) {
      EXPECT_EQ(lit.at(0.7, 0.8), *c.lit);
    }
    if (c.dark) {
      EXPECT_EQ(dark.at(0.7, 0.8), *c.dark);
    }
    EXPECT_EQ(screen.hp.scripted_random().scripted_left(), 0u);
  }
}

// How many unbroken runs the pixels that `in` takes form along a row or a column.
template <class In>
int runs(Screen& screen, int x0, int y0, int dx, int dy, int n, In in) {
  int count = 0;
  bool inside = false;
  for (int i = 0; i < n; ++i) {
    const int px = x0 + i * dx, py = y0 + i * dy;
    const bool now = in(screen.rgb(px, py), px);
    if (now && !inside) ++count;
    inside = now;
  }
  return count;
}

auto is(Rgb colour) {
  return [colour](Rgb p, int) { return p == colour; };
}

TEST(HouseBody, EaveDropRangeAndConvexShapesForEveryHeight) {
  const float x = 10, y = 10, w = 60;
  for (int h = 40; h <= 110; ++h) {
    // The drop's range as the house asks for it, then a house at each end of it.
    Screen probe(110, 140);
    DrawHouse(probe.ctx, x, y, w, float(h));
    const int lo = probe.log()[0].a, hi = probe.log()[0].b;
    if (h == 40) {
      EXPECT_EQ(std::pair(lo, hi), std::pair(16, 24));
    }
    if (h == 110) {
      EXPECT_EQ(std::pair(lo, hi), std::pair(44, 66));
    }
    for (int drop : {lo, hi}) {
      SCOPED_TRACE(testing::Message() << "h " << h << " drop " << drop);
      Screen screen(110, 140);
      screen.script({double(drop), 0, 0, 0, 1});
      DrawHouse(screen.ctx, x, y, w, float(h));
      const Sampler s{screen, x, y, w, float(h)};
      const Rgb wall = s.at(0.5, 0.6), roof = s.at(0.9, 0.2), side = s.at(1.25, 0.9);
      ASSERT_NE(wall, Rgb{});
      ASSERT_NE(roof, wall);
      ASSERT_NE(side, wall);
      ASSERT_NE(side, roof);
      const int right = int(x + 1.5f * w), bottom = int(y + 1.1f * h);
      const int W = 110, H = 140;
      for (int r = 0; r < H; ++r) {
        // Nothing outside the 1.5 w x 1.1 h box.
        for (int c = 0; c < W; ++c)
          if (c < x || c > right || r < y || r > bottom) {
            ASSERT_EQ(screen.rgb(c, r), Rgb{}) << c << "," << r;
          }
        ASSERT_LE(runs(screen, 0, r, 1, 0, W, is(side)), 1) << "side wall row " << r;
        // The gable's left edge is a line in the roof colour over the front wall's edge.
        const int apex = int(x + 0.5f * w);
        ASSERT_LE(runs(screen, 0, r, 1, 0, W,
                       [&](Rgb p, int c) { return c > apex && p == roof; }), 1)
            << "roof row " << r;
        if (r + 1 < y + 0.7f * h) {  // above the windows and doors
          ASSERT_LE(runs(screen, 0, r, 1, 0, W,
                         [&](Rgb p, int c) { return p == wall || (c <= apex && p == roof); }),
                    1)
              << "front wall row " << r;
        }
      }
      for (int c = 0; c < W; ++c)
        ASSERT_LE(runs(screen, c, 0, 0, 1, H, is(side)), 1) << "side wall column " << c;
    }
  }
}

TEST(HouseBody, EaveLineLies121TimesTheDropBelowTheTop) {
  // Just right of x + w the side wall starts 0.0025 h above the eave line E = y + 1.21 drop.
  // The cases put a pixel centre between E and what 1.2 drop would give.
  struct Case {
    float y, h;
    int drop, first_side_row;
  };
  const Case cases[] = {
      {10.25f, 40, 16, 30},  // E = 29.61: the side wall from 29.51, not 29.35
      {10, 110, 66, 90},     // E = 89.86: from 89.585, not 88.925
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    Screen screen(110, 140);
    screen.script({double(c.drop), 0, 0, 0, 1});
    DrawHouse(screen.ctx, 10, c.y, 60, c.h);
    const Sampler s{screen, 10, c.y, 60, c.h};
    EXPECT_EQ(screen.rgb(70, c.first_side_row - 1), s.at(0.9, 0.2));  // roof
    EXPECT_EQ(screen.rgb(70, c.first_side_row), s.at(1.25, 0.9));     // side wall
  }
}

TEST(HouseFront, EachLayoutPaintsWhereItsTableSays) {
  enum What { frame, pane0, pane1, wall, cross0, cross1 };  // crossN: cross bar over pane N
  struct Probe {
    double fx, fy;
    What what;
  };
  const std::vector<Probe> two_windows = {
      {0.205, 0.75, frame}, {0.25, 0.75, pane0}, {0.30, 0.75, cross0}, {0.25, 0.80, cross0},
      {0.605, 0.75, frame}, {0.65, 0.75, pane1}, {0.70, 0.75, cross1}, {0.65, 0.80, cross1},
      {0.3, 1.0, wall},     {0.7, 1.0, wall}};
  const std::vector<Probe> door_left = {
      {0.205, 0.75, frame}, {0.3, 1.0, frame},    {0.30, 0.75, frame},  {0.605, 0.75, pane0},
      {0.65, 0.75, pane0},  {0.70, 0.75, cross0}, {0.65, 0.80, cross0}, {0.7, 1.0, wall}};
  const std::vector<Probe> door_right = {
      {0.605, 0.75, frame}, {0.7, 1.0, frame},    {0.70, 0.75, frame},  {0.205, 0.75, pane0},
      {0.25, 0.75, pane0},  {0.30, 0.75, cross0}, {0.25, 0.80, cross0}, {0.3, 1.0, wall}};
  struct Case {
    int k;
    std::vector<int> panes;
    int cross;  // the cross draw: 0 paints the crosses
    const std::vector<Probe>* probes;
  };
  const Case cases[] = {
      {0, {1, 0}, 0, &two_windows}, {1, {0, 1}, 1, &two_windows}, {0, {1, 1}, 1, &two_windows},
      {2, {1}, 0, &door_left},      {2, {0}, 1, &door_left},      {3, {0}, 1, &door_right},
      {3, {1}, 0, &door_right},
  };
  const Rgb frame_c{16, 8, 0}, wall_c{12, 12, 12}, lit_c{64, 64, 0}, dark_c{4, 8, 8};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "k " << c.k << " cross draw " << c.cross);
    Screen screen(330, 90);
    std::vector<double> script = {30, double(c.k)};
    for (int p : c.panes) script.push_back(p);
    script.push_back(c.cross);
    screen.script(script);
    DrawHouse(screen.ctx, 10, 10, 200, 60);  // h 60: the colours are the triples

    // The draws: drop, k, one per pane, the cross draw.
    const auto& log = screen.log();
    ASSERT_EQ(log.size(), script.size());
    EXPECT_EQ(log[0].a, 24);
    EXPECT_EQ(log[0].b, 36);
    EXPECT_EQ(log[1].b, 3);
    for (size_t i = 2; i < log.size(); ++i) EXPECT_EQ(log[i].b, 1);

    auto pane = [&](size_t i) { return c.panes[i] == 1 ? lit_c : dark_c; };
    const Sampler s{screen, 10, 10, 200, 60};
    for (const Probe& p : *c.probes) {
      Rgb expected;
      switch (p.what) {
        case frame: expected = frame_c; break;
        case wall: expected = wall_c; break;
        case pane0: expected = pane(0); break;
        case pane1: expected = pane(1); break;
        case cross0: expected = c.cross == 0 ? frame_c : pane(0); break;
        case cross1: expected = c.cross == 0 ? frame_c : pane(1); break;
      }
      EXPECT_EQ(s.at(p.fx, p.fy), expected) << p.fx << ", " << p.fy;
    }
  }
}

TEST(VillageImage, SizeAndReadBackForDisplaySizes) {
  struct Case {
    int W, H, width, height, left, top;
  };
  const Case cases[] = {
      {1024, 768, 921, 153, 102, 595},   {1280, 800, 1151, 160, 128, 619},
      {1920, 1080, 1727, 216, 192, 836}, {640, 480, 575, 96, 64, 371},
      {1366, 768, 1229, 153, 136, 595},  {3840, 2160, 3455, 432, 384, 1673},
  };
  const Rgb red{200, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
    Screen screen(c.W, c.H);
    screen.canvas().set_color(red.r, red.g, red.b);
    screen.canvas().rect(0, 0, c.W, c.H);
    platform::ImageRef image = MakeVillageImage(screen.ctx);
    ASSERT_EQ(image->width(), c.width);
    ASSERT_EQ(image->height(), c.height);
    EXPECT_LE(c.left + c.width, c.W);
    EXPECT_LE(c.top + c.height, c.H);
    int house_pixels = 0;
    for (int j = 0; j < c.height; ++j)
      for (int i = 0; i < c.width; ++i) {
        const Argb shown = screen.canvas().pixel(c.left + i, c.top + j);
        ASSERT_NE(rgb_of(shown), red) << "not blanked at " << i << "," << j;
        const Argb expected = rgb_of(shown) == Rgb{} ? 0 : shown;
        ASSERT_EQ(image->pixel(i, j), expected) << i << "," << j;
        house_pixels += expected != 0;
      }
    EXPECT_GT(house_pixels, 0);
    // The blank covers only the read-back rectangle.
    for (int j = 0; j < c.height; ++j) EXPECT_EQ(screen.rgb(c.left - 1, c.top + j), red);
    for (int i = 0; i < c.width; ++i) EXPECT_EQ(screen.rgb(c.left + i, c.top - 1), red);
  }
}

// Script of one house: width, height, drop, a door on the left, a dark pane, no crosses.
void add_house(std::vector<double>& script, int w, int h, int drop) {
  script.insert(script.end(), {double(w), double(h), double(drop), 2, 0, 1});
}

TEST(VillageImage, RowsStandAndStopWhereTheyShould) {
  // On 1024 x 768 the back row goes on while x <= 870 and the front row while x <= 819.
  struct Case {
    std::vector<int> back, front;
  };
  const Case cases[] = {
      // 8 x 96 brings x to 870: one more house; the front row lands on 819: one more.
      {{60, 60, 60, 60, 60, 60, 60, 60, 60}, {70, 81, 98, 100, 100, 70}},
      // 65 + 8 x 88 brings x to 871: done; the front row lands on 820: done.
      {{41, 55, 55, 55, 55, 55, 55, 55, 55}, {70, 79, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.front.size());
    std::vector<double> script;
    for (int w : c.back) add_house(script, w, 50, 20);
    for (int w : c.front) add_house(script, w, 80, 32);

    Screen screen(1024, 768);
    screen.script(script);
    MakeVillageImage(screen.ctx);
    EXPECT_EQ(screen.hp.scripted_random().scripted_left(), 0u);
    EXPECT_EQ(screen.log().size(), script.size()) << "houses drawn beyond the script";

    // The same houses drawn where the rows stand: x from 102 by trunc(1.6 w), y 595.2 and 614.4
    // as single-precision products: 0.775 * 768 rounds to 595.19995, one below 595.2f.
    Screen reference(1024, 768);
    reference.script(script);
    auto& rnd = reference.hp.scripted_random();
    reference.canvas().set_color(0, 0, 0);
    reference.canvas().rect(102, 595, 921, 153);
    struct Row {
      const std::vector<int>& widths;
      float y, h;
    };
    for (const Row& row : {Row{c.back, 595.199951f, 50}, Row{c.front, 614.4f, 80}}) {
      int x = 102;
      for (int w : row.widths) {
        rnd.range(0, 1000);  // the width and the height, as the script has them
        rnd.range(0, 1000);
        DrawHouse(reference.ctx, float(x), row.y, float(w), row.h);
        x = num::trunc32(x + num::f32(1.6f) * w);
      }
    }
    for (int py = 0; py < 768; ++py)
      for (int px = 0; px < 1024; ++px)
        ASSERT_EQ(screen.canvas().pixel(px, py), reference.canvas().pixel(px, py))
            << px << "," << py;
  }
}

TEST(Villages, NearThenFarEachWithOnlyItsOwnHouses) {
  Screen screen(1024, 768);
  MakeVillages(screen.ctx);
  ASSERT_TRUE(screen.ctx.nearVillage && screen.ctx.farVillage);
  EXPECT_FLOAT_EQ(screen.ctx.nearVillage->handle_x(), 460.5f);
  EXPECT_FLOAT_EQ(screen.ctx.nearVillage->handle_y(), 76.5f);
  EXPECT_EQ(screen.ctx.farVillage->handle_x(), 0.0f);
  EXPECT_EQ(screen.ctx.farVillage->handle_y(), 0.0f);

  // The same draws on a fresh screen: the first village, then the second on a cleared one.
  Screen reference(1024, 768);
  platform::ImageRef near = MakeVillageImage(reference.ctx);
  reference.canvas().clear();
  platform::ImageRef far = MakeVillageImage(reference.ctx);
  bool differ = false;
  for (int j = 0; j < 153; ++j)
    for (int i = 0; i < 921; ++i) {
      ASSERT_EQ(screen.ctx.nearVillage->pixel(i, j), near->pixel(i, j)) << i << "," << j;
      ASSERT_EQ(screen.ctx.farVillage->pixel(i, j), far->pixel(i, j)) << i << "," << j;
      differ |= near->pixel(i, j) != far->pixel(i, j);
    }
  EXPECT_TRUE(differ);
}

}  // namespace
