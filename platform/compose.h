// Compositing images into the back buffer: what Canvas::draw_image does.
//
// One general path is always right: the image as the draw samples it (placed; scaled, rotated
// and bilinear-filtered when the draw is scaled or rotated, else copied onto whole pixels) goes
// into a premultiplied temporary the size of the draw's rectangle, is tinted by the colour and
// faded by the alpha there, and is composited untransformed, all by pixman. The alpha fades
// images in 8 bits (round(alpha * 255)), as a pixman mask does. Beside it run fast paths that
// give the same pixels to within one level:
// - direct: our own loops (platform/direct.h), for every white() image (glows, sparks,
//   snowflakes: their colour is all in their alpha) and for any image whose draw covers at most
//   1024 pixels; they compute what the general path computes, without its set-up;
// - plain_source: a white tint; the image itself is pixman's source, under a solid alpha mask
//   when the alpha is below 1. The rectangle is cut where the image's edge shows, so that the
//   part whose samples all lie inside takes pixman's fast paths (an opaque image at alpha 1
//   under OVER becomes a plain, or plainly scaled, copy).
// - scaled: a plain-source draw that is scaled without turning, unfaded and laid over, has the
//   part whose samples all lie inside drawn by direct::scaled_rows (the zoomed landscape and
//   the near village), the strips around it by pixman as above.
// A fast-path draw large enough to gain from it (about 250 us of work on one thread: some
// 1 190 000 pixels plainly copied, 210 000 scaled, 250 000 direct; see compose.cpp) is shared out
// in bands of rows between the target's threads, each with pixman objects of its own; every
// row comes out the same whichever thread computes it, so the picture does not depend on the
// number of threads.
#pragma once

#include <cstdint>

#include "platform/canvas.h"

namespace platform {
class BandPool;
}

namespace platform::compose {

enum class Path { nothing, general, plain_source, scaled, direct };

// The least work, in nanoseconds on one thread, that a draw is shared out between threads for.
inline constexpr double band_min_ns = 250e3;

// Where a draw lands: width x height opaque pixels, row-major, width per row.
struct Target {
  uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  BandPool* bands = nullptr;  // threads for large draws; null: the calling thread alone
  // Draws of less work stay on the calling thread; 0 shares out every draw of at least two
  // rows a thread.
  double band_min_ns = compose::band_min_ns;
};

// Draws the image as Canvas::draw_image describes into the target (kept opaque). Returns the
// path that drew, or nothing when the draw lies wholly outside or is invisible. With
// `general_only` the fast paths are not taken (and the calling thread draws alone).
Path draw_image(const Target& target, const DrawState& state, const Image& image, double x,
                double y, bool general_only = false);

// The same into a canvas's back buffer on the calling thread alone (for tests that hold the
// paths against each other). Does not count as a canvas operation.
Path draw_image(Canvas& canvas, const Image& image, double x, double y, bool general_only);

}  // namespace platform::compose
