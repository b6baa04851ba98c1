#include "platform/compose.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/bands.h"
#include "platform/direct.h"
#include "platform/numbers.h"

namespace platform::compose {

namespace {

struct PixmanUnref {
  void operator()(pixman_image_t* image) const {
    if (image) pixman_image_unref(image);
  }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanUnref>;

// pixman's 16.16 fixed point, rounded to nearest (pixman_double_to_fixed truncates).
pixman_fixed_t to_fixed(double v) { return static_cast<pixman_fixed_t>(std::llround(v * 65536.0)); }

// A solid pixman colour of 8-bit premultiplied channels (pixman keeps the top 8 of 16 bits).
PixmanImage solid(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  auto c16 = [](uint32_t v) { return static_cast<uint16_t>(v * 257); };
  pixman_color_t color{c16(r), c16(g), c16(b), c16(a)};
  return PixmanImage(pixman_image_create_solid_fill(&color));
}

// A pixman image of its own over the image's pixels, so that a draw's transform and filter
// never touch an image object that another draw (or thread) may be using.
PixmanImage view_of(const Image& image) {
  return PixmanImage(pixman_image_create_bits(
      image.opaque() ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, image.width(), image.height(),
      const_cast<uint32_t*>(image.premultiplied()), image.width() * 4));
}

struct IntRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Below this many destination pixels a draw of an image that is not white goes through our own
// loops (pixman's set-up costs more than such a draw); white images always do.
constexpr int64_t direct_max_pixels = 1024;
// Sharing a draw out between the threads costs, measured with bench_canvas's BM_BandedDraw on
// an 8-core virtual machine: 20-25 us more of the caller's time on 2 threads and 45-60 us on 4
// (the wake-up's system call and the join), and 40 and 95-110 us more CPU in all; a woken
// thread starts 5-11 us after the call at best, a median 130-170 us with the machine loaded
// beyond its cores. On one thread a plain copy costs 0.20-0.25 ns a pixel, scaled rows
// 0.9-1.4 ns and our own loops for glows 0.9-1.1 ns. Four threads save at most three quarters
// of a draw's time W (copies less, being held by memory): 0.75 W - 60 us makes up for 110 us
// of CPU from W = 225 us, and a draw is shared out from band_min_ns (compose.h) = 250 us of
// work on one thread. The show's full-screen copies and scaled landscapes are shared out; its
// glows (10 000-20 000 pixels at 1080p, 10-20 us) are not.
// The pixels of a draw with the target's band_min_ns of work on one thread:
int64_t band_min_pixels(const Target& t, double ns_per_pixel) {
  return static_cast<int64_t>(t.band_min_ns / ns_per_pixel);
}
constexpr double copy_ns_per_pixel = 0.21, scaled_ns_per_pixel = 1.2, direct_ns_per_pixel = 1.0;

// The pixel range [floor(lo), ceil(hi)) limited to [0, limit]; empty for non-finite bounds.
void pixel_range(double lo, double hi, int limit, int& first, int& end) {
  if (!(lo <= hi)) {
    first = end = 0;
    return;
  }
  first = lo <= 0 ? 0 : lo >= limit ? limit : static_cast<int>(std::floor(lo));
  end = hi <= 0 ? 0 : hi >= limit ? limit : static_cast<int>(std::ceil(hi));
}

// Where a draw lands: the destination rectangle (clipped to the buffer) and the affine map
// from destination pixels, relative to that rectangle's top-left, to image pixels. Keeping
// the map relative to the draw's own rectangle keeps its 16.16 coefficients small anywhere
// in a 4K buffer.
struct Placement {
  IntRect dest;
  bool exact = false;        // unscaled and unturned: copied onto whole pixels, not filtered
  int src_x = 0, src_y = 0;  // exact only: the image pixel at dest's top-left
  // image point = (ix, iy) + [[a, b], [c, d]] * local point (pixman samples at pixel centres)
  double a = 1, b = 0, c = 0, d = 1, ix = 0, iy = 0;
};

bool place(const Image& image, const DrawState& s, double x, double y, int width, int height,
           Placement& out) {
  double sx = s.scale_x, sy = s.scale_y;
  double cs = num::cos_deg(s.rotation), sn = num::sin_deg(s.rotation);
  double px = x + s.origin_x, py = y + s.origin_y;
  double hx = image.handle_x(), hy = image.handle_y();
  if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(sx) || !std::isfinite(sy) ||
      !std::isfinite(cs) || !std::isfinite(hx) || !std::isfinite(hy) || sx == 0 || sy == 0)
    return false;
  double w = image.width(), h = image.height();

