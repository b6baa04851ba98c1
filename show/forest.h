// Fir trees and forests, painted straight into the back buffer.
#pragma once

#include <cstdint>

struct ShowContext;

void DrawFirTree(ShowContext& ctx, float s, float x, float y, float k);
// Seven rows of trees; ends the process with code 0 when Escape is held after a tree.
void DrawForest(ShowContext& ctx, int32_t x1, int32_t x2, int32_t y, float size);
