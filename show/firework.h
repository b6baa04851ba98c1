// Firework launches: ground flashes, arcing balls, fountains, crackles and rockets.
#pragma once

#include <cstdint>
#include <vector>

struct ShowContext;

struct Tfirework {
  uint8_t typ = 0;  // kind of launch, 1 to 13
  int32_t rocket_start_x = 0;
  int32_t rocket_start_y = 0;
  int32_t rocket_way_x = 0;  // positive to the right
  int32_t rocket_way_y = 0;  // positive upward
  int32_t time = 0;          // clock reading at the launch
  float duration = 0;        // flight time, milliseconds

  // Makes one launch; rockets join ctx.FireworkList. Returns 0.
  static int32_t Create(ShowContext& ctx, int32_t now);
  // 1 in the call that bursts the rocket, 0 before.
  uint8_t flying(ShowContext& ctx, int32_t now) const;
  // Flies every rocket, removes the burst ones, then draws all fire balls. Returns 0.
  static int32_t ControlAll(ShowContext& ctx, int32_t now);
  // Plays FireworkSounds[index] with a random rate and depth, panned from screen x. Returns 0.
  static int32_t play_sound(ShowContext& ctx, int32_t index, int32_t x);
};

// A random order of 0 .. n-1 (a one-element array {0} for n < 1).
std::vector<int32_t> RandomPermutation(ShowContext& ctx, int32_t n);

// Loads FireworkSounds 0 to 6 from "sounds/sound-<i>.ogg".
void LoadFireworkSounds(ShowContext& ctx);
