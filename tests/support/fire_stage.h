// A show ready for fire balls and fireworks: an open display of the chosen size, the fade
// table, and five 4 x 4 opaque white sprites with their handle at their centre (2, 2), so that a
// sprite drawn at a whole point covers a whole 4 x 4 block exactly.
#pragma once

#include <cstdint>

#include "show/fireball.h"
#include "tests/support/show_screen.h"

struct FireStage : ShowScreen {
  FireStage(int w, int h) : ShowScreen(w, h) {
    ctx.FadeTable = MakeFadeTable();
    platform::PixelBuffer square(4, 4);
    for (auto& p : square.pixels()) p = platform::argb(255, 255, 255, 255);
    for (auto& image : ctx.FireBallImages) {
      image = canvas().make_image(square);
      image->set_handle(2, 2);
    }
  }

  platform::headless::ScriptedRandom& random() { return hp.scripted_random(); }
  void paint_all(uint32_t r, uint32_t g, uint32_t b) {
    uint32_t* p = canvas().pixels();
    const int count = canvas().width() * canvas().height();
    for (int i = 0; i < count; ++i) p[i] = platform::argb(255, r, g, b);
  }
  platform::Rgb rgb_at(int x, int y) {
    const platform::Argb p = at(x, y);
    return {static_cast<int>(platform::red_of(p)), static_cast<int>(platform::green_of(p)),
            static_cast<int>(platform::blue_of(p))};
  }
};
