// Fir trees and forests: the tree's shape and colours, the rows, the edges, the Escape test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "show/forest.h"
#include "tests/support/show_screen.h"

namespace {

using platform::Argb;
using platform::headless::ProcessEnd;

constexpr Argb rgb(uint32_t r, uint32_t g, uint32_t b) { return platform::argb(255, r, g, b); }

TEST(FirTree, TrunkAndTiersWhereTheTableSaysInTheirShades) {
  ShowScreen screen(400, 400);
  // s = 20 with the foot at (200, 300): trunk to row 270, top tier's base at 208, tip at 150.
  // k = 0.95 gives 37 for 40 k (38 if it were formed in single precision).
  DrawFirTree(screen.ctx, 20, 200, 300, 0.95f);
  const Argb trunk = rgb(22, 15, 0), needles = rgb(37, 37, 47), none = rgb(0, 0, 0);
  struct Probe {
    int x, y;
    Argb expected;
  };
  const Probe probes[] = {
      {200, 299, trunk},   {200, 300, none},    // foot
      {214, 299, trunk},   {216, 299, none},    // 1.5 s wide at the foot
      {200, 270, trunk},   {200, 269, needles},  // lowest tier's base on the trunk's top
      {238, 269, needles}, {239, 269, none},    // lowest tier 4 s wide
      {217, 207, needles}, {217, 208, none},    // top tier's base at 4.6 s
      {182, 207, needles}, {182, 208, none},
      {200, 152, needles}, {200, 149, none},    // tip at 7.5 s
  };
  for (const Probe& p : probes)
    EXPECT_EQ(screen.at(p.x, p.y), p.expected) << p.x << "," << p.y;
  EXPECT_EQ(screen.canvas().state().color, (platform::Rgb{37, 37, 47}));
}

// One run of a forest on 1920 x 1080, ended by Escape after tree `stop_after` (0: not ended).
struct ForestRun {
  std::vector<uint32_t> pixels;
  std::optional<int> exit_code;
  int presents = 0;
  int escape_asks = 0;
  size_t draws = 0;
};

ForestRun run_forest(int x1, int x2, const std::vector<double>& script, int stop_after = 0) {
  ShowScreen screen(1920, 1080);
  screen.hp.scripted_random().script(script);
  screen.hp.held = [stop_after](int key, int ask) {
    return key == platform::key_escape && stop_after > 0 && ask + 1 >= stop_after;
  };
  ForestRun run;
  try {
    DrawForest(screen.ctx, x1, x2, 820, 12);
  } catch (const ProcessEnd& end) {
    run.exit_code = end.code;
  }
  run.pixels = screen.pixels();
  run.presents = screen.hp.presents();
  run.escape_asks = screen.hp.key_down_asks();
  run.draws = screen.hp.scripted_random().log().size();
  return run;
}

// The back buffer as the display opens it.
std::vector<uint32_t> blank() { return std::vector<uint32_t>(size_t(1920) * 1080, rgb(0, 0, 0)); }

// The pixels one tree changed: their bounding box and their colours.
struct TreeMark {
  int left = 1920, right = -1, top = 1080, bottom = -1;
  std::set<Argb> colors;
};

TreeMark changed(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
  TreeMark m;
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) {
      const size_t i = size_t(y) * 1920 + x;
      if (before[i] == after[i]) continue;
      m.left = std::min(m.left, x);
      m.right = std::max(m.right, x);
      m.top = std::min(m.top, y);
      m.bottom = std::max(m.bottom, y);
      m.colors.insert(after[i]);
    }
  return m;
}

// The rows for size 12, back to front: size unit, shade range, base line in units of H.
struct Row {
  double s, k_lo, k_hi, base;
};
const Row kRows[] = {
    {3, 0.25, 0.5, 0},         {4.35, 0.325, 0.575, 0.0225}, {5.7, 0.4, 0.65, 0.045},
    {7.05, 0.475, 0.725, 0.0675}, {8.4, 0.55, 0.8, 0.09},     {9.75, 0.625, 0.875, 0.1125},
    {11.1, 0.7, 0.95, 0.135},
};

// With x1 = x2 every row is one tree at x1. Ending the forest by Escape after each tree in
// turn shows the trees one at a time; every U is the same value u.
class ForestColumn : public testing::TestWithParam<double> {};

