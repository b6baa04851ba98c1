// Gabled houses and the village images made of them.
#pragma once

#include "platform/image.h"

struct ShowContext;

// Sets WallColor, RoofColor, FrameColor, LitWindowColor and DarkWindowColor.
void SetHouseColors(ShowContext& ctx);
// One house; (x, y) the top-left of its 1.5w x 1.1h bounding box.
void DrawHouse(ShowContext& ctx, float x, float y, float w, float h);
// Two rows of houses, read back as a keyed image of trunc(0.9 W) x trunc(0.2 H).
platform::ImageRef MakeVillageImage(ShowContext& ctx);
// nearVillage, then farVillage with its handle at (0, 0).
void MakeVillages(ShowContext& ctx);
