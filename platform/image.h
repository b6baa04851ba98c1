// Pixel buffers and images.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

union pixman_image;  // pixman declares it a union

namespace platform {

// A straight (not premultiplied) 0xAARRGGBB pixel: alpha in bits 24-31, red 16-23, green 8-15,
// blue 0-7. Alpha 255 is opaque.
using Argb = uint32_t;

constexpr Argb argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr uint32_t alpha_of(Argb p) { return p >> 24; }
constexpr uint32_t red_of(Argb p) { return (p >> 16) & 0xFF; }
constexpr uint32_t green_of(Argb p) { return (p >> 8) & 0xFF; }
constexpr uint32_t blue_of(Argb p) { return p & 0xFF; }

// c * a / 255 for 8-bit values, rounded to nearest (pixman's own rounding).
constexpr uint32_t mul_255(uint32_t c, uint32_t a) {
  uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

// width x height straight ARGB pixels, row-major, x from 0 (left), y from 0 (top).
// Reads and writes outside the buffer are ignored (a read gives 0).
class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(int width, int height);  // every pixel 0 (transparent black)

  int width() const { return width_; }
  int height() const { return height_; }
  Argb get(int x, int y) const;
  void set(int x, int y, Argb value);
  const std::vector<Argb>& pixels() const { return pixels_; }
  std::vector<Argb>& pixels() { return pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Argb> pixels_;
};

// An image to draw with Canvas::draw_image. Held premultiplied inside (pixman's a8r8g8b8, or
// x8r8g8b8 when every pixel is opaque, which makes opaque draws plain copies). Shared by
// ImageRef; freed when the last holder lets go. The handle is the point of the image, in image
// pixels as reals, that lands on the drawing point and about which it is scaled and rotated.
class Image {
 public:
  Image(int width, int height);  // fully transparent
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  float handle_x() const { return handle_x_; }
  float handle_y() const { return handle_y_; }
  void set_handle(float x, float y) { handle_x_ = x; handle_y_ = y; }

  // The straight ARGB value of a pixel: the pixel buffer the image was made from, where it
  // was made from one, else the premultiplied pixel converted back (exact for opaque or fully
  // transparent pixels and for white ones). 0 outside the image.
  Argb pixel(int x, int y) const;

  // Replace the contents: straight ARGB pixels of exactly width x height. With keep_source the
  // buffer's pixels are what pixel() returns; a copy is kept only where the premultiplied
  // pixels cannot give them back exactly (a translucent pixel that is not white, or a fully
  // transparent one with a colour).
  void set_pixels(const PixelBuffer& source, bool keep_source);
  // Replace the contents with the image-sized rectangle at (x, y) of a row-major buffer of
  // opaque pixels, buffer_width x buffer_height: pixels of exactly the colour `transparent`
  // (its alpha ignored), and those of the rectangle outside the buffer, become fully
  // transparent; every other pixel opaque.
  void copy_keyed(const uint32_t* buffer, int buffer_width, int buffer_height, int x, int y,
                  Argb transparent);

  // True when every pixel is opaque (alpha 255).
  bool opaque() const { return opaque_; }
  // True when every pixel is white with some alpha (red = green = blue = 255, or fully
  // transparent): such an image can be tinted as a mask under a solid colour.
  bool white() const { return white_; }

  // Premultiplied pixels, row-major, width() per row.
  const uint32_t* premultiplied() const { return data_.data(); }
  // For a white() image made by set_pixels or copy_keyed: its alphas with a border of zeros
  // one pixel wide, (width() + 2) x (height() + 2) bytes row-major, then 16 more zero bytes (so
  // that wide loads may run over). Null for any other image.
  const uint8_t* alpha_plane() const {
    return alpha_plane_.empty() ? nullptr : alpha_plane_.data();
  }
  // The pixman image over premultiplied(); owned by this image.
  pixman_image* pixman() const { return pixman_; }

 private:
  void rebuild_pixman();
  void rebuild_alpha_plane();

  int width_;
  int height_;
  float handle_x_ = 0;
  float handle_y_ = 0;
  bool opaque_ = false;
  bool white_ = true;
  std::vector<uint32_t> data_;
  std::vector<uint8_t> alpha_plane_;
  std::optional<PixelBuffer> source_;
  pixman_image* pixman_ = nullptr;
};

using ImageRef = std::shared_ptr<Image>;

}  // namespace platform
