// What the desktop needs of the operating system beyond SDL, one source file per system
// (system_posix.cpp, and one for each other system): the boot clock, the frame timer's clock,
// the program's own folder, where the program's one-line messages go, and what the process sets
// up before SDL starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace platform {
class TickClock;
}

namespace platform::os {

// Milliseconds since the system started, counted on a clock that does not jump.
uint64_t boot_milliseconds();

// The clock the frame timer's thread sleeps on, started now. POSIX: the steady clock. Windows:
// the performance counter, with waits on a high-resolution waitable timer where the system has
// one (Windows 10 1803 and later); elsewhere on an ordinary one, with the system's timer period
// at 1 ms while the clock lives. (The C++ library's timed waits are no use there: mingw's
// threads library measures their "now" on the coarse system time.)
std::shared_ptr<TickClock> tick_clock();

// The folder that holds the running program's executable (not argv[0], not the working
// directory). On failure `error` is set and the result is empty.
std::filesystem::path program_folder(std::error_code& error);

// Called once, first thing, before SDL starts: makes sure that the program's message lines
// cannot disturb anything else nor end the process, keeps libraries from printing or writing
// files on their own, and makes a request from outside to end the process (on POSIX: SIGTERM,
// SIGINT) end it at once with exit code 0.
void prepare_process();

// Whether a request from outside to end the process has come. From the first call on, such a
// request no longer ends the process at once: it is the program's to act on, and the process
// ends by itself, with exit code 0, if it still runs a few seconds after the request.
bool end_requested();

// An error code's text, in UTF-8, for the program's lines (on Windows from the system's
// wide-character messages, so that it is right whatever the system's code page).
std::string error_text(const std::error_code& error);

// One line of the program's, in UTF-8: "winter-night: <line>" and a newline, on stderr (on
// Windows, into a console through its wide-character API).
void print_line(const std::string& line);

// A line that ends the program: the same line; where the program may have no console to show
// it, shown to the user as well.
void print_fatal(const std::string& line);

}  // namespace platform::os

struct SDL_Renderer;

namespace platform::os {

// The graphics adapter that a Direct3D renderer of SDL's draws with, as the system describes it
// ("Microsoft Basic Render Driver" where Windows draws in software); empty for other renderers
// and where the system has no Direct3D.
std::string direct3d_adapter(SDL_Renderer* renderer);

// Returns once the system has taken the window framebuffer's pixels that SDL was last asked to
// show, so that the next frame may be drawn there (Windows' GDI may hold its copy back in a
// batch; SDL's X11 driver waits for the X server itself).
void framebuffer_copied();

}  // namespace platform::os
