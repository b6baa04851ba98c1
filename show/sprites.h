// Images read back from the back buffer, and the sprites made with them.
#pragma once

#include <cstdint>

#include "platform/image.h"

struct ShowContext;

// A white image whose alpha is the red channel of the back-buffer rectangle (x, y, w, h).
platform::ImageRef GrabAlphaImage(ShowContext& ctx, int32_t width, int32_t height, int32_t x,
                                  int32_t y);
// The rectangle with opaque black fully transparent and every other pixel kept, opaque.
platform::ImageRef GrabKeyedImage(ShowContext& ctx, int32_t width, int32_t height, int32_t x,
                                  int32_t y);
// A glow of nested rings in the square (0, 0, size, size); 0 for width or height means size.
platform::ImageRef MakeGlowImage(ShowContext& ctx, int32_t size, int32_t core_limit,
                                 int32_t width, int32_t height);
// FireBallImages 0 to 4.
void MakeFireBallImages(ShowContext& ctx);
// SnowFlakeImage, the 9 x 9 star.
void MakeSnowFlakeImage(ShowContext& ctx);
