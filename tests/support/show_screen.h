// A fresh show on the headless platform with its display open at the chosen size, as the
// show opens it, and ScreenWidth, ScreenHeight set.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/headless/headless.h"
#include "show/context.h"

struct ShowScreen {
  platform::headless::HeadlessPlatform hp;
  ShowContext ctx{hp};

  ShowScreen(int w, int h) : hp(w, h) {
    hp.open(w, h, 32, 60);
    ctx.ScreenWidth = w;
    ctx.ScreenHeight = h;
  }
  platform::Canvas& canvas() { return ctx.canvas(); }
  platform::Argb at(int x, int y) { return canvas().pixel(x, y); }
  // A copy of the back buffer, row-major.
  std::vector<uint32_t> pixels() {
    const platform::Canvas& c = canvas();
    return {c.pixels(), c.pixels() + size_t(c.width()) * c.height()};
  }
};
