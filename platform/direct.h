// Our own compositing loops for the many small image draws (glows, fire balls, snowflakes),
// where pixman's per-draw set-up and its general bilinear path cost more than the pixels.
//
// They give exactly what compose's general path gives: the image sampled as pixman samples it
// (its 16.16 fixed-point map from destination pixel centres, bilinear weights of 7 bits, each
// channel the floor of its weighted sum, pixels outside the image transparent), then tinted
// and faded per channel, c' = round(round(c * tint / 255) * fade / 255) and
// a' = round(a * fade / 255), then added (saturating) or laid over (d = c' + d * (255 - a') / 255,
// rounded, saturating). The back buffer stays opaque. An unscaled, unturned draw comes as a
// whole-pixel translation, whose weights are all 0: each image pixel copied onto one pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image.h"

namespace platform::direct {

// pixman's affine map in 16.16 fixed point, as pixman applies it: the image position of the
// centre of local destination pixel (i, j) (i, j >= 0, counted from the composite's corner).
struct FixedMap {
  int64_t m00 = 1 << 16, m01 = 0, m02 = 0;
  int64_t m10 = 0, m11 = 1 << 16, m12 = 0;

  int64_t x_at(int64_t i, int64_t j) const {
    return m00 * i + m01 * j + m02 + ((m00 * 0x8000 + m01 * 0x8000 + 0x8000) >> 16);
  }
  int64_t y_at(int64_t i, int64_t j) const {
    return m10 * i + m11 * j + m12 + ((m10 * 0x8000 + m11 * 0x8000 + 0x8000) >> 16);
  }
};

struct Draw {
  const Image* image = nullptr;
  FixedMap map;
  uint32_t* dest = nullptr;   // the back buffer's pixel at local (0, 0)
  size_t stride = 0;          // pixels per row of the back buffer
  int width = 0, height = 0;  // the destination rectangle, already clipped to the buffer
  uint32_t tint[3] = {255, 255, 255};
  uint32_t fade = 255;  // round(alpha * 255)
  bool additive = false;
};

enum class Kernel { best, scalar };

// Composites the rows [row_begin, row_end) of the draw's rectangle. Rows are independent, so
// bands of rows may run on different threads. Kernel::scalar forces the plain loops (the SIMD
// loops must give the same pixels; tests hold them equal).
void composite_rows(const Draw& draw, int row_begin, int row_end, Kernel kernel = Kernel::best);

// What composite_rows gives, for the large scaled draws of the landscape and the near village:
// an image drawn white and unfaded (tint 255, fade 255), laid over (an opaque image copied),
// under an axis-aligned map (m01 = m10 = 0, m00 > 0, m11 > 0) for which every tap of every
// pixel of the rows lies inside the image. Each image row is interpolated across once and kept
// while the rows below sample it, so that a magnified row costs little more than one blend.
void scaled_rows(const Draw& draw, int row_begin, int row_end, Kernel kernel = Kernel::best);

}  // namespace platform::direct
