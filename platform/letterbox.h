// A picture shown in a frame of another size keeps its shape: it is scaled to the largest size
// of its own aspect that fits the frame, centred, with black around it. Portable; the desktop
// backend uses it when the window's size is no longer the back buffer's.
#pragma once

#include <cstdint>

namespace platform {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;  // pixels
  friend bool operator==(const Box&, const Box&) = default;
};

// Where a picture of pw x ph pixels lands in a frame of fw x fh: the full width or the full
// height of the frame, the other side rounded to the nearest pixel (at least 1), centred with
// any odd pixel left over on the right or bottom. Empty when either size is empty.
Box letterbox(int pw, int ph, int fw, int fh);

// Copies the picture (0xFFRRGGBB pixels, pw per row) into the frame (fw x fh pixels of 32 bits,
// frame_stride pixels from one row to the next) at letterbox(pw, ph, fw, fh): pixel for pixel
// where that is the picture's own size, else scaled with bilinear filtering; every frame pixel
// outside the box becomes opaque black (0xFF000000). Nothing outside the frame's rows of fw
// pixels is written.
void copy_letterboxed(const uint32_t* picture, int pw, int ph, uint32_t* frame, int fw, int fh,
                      int frame_stride);

}  // namespace platform
