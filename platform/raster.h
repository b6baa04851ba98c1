// The scanline rasterizer of the canvas's aliased primitives. Each function hands the pixels a
// shape covers to a sink as spans `sink(y, x0, x1)` ([x0, x1) on row y), already clipped to the
// box [0, width) x [0, height); every span is non-empty and no pixel comes twice. Coordinates
// are in buffer pixels and may be anywhere, huge or not finite: nothing outside the box is
// visited, and a shape with a non-finite coordinate covers nothing.
//
// Coverage, sampled at pixel centres (px + 0.5, py + 0.5):
// - rect: centres in [x, x + w) x [y, y + h).
// - oval: rows as for the rect of its box; on a row, centres in [cx - s, cx + s), s the
//   ellipse's half-width at the row's centre line.
// - polygon: non-zero winding; an edge counts on the rows whose centres lie in [top, bottom)
//   and a crossing at x starts (or ends) a span at the first centre >= x.
// - line: pixels (floor x1, floor y1) .. (floor x2, floor y2), both included, one per step of
//   the major axis; the minor coordinate is the exact one rounded, halves toward the start
//   (as the classic integer algorithm steps).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/canvas.h"

namespace platform::raster {

struct Box {
  int width, height;
};

// The first pixel whose centre is at or after v, limited to [lo, hi]; NaN gives `nan`.
inline int first_centre_at(double v, int lo, int hi, int nan) {
  if (std::isnan(v)) return nan;
  double c = v - 0.5;
  if (c <= lo) return lo;
  if (c >= hi) return hi;
  return static_cast<int>(std::ceil(c));
}
// The start of a span (NaN: nothing) and its end (NaN: nothing).
inline int span_start(double v, int limit) { return first_centre_at(v, 0, limit, limit); }
inline int span_end(double v, int limit) { return first_centre_at(v, 0, limit, 0); }

template <class Sink>
void rect(Box box, double x, double y, double w, double h, Sink&& sink) {
  int x0 = span_start(x, box.width), x1 = span_end(x + w, box.width);
  int y0 = span_start(y, box.height), y1 = span_end(y + h, box.height);
  if (x0 >= x1) return;
  for (int py = y0; py < y1; ++py) sink(py, x0, x1);
}

template <class Sink>
void oval(Box box, double x, double y, double w, double h, Sink&& sink) {
  if (!(w > 0 && h > 0)) return;
  double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
  int y0 = span_start(y, box.height), y1 = span_end(y + h, box.height);
  for (int py = y0; py < y1; ++py) {
    double t = (py + 0.5 - cy) / ry;
    double q = 1.0 - t * t;
    if (!(q > 0)) continue;
    double s = rx * std::sqrt(q);
    int x0 = span_start(cx - s, box.width), x1 = span_end(cx + s, box.width);
    if (x0 < x1) sink(py, x0, x1);
  }
}

template <class Sink>
void polygon(Box box, std::span<const PointF> points, double ox, double oy, Sink&& sink) {
  struct Edge {
    double x_top, y_top, y_bottom, dxdy;
    int dir;
  };
  std::vector<Edge> edges;
  edges.reserve(points.size());
  double y_min = INFINITY, y_max = -INFINITY;
  for (size_t i = 0; i < points.size(); ++i) {
    const PointF& a = points[i];
    const PointF& b = points[(i + 1) % points.size()];
    double ax = a.x + ox, ay = a.y + oy, bx = b.x + ox, by = b.y + oy;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
      return;
    y_min = std::min({y_min, ay, by});
    y_max = std::max({y_max, ay, by});
    if (ay == by) continue;
    // Always from the upper end point, so an edge shared by two polygons crosses each row at
    // the same x whichever way either polygon runs along it.
    if (ay < by)
      edges.push_back({ax, ay, by, (bx - ax) / (by - ay), 1});
    else
      edges.push_back({bx, by, ay, (ax - bx) / (ay - by), -1});
  }
  if (edges.empty()) return;
  int y0 = span_start(y_min, box.height), y1 = span_end(y_max, box.height);
  struct Crossing {
    double x;
    int dir;
  };
  std::vector<Crossing> crossings;
  for (int py = y0; py < y1; ++py) {
    double yc = py + 0.5;
    crossings.clear();
    for (const Edge& e : edges)
      if (e.y_top <= yc && yc < e.y_bottom)
        crossings.push_back({e.x_top + (yc - e.y_top) * e.dxdy, e.dir});
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
    int winding = 0;
    double start = 0;
    for (const Crossing& c : crossings) {
      int before = winding;
      winding += c.dir;
      if (before == 0 && winding != 0) {
        start = c.x;
      } else if (before != 0 && winding == 0) {
        int x0 = span_start(start, box.width), x1 = span_end(c.x, box.width);
        if (x0 < x1) sink(py, x0, x1);
      }
    }
  }
}

// Clips the segment to the rectangle [lo, hi] on both axes (Liang-Barsky); false when nothing
// of it is left.
inline bool clip_segment(double& x1, double& y1, double& x2, double& y2, double lo, double hi) {
  double t0 = 0, t1 = 1;
  double dx = x2 - x1, dy = y2 - y1;
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!edge(-dx, x1 - lo) || !edge(dx, hi - x1) || !edge(-dy, y1 - lo) || !edge(dy, hi - y1))
    return false;
  double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
  x2 = x1 + t1 * dx;
  y2 = y1 + t1 * dy;
  x1 = nx1;
  y1 = ny1;
  return true;
}

