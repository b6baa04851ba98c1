// The band of distant hills with the town's lights.
#pragma once

#include "platform/image.h"

struct ShowContext;

// Paints rows trunc(top) to trunc(bottom), sets TownX and TownY, returns the keyed band.
platform::ImageRef MakeHillsImage(ShowContext& ctx, float bottom, float top, float seg);
// hillsBand = MakeHillsImage(0.75 H, 0.6 H, 0.04 W), handle (0, 0).
void MakeHillsBand(ShowContext& ctx);
