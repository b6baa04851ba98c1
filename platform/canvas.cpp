/*
 * Keeps the back buffer in one place at a time: pixels_ points either into own_ or into memory
 * handed to attach(), and every drawing path writes through pixels_ alone. Each primitive and
 * image draw adds one to operations_. The primitives shift their coordinates by the origin, and
 * the raster routines call back fill_span with spans already clipped to the buffer. fill_span
 * applies the colour, alpha and blend mode. Image draws go to compose::draw_image, with a BandPool
 * made at the first draw that needs one.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/bands.h"
#include "platform/compose.h"
#include "platform/raster.h"

namespace platform {

namespace {

constexpr uint32_t opaque_black = 0xFF000000u;

int clamp_channel(int v) { return std::clamp(v, 0, 255); }

int default_threads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 1,
  // and a 16-thread machine into 4.
  return static_cast<int>(std::clamp(hardware, 1u, 4u));
}

}  // namespace

// A negative size becomes 0, so size() is 0 and own_ is empty; the product is taken in size_t so
// large sizes do not overflow int.
Canvas::Canvas(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      own_(static_cast<size_t>(width_) * static_cast<size_t>(height_), opaque_black),
      threads_(default_threads()) {
  pixels_ = own_.data();
}

Canvas::~Canvas() = default;

size_t Canvas::size() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }

void Canvas::attach(uint32_t* memory) {
  if (memory == nullptr || (attached_ && memory == pixels_)) return;
  // The pixels are copied before the switch so the picture carries over; swapping with an empty
  // vector then releases own_'s storage, which clear() would keep.
  std::copy(pixels_, pixels_ + size(), memory);
  pixels_ = memory;
  attached_ = true;
  std::vector<uint32_t>().swap(own_);
}

void Canvas::detach() {
  if (!attached_) return;
  // assign may reallocate, so pixels_ is taken from own_ only after it.
  own_.assign(pixels_, pixels_ + size());
  pixels_ = own_.data();
  attached_ = false;
}

void Canvas::set_threads(int count) {
  count = std::max(1, count);
  if (count == threads_) return;
  threads_ = count;
  // Dropping the pool joins its threads; draw_image builds a new one with the new count when it
  // next needs it.
  bands_.reset();
}

Argb Canvas::pixel(int x, int y) const {
  // Every buffer pixel has top byte 0xFF, so the 0 returned here never equals a real pixel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Canvas::set_color(int r, int g, int b) {
  state_.color = {clamp_channel(r), clamp_channel(g), clamp_channel(b)};
}

// A NaN fails a > 0 and so becomes 0, like any negative alpha.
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
  std::fill(pixels_, pixels_ + size(), opaque_black);
}

void Canvas::fill_span(int y, int x0, int x1) {
  uint32_t* p = pixels_ + static_cast<size_t>(y) * static_cast<size_t>(width_);
  const Rgb& c = state_.color;
  double a = state_.alpha;
  // At alpha 0 nothing is painted, in either blend mode.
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
    // At full alpha the blend reduces to overwriting the span with the opaque colour.
    std::fill(p + x0, p + x1, argb(255, c.r, c.g, c.b));
  } else {
    // round(src * a + dst * (1 - a)) per channel; a long span looks its values up in tables
    // holding the same sums.
    double sr = c.r * a + 0.5, sg = c.g * a + 0.5, sb = c.b * a + 0.5, keep = 1.0 - a;
    // Filling three 256-entry tables only pays off on a long span. The tables come from the same
    // expression as the short loop below, so both paths give equal results.
    if (x1 - x0 >= 64) {
      uint8_t tr[256], tg[256], tb[256];
      for (int v = 0; v < 256; ++v) {
        tr[v] = static_cast<uint8_t>(sr + v * keep);
        tg[v] = static_cast<uint8_t>(sg + v * keep);
        tb[v] = static_cast<uint8_t>(sb + v * keep);
      }
      for (int x = x0; x < x1; ++x) {
        uint32_t d = p[x];
        p[x] = argb(255, tr[red_of(d)], tg[green_of(d)], tb[blue_of(d)]);
      }
      return;
    }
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
  // floor sends x = -0.5 to -1, which the bounds test then drops.
  double px = std::floor(x + state_.origin_x), py = std::floor(y + state_.origin_y);
  if (px >= 0 && px < width_ && py >= 0 && py < height_)
    fill_span(static_cast<int>(py), static_cast<int>(px), static_cast<int>(px) + 1);
}

// ---------------------------------------------------------------------------------------------
// Images

void Canvas::draw_image(const Image& image, double x, double y) {
  ++operations_;
  // With a single thread bands_ stays null, and compose draws on the calling thread alone.
  if (threads_ > 1 && !bands_) bands_ = std::make_unique<BandPool>(threads_);
  compose::draw_image({pixels_, width_, height_, bands_.get()}, state_, image, x, y);
}

// ---------------------------------------------------------------------------------------------
// Read-back

PixelBuffer Canvas::read_pixels(int x, int y, int w, int h) const {
  PixelBuffer out(w, h);
  for (int v = 0; v < out.height(); ++v) {
    // Offsets are taken in 64 bits, so y + v cannot overflow int near its limit.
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
  // The mask colour is made opaque here so that it compares equal to buffer pixels, whose top byte
  // is always 0xFF.
  image.copy_keyed(pixels_, width_, height_, x, y,
                   argb(255, state_.mask.r, state_.mask.g, state_.mask.b));
}

}  // namespace platform
