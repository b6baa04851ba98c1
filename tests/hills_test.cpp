// The hills band: its rows, the lights, the town's centre, the ridge and the keyed read-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "show/hills.h"
#include "tests/support/show_screen.h"

namespace {

using platform::Argb;

constexpr Argb rgb(uint32_t r, uint32_t g, uint32_t b) { return platform::argb(255, r, g, b); }
constexpr Argb kBlack = rgb(0, 0, 0);
constexpr Argb kUntouched = rgb(200, 0, 0);

// The back buffer filled with a colour the band never uses, and the current colour left at it.
struct Band : ShowScreen {
  Band(int w, int h) : ShowScreen(w, h) {
    canvas().set_auto_midhandle(true);
    canvas().set_color(200, 0, 0);
    canvas().rect(0, 0, w, h);
  }
};

// Every value the band is expected to take for one display size.
struct Geometry {
  int w, h;
  int top, bottom;
  int lights, rise_lo, rise_hi, light_x_lo, light_x_hi;
  int town_x_span, town_y;
  int town_lights, town_dy, town_dx;
  int dip, step_lo, step_hi;
};

const Geometry kGeometries[] = {
    {1920, 1080, 648, 810, 15, 32, 64, 192, 1727, 192, 729, 130, 10, 76, 81, 61, 92},
    {1680, 1050, 630, 787, 13, 31, 62, 168, 1511, 168, 708, 111, 10, 67, 78, 53, 80},
    {1000, 1000, 600, 750, 7, 30, 60, 100, 899, 100, 675, 63, 9, 39, 75, 32, 48},
    // So narrow that every stretch is drawn 0 wide: each is made one pixel wide instead.
    {20, 20, 12, 15, 0, 0, 1, 2, 17, 2, 13, 1, 0, 0, 1, 0, 0},
};

void PrintTo(const Geometry& g, std::ostream* os) { *os << g.w << " x " << g.h; }

class HillsGeometry : public testing::TestWithParam<Geometry> {};

// Walks the random log in the order the band draws, checking each range asked for.
class DrawReader {
 public:
  explicit DrawReader(const std::vector<platform::headless::ScriptedRandom::Draw>& log)
      : log_(log) {}
  int next(int a, int b) {
    if (i_ >= log_.size()) {
      ADD_FAILURE() << "draw " << i_ << " missing, expected R(" << a << ", " << b << ")";
      return 0;
    }
    const auto& d = log_[i_++];
    EXPECT_TRUE(d.is_range) << "draw " << i_ - 1;
    EXPECT_EQ(d.a, a) << "draw " << i_ - 1;
    EXPECT_EQ(d.b, b) << "draw " << i_ - 1;
    return static_cast<int>(d.result);
  }
  size_t used() const { return i_; }

