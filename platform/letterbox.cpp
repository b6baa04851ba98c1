#include "platform/letterbox.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

constexpr uint32_t opaque_black = 0xFF000000u;

// pixman's 16.16 fixed point, rounded to nearest (pixman_double_to_fixed truncates).
pixman_fixed_t to_fixed(double v) { return static_cast<pixman_fixed_t>(std::llround(v * 65536.0)); }

// a * b / c rounded to nearest, at least 1; a, b, c positive.
int scaled_side(int a, int b, int c) {
  int64_t n = (2 * static_cast<int64_t>(a) * b + c) / (2 * static_cast<int64_t>(c));
  return static_cast<int>(std::max<int64_t>(1, n));
}

}  // namespace

Box letterbox(int pw, int ph, int fw, int fh) {
  if (pw <= 0 || ph <= 0 || fw <= 0 || fh <= 0) return {};
  Box box;
  // The frame is narrower than the picture's aspect (or just as wide): full width.
  if (static_cast<int64_t>(fw) * ph <= static_cast<int64_t>(fh) * pw) {
    box.w = fw;
    box.h = std::min(fh, scaled_side(ph, fw, pw));
  } else {
    box.h = fh;
    box.w = std::min(fw, scaled_side(pw, fh, ph));
  }
  box.x = (fw - box.w) / 2;
  box.y = (fh - box.h) / 2;
  return box;
}

void copy_letterboxed(const uint32_t* picture, int pw, int ph, uint32_t* frame, int fw, int fh,
                      int frame_stride) {
  if (fw <= 0 || fh <= 0) return;
  const Box box = letterbox(pw, ph, fw, fh);
  auto row = [&](int y) { return frame + static_cast<size_t>(y) * static_cast<size_t>(frame_stride); };
  for (int y = 0; y < fh; ++y) {
    if (y < box.y || y >= box.y + box.h) {
      std::fill(row(y), row(y) + fw, opaque_black);
    } else {
      std::fill(row(y), row(y) + box.x, opaque_black);
      std::fill(row(y) + box.x + box.w, row(y) + fw, opaque_black);
    }
  }
  if (box.w == 0) return;
  if (box.w == pw && box.h == ph) {
    for (int y = 0; y < ph; ++y)
      std::memcpy(row(box.y + y) + box.x, picture + static_cast<size_t>(y) * static_cast<size_t>(pw),
                  static_cast<size_t>(pw) * 4);
    return;
  }
  // The box's pixel (u, v) samples the picture at ((u + 0.5) * pw / w, (v + 0.5) * ph / h);
  // beyond the picture's edge the edge pixels repeat, so the edges do not fade.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, pw, ph,
                                                 const_cast<uint32_t*>(picture), pw * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, fw, fh, frame, frame_stride * 4);
  if (src != nullptr && dst != nullptr) {
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, to_fixed(double(pw) / box.w), to_fixed(double(ph) / box.h));
    pixman_image_set_transform(src, &scale);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, box.x, box.y, box.w,
                             box.h);
  }
  if (src != nullptr) pixman_image_unref(src);
  if (dst != nullptr) pixman_image_unref(dst);
}

}  // namespace platform
