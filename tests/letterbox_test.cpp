// A picture in a frame of another size: where it lands, and the copy that puts it there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/letterbox.h"

namespace {

using platform::Box;
using platform::copy_letterboxed;
using platform::letterbox;

struct FitCase {
  int pw, ph, fw, fh;
  Box box;
};

TEST(Letterbox, LargestBoxOfThePicturesAspectCentredInTheFrame) {
  const FitCase cases[] = {
      {1280, 720, 1024, 768, {0, 96, 1024, 576}},     // a 16:9 show on a 4:3 display
      {1280, 720, 1280, 720, {0, 0, 1280, 720}},      // unchanged
      {1280, 720, 640, 360, {0, 0, 640, 360}},        // same aspect, smaller
      {1024, 768, 1920, 1080, {240, 0, 1440, 1080}},  // 4:3 on 16:9, scaled up
      {3200, 1080, 1920, 1080, {0, 216, 1920, 648}},  // two monitors' width on one
      {1280, 720, 1023, 767, {0, 96, 1023, 575}},     // 575.44 rounds down, odd bars
      {1280, 720, 1025, 769, {0, 96, 1025, 577}},     // 576.56 rounds up
      {1366, 768, 1024, 768, {0, 96, 1024, 576}},     // 575.74: the odd pixel below
      {1280, 720, 720, 1280, {0, 437, 720, 405}},     // a tall frame, 875 rows of bars
      {720, 1280, 1280, 720, {437, 0, 405, 720}},     // a tall picture
      {1, 1, 1280, 720, {280, 0, 720, 720}},
      {1280, 720, 1, 1, {0, 0, 1, 1}},
      {1, 1, 1, 1, {0, 0, 1, 1}},
      {1920, 1, 100, 100, {0, 49, 100, 1}},           // never thinner than a pixel
      {1280, 720, 0, 768, {}},                        // an empty frame or picture
      {0, 720, 1024, 768, {}},
  };
  for (const FitCase& c : cases) {
    const Box got = letterbox(c.pw, c.ph, c.fw, c.fh);
    EXPECT_EQ(got, c.box) << c.pw << "x" << c.ph << " in " << c.fw << "x" << c.fh << ": got "
                          << got.w << "x" << got.h << " at " << got.x << "," << got.y;
  }
}

// Every frame pixel outside the box is opaque black and every one inside is the picture's
// (a picture of one colour stays that colour, scaled or not, up to its edges); the stride's
// gap after each row is left alone.
TEST(Letterbox, CopyFillsTheBoxAndBlacksOutTheRest) {
  constexpr uint32_t colour = 0xFF3C78B4u, black = 0xFF000000u, gap = 0x01020304u;
  const FitCase sizes[] = {
      {1280, 720, 1024, 768}, {1280, 720, 1023, 767}, {1280, 720, 720, 1280},
      {640, 360, 1280, 1024}, {1, 1, 3, 2},           {2, 2, 1, 1},
      {64, 48, 64, 48},
  };
  for (const FitCase& c : sizes) {
    const int stride = c.fw + 3;
    std::vector<uint32_t> picture(static_cast<size_t>(c.pw) * c.ph, colour);
    std::vector<uint32_t> frame(static_cast<size_t>(stride) * c.fh, gap);
    copy_letterboxed(picture.data(), c.pw, c.ph, frame.data(), c.fw, c.fh, stride);
    const Box box = letterbox(c.pw, c.ph, c.fw, c.fh);
    int wrong = 0;
    for (int y = 0; y < c.fh; ++y)
      for (int x = 0; x < stride; ++x) {
        const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
        const uint32_t want = x >= c.fw ? gap : inside ? colour : black;
        wrong += frame[static_cast<size_t>(y) * stride + x] != want;
      }
    EXPECT_EQ(wrong, 0) << c.pw << "x" << c.ph << " in " << c.fw << "x" << c.fh;
  }
}

// At the picture's own size, in a larger frame, the copy is pixel for pixel; scaled by a half,
// each box pixel is the mean of the 2x2 it stands for.
TEST(Letterbox, CopyIsExactUnscaledAndFiltersWhenScaled) {
  constexpr int W = 8, H = 4;
  std::vector<uint32_t> picture(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      picture[y * W + x] = 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 60) << 8 | 0x11;
  std::vector<uint32_t> frame(8 * 6);
  copy_letterboxed(picture.data(), W, H, frame.data(), 8, 6, 8);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) EXPECT_EQ(frame[(y + 1) * 8 + x], picture[y * W + x]) << x << "," << y;

  std::vector<uint32_t> half(4 * 2);
  copy_letterboxed(picture.data(), W, H, half.data(), 4, 2, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(half[y * 4 + x], 0xFF000000u | uint32_t(x * 60 + 15) << 16 |
                                     uint32_t(y * 120 + 30) << 8 | 0x11)
          << x << "," << y;
}

}  // namespace