 private:
  const std::vector<platform::headless::ScriptedRandom::Draw>& log_;
  size_t i_ = 0;
};

TEST_P(HillsGeometry, DrawsPaintsAndReadsBackTheBand) {
  const Geometry g = GetParam();
  Band band(g.w, g.h);
  MakeHillsBand(band.ctx);
  ShowContext& ctx = band.ctx;

  DrawReader draws(band.hp.scripted_random().log());
  for (int i = 0; i < g.lights; ++i) {
    draws.next(48, 64);
    draws.next(1, 2);
    draws.next(2, 3);
    draws.next(g.rise_lo, g.rise_hi);
    draws.next(g.light_x_lo, g.light_x_hi);
  }
  EXPECT_EQ(ctx.TownX, g.light_x_lo + draws.next(0, g.town_x_span));
  EXPECT_EQ(ctx.TownY, g.town_y);
  for (int i = 0; i < g.town_lights; ++i) {
    draws.next(32, 48);
    draws.next(1, 2);
    draws.next(2, 3);
    draws.next(-g.town_dy, g.town_dy);
    draws.next(-g.town_dx, g.town_dx);
  }
  // Stretches until the one filled starts right of the screen.
  draws.next(0, g.dip);
  int x0 = 0;
  int x1 = std::max(1, draws.next(g.step_lo, g.step_hi));
  draws.next(0, g.dip);
  while (x0 <= g.w) {
    x0 = x1;
    x1 += std::max(1, draws.next(g.step_lo, g.step_hi));
    draws.next(0, g.dip);
  }
  EXPECT_EQ(draws.used(), band.hp.scripted_random().log().size());

  // Painted on rows top to bottom, both included, across the whole width; nothing else.
  int foreign_rows = 0, unpainted_rows = 0;
  for (int y = 0; y < g.h; ++y) {
    const bool in_band = y >= g.top && y <= g.bottom;
    for (int x = 0; x < g.w; ++x) {
      if ((band.at(x, y) == kUntouched) == in_band) {
        ++(in_band ? unpainted_rows : foreign_rows);
        break;
      }
    }
  }
  EXPECT_EQ(foreign_rows, 0);
  EXPECT_EQ(unpainted_rows, 0);
  for (int x = 0; x < g.w; ++x) ASSERT_EQ(band.at(x, g.bottom), rgb(24, 20, 28)) << x;

  // The image is the band without its bottom row, black keyed out, all else opaque as painted.
  const platform::Image& image = *ctx.hillsBand;
  ASSERT_EQ(image.width(), g.w);
  ASSERT_EQ(image.height(), g.bottom - g.top);
  EXPECT_EQ(image.handle_x(), 0.0f);
  EXPECT_EQ(image.handle_y(), 0.0f);
  int mismatches = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < g.w; ++x) {
      const Argb painted = band.at(x, g.top + y);
      mismatches += image.pixel(x, y) != (painted == kBlack ? 0 : painted);
    }
  EXPECT_EQ(mismatches, 0);

