// The read-back makers and the sprites drawn with them. Every maker draws at the top-left
// corner of the back buffer, which serves here only as scratch space: nothing is presented
// while the sprites are made.
#include "show/sprites.h"

#include "platform/numbers.h"
#include "show/context.h"

namespace {

// Reads the rectangle back and turns every pixel through `convert` into a new image.
template <typename Convert>
platform::ImageRef grab_converted(ShowContext& ctx, int32_t width, int32_t height, int32_t x,
                                  int32_t y, Convert convert) {
  platform::Canvas& canvas = ctx.canvas();
  const platform::PixelBuffer source = canvas.read_pixels(x, y, width, height);
  platform::PixelBuffer converted(width, height);
  for (int32_t i = 0; i < width; ++i) {
    for (int32_t j = 0; j < height; ++j) converted.set(i, j, convert(source.get(i, j)));
  }
  return canvas.make_image(converted);
}

}  // namespace

platform::ImageRef GrabAlphaImage(ShowContext& ctx, int32_t width, int32_t height, int32_t x,
                                  int32_t y) {
  return grab_converted(ctx, width, height, x, y, [](platform::Argb c) {
    return (platform::red_of(c) << 24) | 0x00FFFFFFu;
  });
}

platform::ImageRef GrabKeyedImage(ShowContext& ctx, int32_t width, int32_t height, int32_t x,
                                  int32_t y) {
  // Every pixel read back is opaque, so this takes exactly the pixels of colour (0, 0, 0).
  constexpr platform::Argb opaque_black = platform::argb(255, 0, 0, 0);
  return grab_converted(ctx, width, height, x, y, [](platform::Argb c) {
    return c == opaque_black ? platform::Argb{0} : c;
  });
}

platform::ImageRef MakeGlowImage(ShowContext& ctx, int32_t size, int32_t core_limit,
                                 int32_t width, int32_t height) {
  platform::Canvas& canvas = ctx.canvas();
  const int32_t half = size / 2;
  if (width == 0) width = size;
  if (height == 0) height = size;
  canvas.clear();
  // Outermost ring first; each ring overwrites the inner part of the one before it.
  for (int32_t i = 0; i < half; ++i) {
    int32_t value = 255 * (i + 1) / half;
    if (value > core_limit) value = 255;
    canvas.set_color(value, value, value);
    // For an odd size the boxes are not whole pixels: size 21 gives 21 - 2.1 i.
    const float d = num::single(size - static_cast<double>(size) * i / half);
    canvas.oval(i, i, d, d);
  }
  canvas.set_color(255, 255, 255);
  return GrabAlphaImage(ctx, width, height, 0, 0);
}

void MakeFireBallImages(ShowContext& ctx) {
  ctx.FireBallImages[0] = MakeGlowImage(ctx, 20, 192, 0, 0);
  ctx.FireBallImages[1] = MakeGlowImage(ctx, 30, 192, 0, 0);
  ctx.FireBallImages[2] = MakeGlowImage(ctx, 100, 225, 0, 0);
  // The upper half of a 200-pixel glow: its centre lies on the image's bottom edge.
  ctx.FireBallImages[3] = MakeGlowImage(ctx, 200, 235, 0, 100);
  // One opaque grey pixel, made straight from the pixels read back.
  platform::Canvas& canvas = ctx.canvas();
  canvas.set_color(128, 128, 128);
  canvas.rect(0, 0, 1, 1);
  ctx.FireBallImages[4] = canvas.make_image(canvas.read_pixels(0, 0, 1, 1));
}

void MakeSnowFlakeImage(ShowContext& ctx) {
  platform::Canvas& canvas = ctx.canvas();
  canvas.clear();
  canvas.set_color(64, 64, 64);
  canvas.rect(0, 4, 9, 1);
  canvas.rect(4, 0, 1, 9);
  // The diagonals start one pixel in from the corners, the bars at the edges.
  canvas.line(1, 1, 8, 8);
  canvas.line(8, 1, 1, 8);
  ctx.SnowFlakeImage = GrabAlphaImage(ctx, 9, 9, 0, 0);
}
