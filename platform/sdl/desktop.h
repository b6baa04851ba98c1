// The desktop platform: SDL2 for the window, the keyboard, the close request and the audio
// device; our mixer for the sounds; a thread of its own for the frame timer.
//
// - init(): brings up SDL's video and events; with no display it prints one line on stderr
//   (with SDL's reason) and ends the process with exit code 1. SDL's invisible `offscreen` and
//   `dummy` video drivers count as no display unless SDL_VIDEODRIVER names one of them.
//   Without a sound device it prints one line and every sound call is silently accepted.
// - Display: the desktop's mode of display 0; open() makes a full-screen window of the given
//   size asking for the given refresh rate. present() shows the back buffer on it through SDL's
//   renderer where that draws on graphics hardware (synchronised to the vertical blank where
//   the driver can), else through the window's framebuffer; either way the back buffer is
//   drawn where it is shown where it can be, and at most one copy a frame is made
//   (platform/sdl/present.h tells the choice and how SDL_RENDER_DRIVER and
//   SDL_FRAMEBUFFER_ACCELERATION change it). Minimised or unmapped, present() shows nothing and
//   uploads nothing; the frame of the moment shows whole when the window returns. A window
//   given another size shows the picture at the largest size of its aspect that fits, centred,
//   black around it.
// - Input: key codes are SDL key codes, which are ASCII for the printable keys and Escape (27).
//   Every ask drains SDL's event queue into the counters; presses count from the moment open()
//   makes the window. SIGTERM and SIGINT end the process at once with exit code 0 until the
//   first close_requested(), and are close requests from then on.
// - Clock: milliseconds since the system started (CLOCK_BOOTTIME), advanced by SDL's tick
//   counter, as a wrapping 32-bit count read as signed.
// - end_process(): closes the audio device, stops the timer threads and exits at once with the
//   code (no static destructors run); the window goes with the process, but where SDL changed
//   the display mode the window is closed and SDL quit first, which puts the mode back.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace platform {

std::unique_ptr<Platform> make_desktop_platform();

}  // namespace platform