TEST_P(ForestColumn, SevenTreesBackToFrontOneARow) {
  const double u = GetParam();
  const std::vector<double> script(35, u);

  const ForestRun whole = run_forest(960, 960, script);
  EXPECT_FALSE(whole.exit_code.has_value());
  EXPECT_EQ(whole.escape_asks, 7);  // one test after every tree
  EXPECT_EQ(whole.draws, 35u);      // two for each row's span, three for each tree

  std::vector<uint32_t> before = blank();
  for (int r = 1; r <= 7; ++r) {
    SCOPED_TRACE("tree " + std::to_string(r));
    const ForestRun run = run_forest(960, 960, script, r);
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.presents, 0);
    EXPECT_EQ(run.escape_asks, r);
    EXPECT_EQ(run.draws, size_t(5 * r));

    // The r-th tree painted is the r-th row from the back, painted over the rows before it.
    const Row& row = kRows[r - 1];
    const TreeMark tree = changed(before, run.pixels);
    ASSERT_EQ(tree.colors.size(), 2u);
    const Argb needles = *std::find_if(tree.colors.begin(), tree.colors.end(),
                                       [](Argb c) { return platform::blue_of(c) != 0; });
    const double red = platform::red_of(needles);
    EXPECT_EQ(platform::green_of(needles), red);
    EXPECT_GT((red + 1) / 40, row.k_lo - 1e-6);  // trunc(40 k) with k in the row's range
    EXPECT_LE(red / 40, row.k_hi);

    const double foot = 820 + row.base * 1080 + (0.5 - u) * 0.025 * 1080;
    EXPECT_NEAR(tree.bottom + 1, foot, 1.0);
    // 7.5 s high (22.5 pixels at the back, 83.25 at the front) and 4 s wide, less what the
    // thin tip and the lowest tier's base row lose between pixel centres.
    const int height = tree.bottom - tree.top + 1, width = tree.right - tree.left + 1;
    EXPECT_GE(height, 7.5 * row.s - 2.5);
    EXPECT_LE(height, 7.5 * row.s + 0.5);
    EXPECT_GE(width, 4 * row.s - 3);
    EXPECT_LE(width, 4 * row.s + 0.5);
    EXPECT_NEAR((tree.left + tree.right + 1) / 2.0, 960, 1.0);
    before = run.pixels;
  }
  EXPECT_EQ(before, whole.pixels);
}

INSTANTIATE_TEST_SUITE_P(Draws, ForestColumn, testing::Values(0.0, 0.5, 0.999));

TEST(Forest, TreesOfARowStartAtItsLeftEndAndStepTwoToThreeUnits) {
  // D = 40 and the first two draws 0: the back row spans 930 to 1030, s = 3. The trees' steps
  // are drawn 0 (6 pixels) and 0.999 (8.997, truncated to 8); each tree has its own shade.
  const std::vector<double> script = {0, 0, 0, 0.5, 0, 0.999, 0.5, 0.999, 0.5, 0.5, 0.5};
  const ForestRun one = run_forest(960, 1000, script, 1);
  const ForestRun two = run_forest(960, 1000, script, 2);
  const ForestRun three = run_forest(960, 1000, script, 3);
  auto centre = [](const TreeMark& m) { return (m.left + m.right + 1) / 2.0; };
  EXPECT_NEAR(centre(changed(blank(), one.pixels)), 930, 1.0);
  EXPECT_NEAR(centre(changed(one.pixels, two.pixels)), 936, 1.0);
  EXPECT_NEAR(centre(changed(two.pixels, three.pixels)), 944, 1.0);
}

// The show's two forests on 1920 x 1080: seven rows whatever the draws, each row reaching
// 0.75 (1 - d) to 0.75 (1.5 - d) spans beyond its ends, base lines from row 820 down.
TEST(Forest, ShowsForestsReachPastTheScreenEdgesWithinTheirRows) {
  struct Case {
    int x1, x2;
    int min_left, max_right;  // the farthest any tree can reach
  };
  // The back row reaches up to 1.125 D beyond each end, its trees 6 pixels wide.
  const Case cases[] = {{0, 192, 0, 192 + 216 + 7}, {1727, 1920, 1727 - 218 - 7, 1919}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x1);
    for (int seed = 0; seed < 3; ++seed) {
      ShowScreen screen(1920, 1080);
      screen.hp.scripted_random().honour_seed = true;
      screen.hp.scripted_random().seed(seed + 1);
      DrawForest(screen.ctx, c.x1, c.x2, 820, 12);
      const size_t draws = screen.hp.scripted_random().log().size();
      const size_t trees = size_t(screen.hp.key_down_asks());
      EXPECT_EQ(draws - 3 * trees, 2u * 7);  // seven rows

      const TreeMark all = changed(blank(), screen.pixels());
      // Each reaches its edge of the screen and is cut off there.
      if (c.x1 == 0) {
        EXPECT_EQ(all.left, 0);
      } else {
        EXPECT_EQ(all.right, 1919);
      }
      EXPECT_GE(all.left, c.min_left);
      EXPECT_LE(all.right, c.max_right);
      // From the back row's tallest tree raised by 0.0125 H to the front row's foot lowered.
      EXPECT_GE(all.top, 820 - 14 - 23);
      EXPECT_LE(all.bottom, 820 + 146 + 14);
    }
  }
}

TEST(Forest, EscapeHeldEndsTheProcessAfterTheTreeBeingPainted) {
  ShowScreen screen(1920, 1080);
  screen.hp.held = [](int key, int ask) { return key == platform::key_escape && ask >= 3; };
  std::optional<int> code;
  try {
    DrawForest(screen.ctx, 0, 192, 820, 12);
  } catch (const ProcessEnd& end) {
    code = end.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(screen.hp.key_down_asks(), 4);
  EXPECT_EQ(screen.hp.presents(), 0);
  // The row's two draws, then three for each of the four trees.
  EXPECT_EQ(screen.hp.scripted_random().log().size(), 2u + 4 * 3);
}

}  // namespace