  EXPECT_EQ(ctx.canvas().state().color, (platform::Rgb{255, 255, 255}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, HillsGeometry, testing::ValuesIn(kGeometries),
                         [](const auto& size) {
                           return std::to_string(size.param.w) + "x" +
                                  std::to_string(size.param.h);
                         });

// A 1920 x 1080 band with every draw scripted, so that each light and stretch is known.
class ScriptedBand : public testing::Test {
 protected:
  static constexpr int W = 1920, top = 648, bottom = 810;
  static constexpr int town_x = 292;  // 192 + the scripted 100

  struct Light {
    int c, h, w, x, y;
  };
  struct RidgePoint {
    int x, dip;
  };

  // Deep over the town, flat on the top row around x = 1560, varied elsewhere.
  static int dip_at(int x) {
    if (x < 480) return 81;
    if (x >= 1450 && x <= 1750) return 0;
    return x * 7 % 82;
  }

  void SetUp() override {
    std::vector<double> script;
    auto light = [&](std::vector<Light>& into, Light l, int dy_draw, int x_draw) {
      script.insert(script.end(), {double(l.c), double(l.h), double(l.w), double(dy_draw),
                                   double(x_draw)});
      into.push_back(l);
    };
    // Rises 64 and 32 (rows 746 and 778), x from 192 to 1727.
    for (int i = 0; i < 15; ++i) {
      const int rise = i % 2 ? 32 : 64;
      const int x = 192 + i * (1727 - 192) / 14;
      light(scattered, {48 + i, 1 + i % 2, 2 + i % 2, x, bottom - rise}, rise, x);
    }
    script.push_back(100);
    for (int i = 0; i < 127; ++i) {
      const int dy = i % 9 - 4, dx = i * 7 % 101 - 50;
      light(town, {32 + i % 17, 1, 2, town_x + dx, 729 + dy}, dy, dx);
    }
    // The last three at the corners of the cluster: one above the ridge, two below it.
    light(town, {48, 1, 2, town_x - 76, 719}, -10, -76);
    light(town, {47, 2, 3, town_x + 76, 739}, 10, 76);
    light(town, {46, 1, 2, town_x - 76, 739}, 10, -76);

    // Stretches of 61, 92 and 75 pixels in turn, until one starts right of the screen.
    const int steps[] = {61, 92, 75};
    int j = 0;
    auto point = [&](int x) {
      ridge.push_back({x, dip_at(x)});
      script.push_back(dip_at(x));
    };
    point(0);
    int x0 = 0, x1 = steps[j++ % 3];
    script.push_back(x1);
    point(x1);
    while (x0 <= W) {
      x0 = x1;
      const int step = steps[j++ % 3];
      x1 += step;
      script.push_back(step);
      point(x1);
    }
    script_size = script.size();
    band.hp.scripted_random().script(script);
    MakeHillsBand(band.ctx);
  }

  // Where the ridge line runs at x, as a back-buffer row; NAN beyond the last stretch.
  double ridge_row(double x) const {
    for (size_t k = 0; k + 1 < ridge.size(); ++k) {
      const RidgePoint a = ridge[k], b = ridge[k + 1];
      if (x >= a.x && x < b.x) return top + a.dip + (b.dip - a.dip) * (x - a.x) / (b.x - a.x);
    }
    return NAN;
  }

  Argb image_at(int x, int y) const { return band.ctx.hillsBand->pixel(x, y - top); }

  Band band{1920, 1080};
  std::vector<Light> scattered, town;
  std::vector<RidgePoint> ridge;
  size_t script_size = 0;
};

TEST_F(ScriptedBand, TakesExactlyTheDrawsOfItsStretches) {
  EXPECT_EQ(band.hp.scripted_random().scripted_left(), 0u);
  EXPECT_EQ(band.hp.scripted_random().log().size(), script_size);
  EXPECT_EQ(band.ctx.TownX, town_x);
}

TEST_F(ScriptedBand, IsTransparentExactlyAboveTheRidgeLineAcrossTheWholeWidth) {
  int wrong = 0, transparent = 0;
  for (int x = 0; x < W; ++x) {
    const double line = ridge_row(x + 0.5);
    ASSERT_FALSE(std::isnan(line)) << x;
    for (int y = top; y < bottom; ++y) {
      const double centre = y + 0.5;
      if (std::abs(centre - line) < 1e-9) continue;  // on the line: either side's rule
      const bool expect_clear = centre < line;
      const bool clear = image_at(x, y) == 0;
      wrong += clear != expect_clear;
      transparent += clear;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(transparent, 0);
}

TEST_F(ScriptedBand, LightsLandWhereDrawnAndOnlyTownLightsAboveTheRidgeAreLost) {
  auto light_shows = [&](const Light& l) {
    for (int y = l.y; y < l.y + l.h; ++y)
      for (int x = l.x; x < l.x + l.w; ++x)
        if (image_at(x, y) != rgb(l.c, l.c, 0)) return false;
    return true;
  };
  for (const Light& l : scattered) {
    EXPECT_TRUE(light_shows(l)) << l.x << "," << l.y;
    // Nothing of it spills over its rectangle.
    EXPECT_NE(image_at(l.x + l.w, l.y), rgb(l.c, l.c, 0));
    EXPECT_NE(image_at(l.x, l.y - 1), rgb(l.c, l.c, 0));
  }
  const Light& above = town[127];
  EXPECT_LT(above.y + 0.5, ridge_row(above.x + 0.5));
  EXPECT_EQ(band.at(above.x, above.y), kBlack);
  EXPECT_EQ(image_at(above.x, above.y), 0u);
  EXPECT_EQ(image_at(above.x + 1, above.y), 0u);
  EXPECT_TRUE(light_shows(town[128]));
  EXPECT_TRUE(light_shows(town[129]));
}

TEST_F(ScriptedBand, GradientBrightensDownward) {
  // Column 1560 lies under a flat stretch on the top row and holds no light.
  struct Row {
    int y;
    Argb color;
  };
  const Row rows[] = {{648, rgb(0, 0, 4)},     {700, rgb(2, 2, 6)},     {729, rgb(6, 5, 10)},
                      {780, rgb(15, 13, 19)}, {809, rgb(23, 19, 27)}, {810, rgb(24, 20, 28)}};
  for (const Row& r : rows) EXPECT_EQ(band.at(1560, r.y), r.color) << r.y;
  EXPECT_EQ(image_at(1560, 648), rgb(0, 0, 4));
}

}  // namespace
