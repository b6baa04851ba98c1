#include "platform/image.h"

#include <pixman.h>

#include <algorithm>

namespace platform {

namespace {

uint32_t premultiply(Argb p) {
  uint32_t a = alpha_of(p);
  if (a == 255) return p;
  if (a == 0) return 0;
  return (a << 24) | (mul_255(red_of(p), a) << 16) | (mul_255(green_of(p), a) << 8) |
         mul_255(blue_of(p), a);
}

uint32_t unpremultiply_channel(uint32_t c, uint32_t a) {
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
  rebuild_pixman();
}

Image::~Image() {
  if (pixman_) pixman_image_unref(pixman_);
}

Argb Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  if (source_) return source_->get(x, y);
  uint32_t p = data_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  uint32_t a = alpha_of(p);
  if (a == 255) return p;
  if (a == 0) return 0;
  return argb(a, unpremultiply_channel(red_of(p), a), unpremultiply_channel(green_of(p), a),
              unpremultiply_channel(blue_of(p), a));
}

void Image::set_pixels(const PixelBuffer& source, bool keep_source) {
  bool opaque = !data_.empty();
  bool white = true;
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = data_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    for (int x = 0; x < width_; ++x) {
      Argb p = source.get(x, y);
      uint32_t a = alpha_of(p);
      opaque = opaque && a == 255;
      white = white && (a == 0 || (p & 0xFFFFFF) == 0xFFFFFF);
      row[x] = premultiply(p);
    }
  }
  opaque_ = opaque;
  white_ = white;
  if (keep_source) {
    source_ = PixelBuffer(width_, height_);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) source_->set(x, y, source.get(x, y));
  } else {
    source_.reset();
  }
  rebuild_pixman();
}

void Image::rebuild_pixman() {
  if (pixman_) pixman_image_unref(pixman_);
  pixman_ = nullptr;
  if (data_.empty()) return;  // nothing to draw; draw_image skips empty images
  pixman_ = pixman_image_create_bits(opaque_ ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, width_,
                                     height_, data_.data(), width_ * 4);
}

}  // namespace platform
