// Snowfall: a fixed population of spinning flakes that fall and restart above the screen.
#pragma once

#include <cstdint>

struct ShowContext;

struct TSnowFlake {
  int32_t x = 0;
  float y = 0;
  float z = 0;  // depth factor: drawing scale and fall-step factor
  float a = 0;  // alpha
  int32_t r = 0;       // rotation, degrees
  int32_t r_plus = 0;  // degrees added at every step

  static int32_t Create(ShowContext& ctx, float z);  // appends to ctx.SnowFlakeList
  int32_t restart(ShowContext& ctx);
  int32_t draw_only(ShowContext& ctx) const;
  uint8_t draw_and_move(ShowContext& ctx);
  static int32_t drawAll(ShowContext& ctx, int32_t now);
};

// Makes the N + 1 flakes of the screen size (N = W*H / 10000).
void MakeSnowFlakes(ShowContext& ctx);
