/*
 * Holds images premultiplied for pixman and converts to and from straight ARGB. set_pixels and
 * copy_keyed both rewrite data_ in place, recompute the opaque and white flags from the pixels
 * they write, then rebuild the pixman image and the alpha plane in that order. pixel() reads the
 * kept source buffer when one exists, else undoes the premultiplication.
 */
#include "platform/image.h"

#include <pixman.h>

#include <algorithm>

namespace platform {

namespace {

// Opaque pixels pass unchanged; alpha 0 drops the colour. E.g. (128, 255, 0, 0): mul_255(255, 128)
// = (32768 + 128) >> 8 = 128.
uint32_t premultiply(Argb p) {
  uint32_t a = alpha_of(p);
  if (a == 255) return p;
  if (a == 0) return 0;
  return (a << 24) | (mul_255(red_of(p), a) << 16) | (mul_255(green_of(p), a) << 8) |
         mul_255(blue_of(p), a);
}

uint32_t unpremultiply_channel(uint32_t c, uint32_t a) {
  // Needs a > 0. Rounds to nearest and caps at 255: red 128 at alpha 128 gives (32640 + 64) / 128
  // = 255.
  return std::min<uint32_t>(255, (c * 255 + a / 2) / a);
}

}  // namespace

PixelBuffer::PixelBuffer(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {}

Argb PixelBuffer::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void PixelBuffer::set(int x, int y, Argb value) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = value;
}

Image::Image(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      data_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {
  // The alpha plane is not built here, so alpha_plane() stays null until set_pixels or copy_keyed.
  rebuild_pixman();
}

Image::~Image() {
  if (pixman_) pixman_image_unref(pixman_);
}

Argb Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // A kept source gives back the exact straight pixel, including the colour of translucent or
  // transparent pixels.
  if (source_) return source_->get(x, y);
  uint32_t p = data_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  uint32_t a = alpha_of(p);
  if (a == 255) return p;
  if (a == 0) return 0;
  return argb(a, unpremultiply_channel(red_of(p), a), unpremultiply_channel(green_of(p), a),
              unpremultiply_channel(blue_of(p), a));
}

void Image::set_pixels(const PixelBuffer& source, bool keep_source) {
  // An empty image is never reported opaque.
  bool opaque = !data_.empty();
  bool white = true;
  bool recoverable = true;  // pixel() can give every straight pixel back from data_
  const bool same_size = source.width() == width_ && source.height() == height_;
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = data_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    // With matching sizes, rows are read directly; otherwise get() returns 0 outside the source,
    // so a smaller source pads with transparent black.
    const Argb* from =
        same_size ? source.pixels().data() + static_cast<size_t>(y) * width_ : nullptr;
    for (int x = 0; x < width_; ++x) {
      Argb p = from ? from[x] : source.get(x, y);
      uint32_t a = alpha_of(p);
      bool is_white = a == 0 || (p & 0xFFFFFF) == 0xFFFFFF;
      opaque = opaque && a == 255;
      white = white && is_white;
      // Opaque pixels round-trip exactly, transparent ones only when the whole value is 0, and
      // translucent ones only when white. Premultiplied white gives (a, a, a, a), and
      // unpremultiply_channel maps a back to 255.
      recoverable = recoverable && (a == 255 || (a == 0 ? p == 0 : is_white));
      row[x] = premultiply(p);
    }
  }
  opaque_ = opaque;
  white_ = white;
  // A copy is kept only when a pixel could not be given back from data_.
  if (keep_source && !recoverable) {
    source_ = PixelBuffer(width_, height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) source_->set(x, y, source.get(x, y));
  } else {
    source_.reset();
  }
  // The pixman format and the alpha plane read opaque_ and white_, so the flags are set before
  // these calls.
  rebuild_pixman();
  rebuild_alpha_plane();
}

void Image::copy_keyed(const uint32_t* buffer, int buffer_width, int buffer_height, int x, int y,
                       Argb transparent) {
  // Only red, green and blue are compared; the buffer's alpha bits play no part.
  const uint32_t key = transparent & 0xFFFFFF;
  bool opaque = !data_.empty();
  bool white = true;
  for (int v = 0; v < height_; ++v) {
    uint32_t* row = data_.data() + static_cast<size_t>(v) * static_cast<size_t>(width_);
    const int64_t sy = static_cast<int64_t>(y) + v;
    // The part of the row that lies inside the buffer: [u0, u1).
    const int64_t u0 = std::clamp<int64_t>(-static_cast<int64_t>(x), 0, width_);
    const int64_t u1 = std::clamp<int64_t>(static_cast<int64_t>(buffer_width) - x, u0, width_);
    // A row wholly outside the buffer is cleared and makes the image not opaque.
    if (sy < 0 || sy >= buffer_height || u0 >= u1) {
      std::fill(row, row + width_, 0u);
      opaque = false;
      continue;
    }
    if (u0 > 0 || u1 < width_) opaque = false;
    std::fill(row, row + u0, 0u);
    std::fill(row + u1, row + width_, 0u);
    const uint32_t* from = buffer + static_cast<size_t>(sy) * static_cast<size_t>(buffer_width) +
                           static_cast<size_t>(x + u0);
    for (int64_t u = u0; u < u1; ++u) {
      const uint32_t p = *from++ & 0xFFFFFF;
      const bool keyed = p == key;
      opaque = opaque && !keyed;
      white = white && (keyed || p == 0xFFFFFF);
      // Keyed pixels become 0 and every other pixel gets alpha 255, so white can hold only for
      // pure 0xFFFFFF colours.
      row[u] = keyed ? 0u : (p | 0xFF000000u);
    }
  }
  opaque_ = opaque;
  white_ = white;
  // A stale source would make pixel() return the previous contents.
  source_.reset();
  rebuild_pixman();
  rebuild_alpha_plane();
}

void Image::rebuild_alpha_plane() {
  alpha_plane_.clear();
  // Only non-empty white images get a plane; others leave it empty, so alpha_plane() returns null.
  if (!white_ || data_.empty()) return;
  const size_t pitch = static_cast<size_t>(width_) + 2;
  alpha_plane_.assign(pitch * (static_cast<size_t>(height_) + 2) + 16, 0);
  for (int y = 0; y < height_; ++y) {
    const uint32_t* row = data_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    // One row and one column in, leaving the zero border around the alphas.
    uint8_t* to = alpha_plane_.data() + (static_cast<size_t>(y) + 1) * pitch + 1;
    for (int x = 0; x < width_; ++x) to[x] = static_cast<uint8_t>(alpha_of(row[x]));
  }
}

void Image::rebuild_pixman() {
  if (pixman_) pixman_image_unref(pixman_);
  pixman_ = nullptr;
  if (data_.empty()) return;  // nothing to draw; draw_image skips empty images
  // pixman reads data_ in place with a stride of width * 4 bytes, so data_ must not be resized
  // while pixman_ refers to it.
  pixman_ = pixman_image_create_bits(opaque_ ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, width_,
                                     height_, data_.data(), width_ * 4);
}

}  // namespace platform
