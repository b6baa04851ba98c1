// The show's main sequence.
#pragma once

#include "platform/platform.h"

struct ShowContext;

// Start-up: initialises the platform, seeds the generator, opens the display.
void StartUp(ShowContext& ctx);
// Builds every resource in order, ending with the landscape's capture.
void BuildResources(ShowContext& ctx);
// The five phases; never returns.
[[noreturn]] void PlayPhases(ShowContext& ctx);
// Ends the process with code 0 when Escape was pressed or a close was requested.
void ExitTest(ShowContext& ctx);
// All of it; never returns.
[[noreturn]] void RunShow(ShowContext& ctx);
[[noreturn]] void RunShow(platform::Platform& platform);