  // Unscaled and unturned, at any position: not filtered. Sampling the nearest image pixel at
  // each pixel centre puts the image's top-left pixel on (ceil(left - 1/2), ceil(top - 1/2)),
  // every pixel copied whole.
  if (sx == 1 && sy == 1 && cs == 1 && sn == 0) {
    const double left = std::ceil(px - hx - 0.5), top = std::ceil(py - hy - 0.5);
    pixel_range(left, left + w, width, out.dest.x0, out.dest.x1);
    pixel_range(top, top + h, height, out.dest.y0, out.dest.y1);
    if (out.dest.empty()) return false;
    out.exact = true;
    out.src_x = static_cast<int>(out.dest.x0 - left);
    out.src_y = static_cast<int>(out.dest.y0 - top);
    return true;
  }

  // screen = p + M (image - h), M = rotation * scale, the rotation clockwise with y down.
  double m00 = cs * sx, m01 = -sn * sy, m10 = sn * sx, m11 = cs * sy;
  // Bilinear filtering spreads the image by half a pixel beyond its edges.
  double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
  for (double u : {-0.5, w + 0.5})
    for (double v : {-0.5, h + 0.5}) {
      double qx = px + m00 * (u - hx) + m01 * (v - hy);
      double qy = py + m10 * (u - hx) + m11 * (v - hy);
      min_x = std::min(min_x, qx);
      max_x = std::max(max_x, qx);
      min_y = std::min(min_y, qy);
      max_y = std::max(max_y, qy);
    }
  pixel_range(min_x, max_x, width, out.dest.x0, out.dest.x1);
  pixel_range(min_y, max_y, height, out.dest.y0, out.dest.y1);
  if (out.dest.empty()) return false;