// Pixels of the line, one per sink call `sink(x, y)`, each inside the box.
template <class Sink>
void line(Box box, double x1, double y1, double x2, double y2, Sink&& sink) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    return;
  // End points this far out are first moved along the line to the limit, which keeps every
  // product below in 64 bits; the pixels inside the box stay the same to within one.
  constexpr double limit = 1 << 29;
  if (std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)}) > limit &&
      !clip_segment(x1, y1, x2, y2, -limit, limit))
    return;
  int64_t ax = static_cast<int64_t>(std::floor(x1)), ay = static_cast<int64_t>(std::floor(y1));
  int64_t bx = static_cast<int64_t>(std::floor(x2)), by = static_cast<int64_t>(std::floor(y2));
  bool x_major = std::llabs(bx - ax) >= std::llabs(by - ay);
  // Walk the major axis as "u", the minor as "v".
  int64_t u0 = x_major ? ax : ay, v0 = x_major ? ay : ax;
  int64_t du = x_major ? bx - ax : by - ay, dv = x_major ? by - ay : bx - ax;
  int64_t u_limit = x_major ? box.width : box.height;
  int64_t v_limit = x_major ? box.height : box.width;
  int64_t n = std::llabs(du), m = std::llabs(dv);
  int64_t su = du < 0 ? -1 : 1, sv = dv < 0 ? -1 : 1;
  // Steps i with u0 + su * i inside [0, u_limit).
  int64_t i_first, i_last;
  if (su > 0) {
    i_first = std::max<int64_t>(0, -u0);
    i_last = std::min<int64_t>(n, u_limit - 1 - u0);
  } else {
    i_first = std::max<int64_t>(0, u0 - (u_limit - 1));
    i_last = std::min<int64_t>(n, u0);
  }
  for (int64_t i = i_first; i <= i_last; ++i) {
    int64_t v = n == 0 ? v0 : v0 + sv * ((2 * i * m + n - 1) / (2 * n));
    if (v < 0 || v >= v_limit) continue;
    int64_t u = u0 + su * i;
    if (x_major)
      sink(static_cast<int>(u), static_cast<int>(v));
    else
      sink(static_cast<int>(v), static_cast<int>(u));
  }
}

}  // namespace platform::raster
