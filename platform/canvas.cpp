#include "platform/canvas.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/numbers.h"
#include "platform/raster.h"

namespace platform {

namespace {

constexpr uint32_t opaque_black = 0xFF000000u;

int clamp_channel(int v) { return std::clamp(v, 0, 255); }

struct PixmanUnref {
  void operator()(pixman_image_t* image) const {
    if (image) pixman_image_unref(image);
  }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanUnref>;

// pixman's 16.16 fixed point, rounded to nearest (pixman_double_to_fixed truncates).
pixman_fixed_t to_fixed(double v) { return static_cast<pixman_fixed_t>(std::llround(v * 65536.0)); }

// 16-bit channel of a pixman colour from an 8-bit value.
uint16_t to_16(uint32_t v) { return static_cast<uint16_t>(v * 257); }

[[maybe_unused]] PixmanImage solid(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  pixman_color_t color{to_16(r), to_16(g), to_16(b), to_16(a)};
  return PixmanImage(pixman_image_create_solid_fill(&color));
}

// A pixman image of its own over the image's pixels, so that a draw's transform and filter
// never touch the image object others may be drawing with.
[[maybe_unused]] PixmanImage view_of(const Image& image) {
  return PixmanImage(pixman_image_create_bits(
      image.opaque() ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, image.width(), image.height(),
      const_cast<uint32_t*>(image.premultiplied()), image.width() * 4));
}

struct IntRect {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// The pixel range [floor(lo), ceil(hi)) limited to [0, limit]; empty for non-finite bounds.
void pixel_range(double lo, double hi, int limit, int& first, int& end) {
  if (!(lo <= hi)) {
    first = end = 0;
    return;
  }
  first = lo <= 0 ? 0 : lo >= limit ? limit : static_cast<int>(std::floor(lo));
  end = hi <= 0 ? 0 : hi >= limit ? limit : static_cast<int>(std::ceil(hi));
}

}  // namespace

Canvas::Canvas(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), opaque_black) {
  if (!pixels_.empty())
    target_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, width_, height_, pixels_.data(),
                                       width_ * 4);
}

Canvas::~Canvas() {
  if (target_) pixman_image_unref(target_);
}

Argb Canvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Canvas::set_color(int r, int g, int b) {
  state_.color = {clamp_channel(r), clamp_channel(g), clamp_channel(b)};
}

void Canvas::set_alpha(float a) { state_.alpha = a > 0 ? std::min(a, 1.0f) : 0.0f; }
void Canvas::set_blend(Blend mode) { state_.blend = mode; }
void Canvas::set_scale(float sx, float sy) {
  state_.scale_x = sx;
  state_.scale_y = sy;
}
void Canvas::set_rotation(float degrees) { state_.rotation = degrees; }
void Canvas::set_origin(float x, float y) {
  state_.origin_x = x;
  state_.origin_y = y;
}
void Canvas::set_mask_color(int r, int g, int b) {
  state_.mask = {clamp_channel(r), clamp_channel(g), clamp_channel(b)};
}
void Canvas::set_auto_midhandle(bool on) { state_.auto_midhandle = on; }

// ---------------------------------------------------------------------------------------------
// Primitives

void Canvas::clear() {
  ++operations_;
  std::fill(pixels_.begin(), pixels_.end(), opaque_black);
}

void Canvas::fill_span(int y, int x0, int x1) {
  uint32_t* p = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
  const Rgb& c = state_.color;
  double a = state_.alpha;
  if (a <= 0) return;
  if (state_.blend == Blend::additive) {
    // dst + src * a, the product rounded once per span.
    int add_r = static_cast<int>(c.r * a + 0.5), add_g = static_cast<int>(c.g * a + 0.5),
        add_b = static_cast<int>(c.b * a + 0.5);
    for (int x = x0; x < x1; ++x) {
      uint32_t d = p[x];
      uint32_t r = std::min<uint32_t>(255, red_of(d) + add_r);
      uint32_t g = std::min<uint32_t>(255, green_of(d) + add_g);
      uint32_t b = std::min<uint32_t>(255, blue_of(d) + add_b);
      p[x] = argb(255, r, g, b);
    }
  } else if (a >= 1) {
    std::fill(p + x0, p + x1, argb(255, c.r, c.g, c.b));
  } else {
    double sr = c.r * a + 0.5, sg = c.g * a + 0.5, sb = c.b * a + 0.5, keep = 1.0 - a;
    for (int x = x0; x < x1; ++x) {
      uint32_t d = p[x];
      p[x] = argb(255, static_cast<uint32_t>(sr + red_of(d) * keep),
                  static_cast<uint32_t>(sg + green_of(d) * keep),
                  static_cast<uint32_t>(sb + blue_of(d) * keep));
    }
  }
}

void Canvas::rect(double x, double y, double w, double h) {
  ++operations_;
  raster::rect({width_, height_}, x + state_.origin_x, y + state_.origin_y, w, h,
               [this](int py, int x0, int x1) { fill_span(py, x0, x1); });
}

void Canvas::oval(double x, double y, double w, double h) {
  ++operations_;
  raster::oval({width_, height_}, x + state_.origin_x, y + state_.origin_y, w, h,
               [this](int py, int x0, int x1) { fill_span(py, x0, x1); });
}

void Canvas::polygon(std::span<const PointF> points) {
  ++operations_;
  raster::polygon({width_, height_}, points, state_.origin_x, state_.origin_y,
                  [this](int py, int x0, int x1) { fill_span(py, x0, x1); });
}

void Canvas::line(double x1, double y1, double x2, double y2) {
  ++operations_;
  double ox = state_.origin_x, oy = state_.origin_y;
  raster::line({width_, height_}, x1 + ox, y1 + oy, x2 + ox, y2 + oy,
               [this](int px, int py) { fill_span(py, px, px + 1); });
}

void Canvas::plot(double x, double y) {
  ++operations_;
  double px = std::floor(x + state_.origin_x), py = std::floor(y + state_.origin_y);
  if (px >= 0 && px < width_ && py >= 0 && py < height_)
    fill_span(static_cast<int>(py), static_cast<int>(px), static_cast<int>(px) + 1);
}

// ---------------------------------------------------------------------------------------------
// Images

namespace {

// Where a draw lands: the destination rectangle (clipped to the buffer) and the affine map from
// destination pixels, relative to that rectangle's top-left, to image pixels.
struct Placement {
  IntRect dest;
  bool exact = false;      // a whole-pixel translation: copy, no transform
  int src_x = 0, src_y = 0;  // exact only: the image pixel at dest's top-left
  // image = (ix, iy) + [[a, b], [c, d]] * (local + 0.5 - 0.5): pixman adds the 0.5 itself.
  double a = 1, b = 0, c = 0, d = 1, ix = 0, iy = 0;
};

bool place(const Image& image, const DrawState& s, double x, double y, int width, int height,
           Placement& out) {
  double sx = s.scale_x, sy = s.scale_y;
  double cs = num::cos_deg(s.rotation), sn = num::sin_deg(s.rotation);
  double px = x + s.origin_x, py = y + s.origin_y;
  double hx = image.handle_x(), hy = image.handle_y();
  if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(sx) || !std::isfinite(sy) ||
      !std::isfinite(cs) || sx == 0 || sy == 0)
    return false;
  double w = image.width(), h = image.height();

