// Fire balls: glowing sprites on a fixed path with a colour fade, and the fade table.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct ShowContext;

// Three fade curves of 256 columns, each falling from 255 to 0.
using FadeTableT = std::array<std::array<int32_t, 256>, 3>;

FadeTableT MakeFadeTable();

struct TFireBall {
  uint8_t size = 0;  // index into FireBallImages
  int32_t x_start = 0;
  int32_t y_start = 0;  // base line of the vertical sine path
  float x_distance = 0;
  float y_distance = 0;
  int32_t sinus_start = 0;     // degrees
  int32_t sinus_distance = 0;  // degrees
  float duration = 0;          // milliseconds
  int32_t time = 0;            // clock reading at which the life starts
  std::array<int32_t, 3> RGB_Permut{0, 0, 0};  // FadeTable rows for red, green, blue

  // Appends a new ball to ctx.FireBallList; y_start is the ball's start y, from which the
  // base line is derived. Only the first three entries of RGB_Permut are taken.
  static void Create(ShowContext& ctx, uint8_t size, int32_t x_start, int32_t y_start,
                     float x_distance, float y_distance, int32_t sinus_start,
                     int32_t sinus_distance, float duration, int32_t time,
                     std::span<const int32_t> RGB_Permut);
  // Draws the ball for the clock reading now; 1 when it is finished, else 0.
  uint8_t draw(ShowContext& ctx, int32_t now) const;
  // Draws every live ball under additive blending, removes the finished ones, then selects
  // alpha blending.
  static void DrawAll(ShowContext& ctx, int32_t now);
};
