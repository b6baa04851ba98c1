// Everything the show holds for its whole run, in one object so that every test starts from a
// fresh show. The names are the show's own.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>

#include "platform/platform.h"
#include "show/fireball.h"
#include "show/firework.h"
#include "show/snow.h"

using ColorTriple = std::array<int32_t, 3>;  // red, green, blue

struct ShowContext {
  explicit ShowContext(platform::Platform& services) : platform(services) {}
  ShowContext(const ShowContext&) = delete;
  ShowContext& operator=(const ShowContext&) = delete;

  platform::Platform& platform;

  // The back buffer; valid once the display is open.
  platform::Canvas& canvas() { return platform.display().canvas(); }
  // R(a, b): a random integer from a to b inclusive. U: a random real in [0, 1).
  int32_t R(int32_t a, int32_t b) { return platform.random().range(a, b); }
  double U() { return platform.random().unit(); }
  // Escape held now (pending input processed); ends the process with code 0 when it is.
  void EndIfEscapeHeld() {
    if (platform.input().key_down(platform::key_escape)) platform.end_process(0);
  }

  // Created at start-up, in this order.
  std::array<platform::ImageRef, 5> FireBallImages;
  std::list<TFireBall> FireBallList;
  std::array<platform::Sound, 7> FireworkSounds;
  std::list<Tfirework> FireworkList;
  std::list<TSnowFlake> SnowFlakeList;
  std::unique_ptr<platform::FrameTimer> FrameTimer;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;

  // Made while building.
  FadeTableT FadeTable{};
  ColorTriple WallColor{}, RoofColor{}, FrameColor{}, LitWindowColor{}, DarkWindowColor{};
  platform::ImageRef SnowFlakeImage;
  int32_t TownX = 0;
  int32_t TownY = 0;
  // The reading of the last snow step; none before the first, so that the first snow frame
  // steps whatever the clock reads.
  std::optional<int32_t> SnowFlakeLastMove;

  // Held by the main sequence.
  platform::Sound snowMusic;
  platform::Sound churchBells;
  platform::ImageRef nearVillage;
  platform::ImageRef farVillage;
  platform::ImageRef hillsBand;
  platform::ImageRef sceneImage;
};