  if (sx == 1 && sy == 1 && cs == 1 && sn == 0) {
    double left = px - hx, top = py - hy;
    if (left == std::floor(left) && top == std::floor(top)) {
      pixel_range(left, left + w, width, out.dest.x0, out.dest.x1);
      pixel_range(top, top + h, height, out.dest.y0, out.dest.y1);
      if (out.dest.empty()) return false;
      out.exact = true;
      out.src_x = static_cast<int>(out.dest.x0 - left);
      out.src_y = static_cast<int>(out.dest.y0 - top);
      return true;
    }
  }

  // Screen = p + M (image - h), M = rotation * scale; rotation clockwise with y down.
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

// Gives the pixman image its share of the placement: the transform (offset by the image part's
// own position when it is a part) and the filter. Returns the source coordinates to composite
// from.
void apply_placement(pixman_image_t* image, const Placement& pl, int part_x, int part_y,
                     int& src_x, int& src_y) {
  pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
  if (pl.exact) {
    pixman_image_set_transform(image, nullptr);
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    src_x = pl.src_x - part_x;
    src_y = pl.src_y - part_y;
    return;
  }
  pixman_transform_t t;
  t.matrix[0][0] = to_fixed(pl.a);
  t.matrix[0][1] = to_fixed(pl.b);
  t.matrix[0][2] = to_fixed(pl.ix - part_x);
  t.matrix[1][0] = to_fixed(pl.c);
  t.matrix[1][1] = to_fixed(pl.d);
  t.matrix[1][2] = to_fixed(pl.iy - part_y);
  t.matrix[2][0] = 0;
  t.matrix[2][1] = 0;
  t.matrix[2][2] = pixman_fixed_1;
  pixman_image_set_transform(image, &t);
  pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  src_x = 0;
  src_y = 0;
}

// The part of the image the placement samples, with a margin for the filter.
IntRect sampled_part(const Image& image, const Placement& pl) {
  int w = image.width(), h = image.height();
  if (pl.exact)
    return {pl.src_x, pl.src_y, pl.src_x + (pl.dest.x1 - pl.dest.x0),
            pl.src_y + (pl.dest.y1 - pl.dest.y0)};
  double lx = pl.dest.x1 - pl.dest.x0, ly = pl.dest.y1 - pl.dest.y0;
  double min_u = INFINITY, max_u = -INFINITY, min_v = INFINITY, max_v = -INFINITY;
  for (double u : {0.0, lx})
    for (double v : {0.0, ly}) {
      double qu = pl.ix + pl.a * u + pl.b * v, qv = pl.iy + pl.c * u + pl.d * v;
      min_u = std::min(min_u, qu);
      max_u = std::max(max_u, qu);
      min_v = std::min(min_v, qv);
      max_v = std::max(max_v, qv);
    }
  IntRect r;
  pixel_range(min_u - 2, max_u + 2, w, r.x0, r.x1);
  pixel_range(min_v - 2, max_v + 2, h, r.y0, r.y1);
  return r;
}

}  // namespace

void Canvas::draw_image(const Image& image, double x, double y) {
  ++operations_;
  const DrawState& s = state_;
  if (!image.pixman() || !target_ || s.alpha <= 0) return;
  Placement pl;
  if (!place(image, s, x, y, width_, height_, pl)) return;
  pixman_op_t op = s.blend == Blend::additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
  int dest_w = pl.dest.x1 - pl.dest.x0, dest_h = pl.dest.y1 - pl.dest.y0;

  // The general path: a premultiplied copy of the sampled part, tinted and faded, composited
  // on its own.
  IntRect part = sampled_part(image, pl);
  if (part.empty()) return;
  int pw = part.x1 - part.x0, ph = part.y1 - part.y0;
  std::array<std::array<uint8_t, 256>, 4> scale{};
  double factors[4] = {s.alpha, s.alpha * s.color.r / 255.0, s.alpha * s.color.g / 255.0,
                       s.alpha * s.color.b / 255.0};
  for (int ch = 0; ch < 4; ++ch)
    for (int v = 0; v < 256; ++v)
      scale[ch][v] = static_cast<uint8_t>(std::lround(v * factors[ch]));
  std::vector<uint32_t> tinted(static_cast<size_t>(pw) * static_cast<size_t>(ph));
  const uint32_t* src = image.premultiplied();
  bool opaque = image.opaque();
  for (int v = 0; v < ph; ++v) {
    const uint32_t* in = src + static_cast<size_t>(part.y0 + v) * image.width() + part.x0;
    uint32_t* out = tinted.data() + static_cast<size_t>(v) * pw;
    for (int u = 0; u < pw; ++u) {
      uint32_t p = in[u];
      uint32_t a = opaque ? 255 : alpha_of(p);
      out[u] = argb(scale[0][a], scale[1][red_of(p)], scale[2][green_of(p)], scale[3][blue_of(p)]);
    }
  }
  PixmanImage temp(pixman_image_create_bits(PIXMAN_a8r8g8b8, pw, ph, tinted.data(), pw * 4));
  int src_x, src_y;
  apply_placement(temp.get(), pl, part.x0, part.y0, src_x, src_y);
  pixman_image_composite32(op, temp.get(), nullptr, target_, src_x, src_y, 0, 0, pl.dest.x0,
                           pl.dest.y0, dest_w, dest_h);
}

// ---------------------------------------------------------------------------------------------
// Read-back

PixelBuffer Canvas::read_pixels(int x, int y, int w, int h) const {
  PixelBuffer out(w, h);
  for (int v = 0; v < out.height(); ++v) {
    int64_t sy = static_cast<int64_t>(y) + v;
    if (sy < 0 || sy >= height_) continue;
    for (int u = 0; u < out.width(); ++u) {
      int64_t sx = static_cast<int64_t>(x) + u;
      if (sx >= 0 && sx < width_)
        out.set(u, v, pixels_[static_cast<size_t>(sy) * width_ + static_cast<size_t>(sx)] |
                          opaque_black);
    }
  }
  return out;
}

ImageRef Canvas::make_image(const PixelBuffer& buffer) const {
  auto image = std::make_shared<Image>(buffer.width(), buffer.height());
  image->set_pixels(buffer, true);
  if (state_.auto_midhandle)
    image->set_handle(static_cast<float>(buffer.width()) / 2, static_cast<float>(buffer.height()) / 2);
  return image;
}

ImageRef Canvas::create_image(int w, int h) const {
  auto image = std::make_shared<Image>(w, h);
  if (state_.auto_midhandle)
    image->set_handle(static_cast<float>(image->width()) / 2,
                      static_cast<float>(image->height()) / 2);
  return image;
}

void Canvas::grab_image(Image& image, int x, int y) const {
  PixelBuffer grabbed = read_pixels(x, y, image.width(), image.height());
  uint32_t mask = argb(255, state_.mask.r, state_.mask.g, state_.mask.b);
  // Pixels outside the buffer read as 0 and stay transparent.
  for (Argb& p : grabbed.pixels())
    if (p == mask) p = 0;
  image.set_pixels(grabbed, false);
}

}  // namespace platform
