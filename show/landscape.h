// The landscape, painted once and captured as sceneImage.
#pragma once

struct ShowContext;

void ComposeLandscape(ShowContext& ctx);
