// Compositing images into the back buffer through pixman: what Canvas::draw_image does.
//
// One general path is always right: the image as the draw samples it (placed, scaled, rotated,
// filtered) goes into a premultiplied temporary the size of the draw's rectangle, is tinted by
// the colour and faded by the alpha there, and is composited untransformed. The alpha fades
// images in 8 bits (round(alpha * 255)), as a pixman mask does. Beside the general path run
// fast paths that give the same pixels to within one level:
// - plain_source: a white tint; the image itself is the source, under a solid alpha mask when
//   the alpha is below 1 (an opaque image at alpha 1 under OVER is a plain copy);
// - solid_through_mask: a white() image (its colour is all in its alpha) under any tint; a
//   solid premultiplied colour is the source and the image the mask.
#pragma once

#include "platform/canvas.h"

namespace platform::compose {

enum class Path { nothing, general, plain_source, solid_through_mask };

// Draws the image as Canvas::draw_image describes into `target`, a pixman x8r8g8b8 image of
// width x height pixels (kept opaque). Returns the path that drew, or nothing when the draw
// lies wholly outside or is invisible. With `general_only` the fast paths are not taken.
Path draw_image(pixman_image* target, int width, int height, const DrawState& state,
                const Image& image, double x, double y, bool general_only = false);

// The same into a canvas's back buffer, through a pixman image of its own (for tests that hold
// the paths against each other). Does not count as a canvas operation.
Path draw_image(Canvas& canvas, const Image& image, double x, double y, bool general_only);

}  // namespace platform::compose
