// The present measurement's arithmetic: the phase windows and what counts as one screen update.
#include <gtest/gtest.h>

#include <vector>

#include "tools/present/windows.h"

namespace {

using present::Rect;

TEST(PresentWindows, EachLiesInsideItsPhaseClearOfTheEdges) {
  struct Case {
    present::WindowOptions options;
    std::vector<std::pair<double, double>> expected;  // per phase
  };
  const Case cases[] = {
      // Defaults: the close-up is shorter than a window; the finale has no end.
      {{}, {{0.5, 2.5}, {4, 12}, {24, 32}, {68, 76}, {105.15, 113.15}}},
      // Long windows stop short of the next phase by the edge.
      {{30, 1, 55, 0}, {{0.5, 2.5}, {4, 22}, {24, 42}, {98, 101.15}, {102.15, 132.15}}},
      // Short ones start at their lead.
      {{2, 0.4, 0, 1}, {{0.2, 2.2}, {3.4, 5.4}, {23.4, 25.4}, {43, 45}, {103.15, 105.15}}},
  };
  for (const Case& c : cases) {
    for (int p = 0; p < present::kPhaseCount; ++p) {
      const present::Window w = present::phase_window(p, c.options);
      EXPECT_NEAR(w.from, c.expected[size_t(p)].first, 1e-9) << present::phase_name(p);
      EXPECT_NEAR(w.to, c.expected[size_t(p)].second, 1e-9) << present::phase_name(p);
    }
  }
  // A lead past the phase's end leaves no window, rather than one in the next phase.
  present::WindowOptions late;
  late.fireworks_at = 58.5;
  EXPECT_TRUE(present::phase_window(present::kFireworks, late).empty());
}

TEST(PresentUpdates, StripsOfOnePictureAreOneUpdate) {
  struct Case {
    const char* what;
    std::vector<Rect> damage;
    long updates;
  };
  const Case cases[] = {
      {"whole frames", {{0, 0, 64, 48}, {0, 0, 64, 48}, {0, 0, 64, 48}}, 3},
      {"frames in two strips", {{0, 0, 64, 24}, {0, 24, 64, 24}, {0, 0, 64, 24}, {0, 24, 64, 24}}, 2},
      {"a strip again before the frame is whole", {{0, 0, 64, 24}, {0, 0, 64, 24}}, 2},
      {"touching edges do not overlap", {{0, 0, 32, 48}, {32, 0, 32, 48}}, 1},
      {"a small rectangle inside the last frame", {{0, 0, 64, 48}, {10, 10, 1, 1}}, 2},
  };
  for (const Case& c : cases) {
    present::UpdateCounter counter;
    for (const Rect& r : c.damage) counter.add(r);
    EXPECT_EQ(counter.updates(), c.updates) << c.what;
  }
}

}  // namespace