  // image = h + M^-1 (screen - p), with screen = dest top-left + local.
  out.a = cs / sx;
  out.b = sn / sx;
  out.c = -sn / sy;
  out.d = cs / sy;
  double ex = out.dest.x0 - px, ey = out.dest.y0 - py;
  out.ix = hx + out.a * ex + out.b * ey;
  out.iy = hy + out.c * ex + out.d * ey;
  // Past these, 16.16 fixed point would wrap; such a draw is far below one pixel anyway.
  constexpr double fixed_limit = 30000;
  for (double v : {out.a, out.b, out.c, out.d, out.ix, out.iy})
    if (!(std::fabs(v) < fixed_limit)) return false;
  return true;
}

// Gives the pixman image its transform and filter; returns the coordinates to composite it
// from.
void apply_placement(pixman_image_t* image, const Placement& pl, int& from_x, int& from_y) {
  pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
  if (pl.exact) {
    pixman_image_set_transform(image, nullptr);
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    from_x = pl.src_x;
    from_y = pl.src_y;
    return;
  }
  pixman_transform_t t;
  t.matrix[0][0] = to_fixed(pl.a);
  t.matrix[0][1] = to_fixed(pl.b);
  t.matrix[0][2] = to_fixed(pl.ix);
  t.matrix[1][0] = to_fixed(pl.c);
  t.matrix[1][1] = to_fixed(pl.d);
  t.matrix[1][2] = to_fixed(pl.iy);
  t.matrix[2][0] = 0;
  t.matrix[2][1] = 0;
  t.matrix[2][2] = pixman_fixed_1;
  pixman_image_set_transform(image, &t);
  pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  from_x = 0;
  from_y = 0;
}


// The map pixman applies for the placement, as direct::FixedMap.
direct::FixedMap fixed_map(const Placement& pl) {
  direct::FixedMap m;
  if (pl.exact) {
    m.m02 = int64_t{pl.src_x} * 65536;
    m.m12 = int64_t{pl.src_y} * 65536;
    return m;
  }
  m.m00 = to_fixed(pl.a);
  m.m01 = to_fixed(pl.b);
  m.m02 = to_fixed(pl.ix);
  m.m10 = to_fixed(pl.c);
  m.m11 = to_fixed(pl.d);
  m.m12 = to_fixed(pl.iy);
  return m;
}

// job(first_row, end_row) over the rows [0, rows) of a draw of `pixels` pixels: on the calling
// thread alone, or, from `min_pixels` on, by all the threads, each taking the next few rows
// as it comes free (the rows of a turned glow are not equally long). Each row is computed the
// same way whichever thread takes it.
template <typename Job>
void run_in_bands(const Target& target, int64_t pixels, int64_t min_pixels, int rows, Job job) {
  BandPool* pool = target.bands;
  if (pool && pool->threads() > 1 && pixels >= min_pixels && rows >= 2 * pool->threads()) {
    const int chunk = std::max(4, rows / (8 * pool->threads()));
    std::atomic<int> next{0};
    auto band_job = [&](int) {
      for (int first; (first = next.fetch_add(chunk, std::memory_order_relaxed)) < rows;)
        job(first, std::min(rows, first + chunk));
    };
    pool->run(band_job);
  } else {
    job(0, rows);
  }
}

// The destination rectangle (local coordinates) cut into at most five pieces: one whose every
// bilinear sample lies inside the image, and the strips around it whose samples do not.
// pixman takes its fast paths only for a composite whose samples all lie inside (for an opaque
// image under OVER a plain scaled copy), so without the cut a draw whose edge shows on screen
// falls wholly to its slow general path. The test is pixman's own, on the exact 16.16
// positions of the first and last pixel centres of each row and column, so any part of a
// piece (one band's rows of it) is classed as the piece is: the pixels come out the same
// however the rows are shared out.
struct Pieces {
  std::array<IntRect, 5> rect;
  int count = 0;
  bool covered = false;  // rect[0] is the piece whose every sample lies inside
  void add(IntRect r) {
    if (!r.empty()) rect[count++] = r;
  }
};

Pieces cover_pieces(const Placement& pl, const direct::FixedMap& m, int image_w, int image_h) {
  const int dw = pl.dest.x1 - pl.dest.x0, dh = pl.dest.y1 - pl.dest.y0;
  Pieces out;
  const IntRect whole{0, 0, dw, dh};
  if (pl.exact || m.m01 != 0 || m.m10 != 0 || m.m00 <= 0 || m.m11 <= 0) {
    out.add(whole);
    return out;
  }
  // Positions grow with i and j, so the covered columns (rows) are one run.
  auto covered_run = [](auto position, int n, int limit, int& first, int& end) {
    first = n;
    end = n;
    for (int i = 0; i < n; ++i) {
      const int64_t p = position(i);
      const bool inside = ((p - 0x8000) >> 16) >= 0 && ((p + 0x8000) >> 16) < limit;
      if (inside && first == n) first = i;
      if (!inside && first != n) {
        end = i;
        return;
      }
    }
  };
  int cx0, cx1, cy0, cy1;
  covered_run([&](int i) { return m.x_at(i, 0); }, dw, image_w, cx0, cx1);
  covered_run([&](int j) { return m.y_at(0, j); }, dh, image_h, cy0, cy1);
  if (cx0 >= cx1 || cy0 >= cy1) {
    out.add(whole);
    return out;
  }
  out.add({cx0, cy0, cx1, cy1});
  out.covered = true;
  out.add({0, 0, dw, cy0});
  out.add({0, cy1, dw, dh});
  out.add({0, cy0, cx0, cy1});
  out.add({cx1, cy0, dw, cy1});
  return out;
}

PixmanImage whole_target(const Target& t) {
  return PixmanImage(pixman_image_create_bits(PIXMAN_x8r8g8b8, t.width, t.height, t.pixels,
                                              t.width * 4));
}

// The image as the draw samples it, in a premultiplied temporary the size of the draw's
// rectangle; then tinted and faded there; then composited untransformed.
Path draw_general(const Target& target, const Image& image, const Placement& pl,
                  pixman_op_t op, uint32_t fade, const uint32_t tint[3]) {
  int dest_w = pl.dest.x1 - pl.dest.x0, dest_h = pl.dest.y1 - pl.dest.y0;
  int from_x, from_y;
  std::vector<uint32_t> temp(static_cast<size_t>(dest_w) * static_cast<size_t>(dest_h));
  PixmanImage sampled(
      pixman_image_create_bits(PIXMAN_a8r8g8b8, dest_w, dest_h, temp.data(), dest_w * 4));
  PixmanImage source = view_of(image);
  apply_placement(source.get(), pl, from_x, from_y);
  pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, sampled.get(), from_x, from_y,
                           0, 0, 0, 0, dest_w, dest_h);
  std::array<std::array<uint8_t, 256>, 4> scale;  // alpha, red, green, blue
  for (uint32_t v = 0; v < 256; ++v) {
    scale[0][v] = static_cast<uint8_t>(mul_255(v, fade));
    for (int ch = 0; ch < 3; ++ch)
      scale[ch + 1][v] = static_cast<uint8_t>(mul_255(mul_255(v, tint[ch]), fade));
  }
  for (uint32_t& p : temp)
    p = argb(scale[0][alpha_of(p)], scale[1][red_of(p)], scale[2][green_of(p)],
             scale[3][blue_of(p)]);
  PixmanImage dest = whole_target(target);
  pixman_image_composite32(op, sampled.get(), nullptr, dest.get(), 0, 0, 0, 0, pl.dest.x0,
                           pl.dest.y0, dest_w, dest_h);
  return Path::general;
}

}  // namespace

