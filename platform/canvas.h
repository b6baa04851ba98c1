// The back buffer and the drawing state that every drawing operation reads.
//
// Coverage rules of the primitives (aliased; a pixel is either painted or left alone):
// - rect(x, y, w, h): pixel (px, py) is covered when its centre (px + 0.5, py + 0.5) lies in
//   [x, x + w) x [y, y + h): left and top edges inside, right and bottom edges outside.
// - oval(x, y, w, h): the ellipse inscribed in that box; a pixel is covered when its centre lies
//   inside the ellipse, or on its rim on the left or top half (left-inclusive, right-exclusive
//   spans per row, rows by the same rule as a rectangle).
// - polygon(points): non-zero winding, sampled at pixel centres; an edge that a row of centres
//   passes exactly counts on its left/top side only, so two polygons sharing an edge never both
//   cover a pixel of it.
// - line(x1, y1, x2, y2): from pixel (floor x1, floor y1) to (floor x2, floor y2), both end
//   points included, one pixel per step along the major axis (Bresenham).
// - plot(x, y): the pixel (floor x, floor y).
// All primitives are shifted by the origin offset and painted in the current colour with the
// current alpha and blend mode; scale and rotation apply to images only. Drawing outside the
// buffer changes nothing: every operation clips once at its entry.
//
// Blending, with c the current colour and a the current alpha (times an image pixel's alpha):
//   alpha:    dst = src * a + dst * (1 - a)
//   additive: dst = min(255, dst + src * a)
// where src is the primitive's colour, or the image pixel tinted (multiplied) by the colour.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/image.h"

namespace platform {

class BandPool;

enum class Blend { alpha, additive };

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct PointF {
  float x, y;
};

struct DrawState {
  Rgb color{255, 255, 255};
  float alpha = 1.0f;
  Blend blend = Blend::alpha;
  float scale_x = 1.0f, scale_y = 1.0f;
  float rotation = 0.0f;  // degrees, clockwise on screen
  float origin_x = 0.0f, origin_y = 0.0f;
  Rgb mask{0, 0, 0};
  bool auto_midhandle = false;
};

class Canvas {
 public:
  // A back buffer of width x height opaque pixels, all black.
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // Row-major 0xFFRRGGBB pixels, width() per row. The top byte is always 0xFF.
  const uint32_t* pixels() const { return pixels_; }
  uint32_t* pixels() { return pixels_; }
  Argb pixel(int x, int y) const;  // 0 outside the buffer

  // --- drawing state (persists across calls and frames) ---
  const DrawState& state() const { return state_; }
  void set_color(int r, int g, int b);  // each clamped to 0-255
  void set_alpha(float a);              // clamped to 0-1
  void set_blend(Blend mode);
  void set_scale(float sx, float sy);
  void set_rotation(float degrees);
  void set_origin(float x, float y);
  void set_mask_color(int r, int g, int b);
  void set_auto_midhandle(bool on);

  // --- primitives (coverage rules above) ---
  void clear();  // every pixel black (0, 0, 0), whatever the state
  void rect(double x, double y, double w, double h);
  void oval(double x, double y, double w, double h);
  void polygon(std::span<const PointF> points);
  void line(double x1, double y1, double x2, double y2);
  void plot(double x, double y);

  // --- images ---
  // Draws the image with its handle on (x, y) + origin, scaled and rotated about the handle,
  // tinted by the colour, faded by the alpha, in the blend mode. Bilinear filtering when scaled
  // or rotated, and only then: an unscaled, unrotated draw copies the image's pixels whole, its
  // top-left pixel on (ceil(x0 - 0.5), ceil(y0 - 0.5)) with (x0, y0) the point less the handle
  // (the nearest image pixel at each pixel centre), wherever the point lies.
  void draw_image(const Image& image, double x, double y);

  // A copy of the rectangle (x, y, w, h) of the back buffer; every pixel alpha 255. Pixels
  // outside the buffer read as 0 (transparent black).
  PixelBuffer read_pixels(int x, int y, int w, int h) const;

  // A new image holding the buffer's pixels unchanged (the mask colour plays no part); its
  // handle is its centre (w/2, h/2) when automatic centring is on, else (0, 0).
  ImageRef make_image(const PixelBuffer& buffer) const;
  // A new, fully transparent image of w x h pixels, handle as for make_image.
  ImageRef create_image(int w, int h) const;
  // Copies the back buffer's rectangle at (x, y), the image's own size, into the image under
  // the mask colour: pixels of exactly that colour become fully transparent, all others opaque.
  // Pixels of the rectangle outside the buffer become fully transparent.
  void grab_image(Image& image, int x, int y) const;

  // Where the pixels live. The canvas owns them until attach(memory): from then on it draws into
  // that memory, width() x height() pixels with no gap between rows, which the caller keeps
  // valid and leaves alone until the next attach() or detach() or the canvas's end. detach()
  // brings them back into memory of the canvas's own. Both move the current pixels along, so
  // the picture is the same before and after; attaching the memory already in use does nothing.
  void attach(uint32_t* memory);
  void detach();
  bool attached() const { return attached_; }

  // How many drawing operations (primitives and image draws, clear included) ran so far.
  uint64_t operations() const { return operations_; }

  // How many threads share out a large image draw, each compositing its own band of rows; the
  // picture is the same for any count. Default: the hardware's threads, at most 4. Below 1
  // counts as 1 (the calling thread alone). The threads start at the first large draw.
  void set_threads(int count);
  int threads() const { return threads_; }

 private:
  void fill_span(int y, int x0, int x1);  // [x0, x1) on row y, already clipped
  size_t size() const;  // pixels in the buffer

  int width_;
  int height_;
  uint32_t* pixels_;            // own_'s, or the memory attached
  std::vector<uint32_t> own_;   // empty while attached
  bool attached_ = false;
  DrawState state_;
  uint64_t operations_ = 0;
  int threads_;
  std::unique_ptr<BandPool> bands_;  // threads_ - 1 threads besides the caller's, once needed
};

}  // namespace platform
