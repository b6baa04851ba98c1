// The arithmetic of the present measurement, apart from X and processes: where each phase's
// measuring window lies, and which damage rectangles make up one screen update.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace present {

enum Phase { kCloseUp, kPullBack, kSnowfall, kFireworks, kFinale, kPhaseCount };

inline const char* phase_name(int phase) {
  static constexpr std::array<const char*, kPhaseCount> names = {"close-up", "pull-back", "snowfall",
                                                                 "fireworks", "finale"};
  return names[static_cast<size_t>(phase)];
}

// Seconds from the first picture at which each phase begins at the earliest. The fireworks
// last the sum of their 26 launch gaps (4150 down to 400 ms, 59.15 s) and a frame more per gap,
// so the finale begins later than this by up to 26 frames (and the earlier edges by a frame
// each): hence the finale's default lead.
constexpr std::array<double, kPhaseCount + 1> kPhaseStart = {
    0.0, 3.0, 23.0, 43.0, 43.0 + 59.15, std::numeric_limits<double>::infinity()};

struct Window {
  double from = 0;  // seconds after the first picture
  double to = 0;
  bool empty() const { return !(to > from); }
};

struct WindowOptions {
  double seconds = 8;        // the longest window in a phase
  double edge = 1;           // kept clear at a phase's edges (half of it in the close-up)
  double fireworks_at = 25;  // where the fireworks' window begins, seconds into the phase
  double finale_at = 3;      // the same for the finale
};

// The measuring window of a phase: from its lead after the phase's start, `seconds` long, and
// clear of the phase's end by the edge; empty when the phase has no room for it.
inline Window phase_window(int phase, const WindowOptions& o) {
  const double start = kPhaseStart[static_cast<size_t>(phase)];
  const double end = kPhaseStart[static_cast<size_t>(phase) + 1];
  double lead = o.edge, tail = o.edge;
  if (phase == kCloseUp) lead = tail = o.edge / 2;
  if (phase == kFireworks) lead = o.fireworks_at;
  if (phase == kFinale) lead = o.finale_at;
  Window w{start + lead, std::min(start + lead + o.seconds, end - tail)};
  if (w.empty()) w.to = w.from;
  return w;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

inline bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Counts screen updates from damage rectangles as they arrive. A picture may reach the screen
// in several rectangles (a large image is put in strips); an update is a run of rectangles
// none of which covers a pixel that another of the run already covered, so the first
// rectangle that paints a pixel again begins the next update.
class UpdateCounter {
 public:
  // Returns whether the rectangle begins a new update.
  bool add(const Rect& r) {
    bool begins = current_.empty();
    for (const Rect& seen : current_) begins = begins || overlap(seen, r);
    if (begins) {
      current_.clear();
      ++updates_;
    }
    current_.push_back(r);
    return begins;
  }
  long updates() const { return updates_; }

 private:
  std::vector<Rect> current_;
  long updates_ = 0;
};

// The median of a list (the mean of the middle two when it has an even number), 0 when empty.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace present