Path draw_image(const Target& target, const DrawState& s, const Image& image, double x,
                double y, bool general_only) {
  if (!image.pixman() || !target.pixels || target.width <= 0 || target.height <= 0 ||
      s.alpha <= 0)
    return Path::nothing;
  Placement pl;
  if (!place(image, s, x, y, target.width, target.height, pl)) return Path::nothing;
  const pixman_op_t op = s.blend == Blend::additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
  const int dest_w = pl.dest.x1 - pl.dest.x0, dest_h = pl.dest.y1 - pl.dest.y0;
  const int64_t area = int64_t{dest_w} * dest_h;
  // Images fade by the alpha in 8 bits, as pixman's masks do.
  const uint32_t fade = static_cast<uint32_t>(std::lround(s.alpha * 255.0));
  const uint32_t tint[3] = {static_cast<uint32_t>(s.color.r), static_cast<uint32_t>(s.color.g),
                            static_cast<uint32_t>(s.color.b)};
  if (general_only) return draw_general(target, image, pl, op, fade, tint);

  if (image.alpha_plane() || area <= direct_max_pixels) {
    direct::Draw dr;
    dr.image = &image;
    dr.map = fixed_map(pl);
    dr.stride = static_cast<size_t>(target.width);
    dr.dest = target.pixels + static_cast<size_t>(pl.dest.y0) * dr.stride +
              static_cast<size_t>(pl.dest.x0);
    dr.width = dest_w;
    dr.height = dest_h;
    for (int ch = 0; ch < 3; ++ch) dr.tint[ch] = tint[ch];
    dr.fade = fade;
    dr.additive = s.blend == Blend::additive;
    run_in_bands(target, area, band_min_pixels(target, direct_ns_per_pixel), dest_h,
                 [&](int first, int end) { direct::composite_rows(dr, first, end); });
    return Path::direct;
  }

  if (s.color == Rgb{255, 255, 255}) {
    const direct::FixedMap map = fixed_map(pl);
    const Pieces pieces = cover_pieces(pl, map, image.width(), image.height());
    // A scaled, unturned, unfaded draw laid over, magnified downwards at least 1.5 times: the
    // part whose samples all lie inside goes through our own loop, which interpolates each
    // image row across only once for the rows below that sample it. (Below that, a row serves
    // too few rows, and pixman's four taps a pixel cost less: measured, the two cost the same
    // at a magnification of about 1.45.)
    const bool scaled =
        pieces.covered && fade == 255 && op == PIXMAN_OP_OVER && 3 * map.m11 <= 2 * 65536;
    direct::Draw inside;
    if (scaled) {
      const IntRect& r = pieces.rect[0];
      inside.image = &image;
      inside.map = map;
      inside.map.m02 += map.m00 * r.x0;
      inside.map.m12 += map.m11 * r.y0;
      inside.stride = static_cast<size_t>(target.width);
      inside.dest = target.pixels + static_cast<size_t>(pl.dest.y0 + r.y0) * inside.stride +
                    static_cast<size_t>(pl.dest.x0 + r.x0);
      inside.width = r.x1 - r.x0;
      inside.height = r.y1 - r.y0;
    }
    const int64_t min_pixels =
        band_min_pixels(target, scaled ? scaled_ns_per_pixel : copy_ns_per_pixel);
    run_in_bands(target, area, min_pixels, dest_h, [&](int first, int end) {
      // pixman objects of this band's own: a pixman image may not be shared between threads.
      PixmanImage dest = whole_target(target);
      PixmanImage source = view_of(image);
      PixmanImage mask = fade < 255 ? solid(0, 0, 0, fade) : nullptr;
      int from_x, from_y;
      apply_placement(source.get(), pl, from_x, from_y);
      for (int k = 0; k < pieces.count; ++k) {
        const IntRect& r = pieces.rect[k];
        const int y0 = std::max(r.y0, first), y1 = std::min(r.y1, end);
        if (y0 >= y1) continue;
        if (scaled && k == 0) {
          direct::scaled_rows(inside, y0 - r.y0, y1 - r.y0);
          continue;
        }
        pixman_image_composite32(op, source.get(), mask.get(), dest.get(), from_x + r.x0,
                                 from_y + y0, 0, 0, pl.dest.x0 + r.x0, pl.dest.y0 + y0,
                                 r.x1 - r.x0, y1 - y0);
      }
    });
    return scaled ? Path::scaled : Path::plain_source;
  }
  return draw_general(target, image, pl, op, fade, tint);
}

Path draw_image(Canvas& canvas, const Image& image, double x, double y, bool general_only) {
  return draw_image(Target{canvas.pixels(), canvas.width(), canvas.height(), nullptr},
                    canvas.state(), image, x, y, general_only);
}

}  // namespace platform::compose
