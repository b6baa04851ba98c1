// What the desktop needs of the operating system beyond SDL, one source file per system
// (system_posix.cpp, and one for each other system): the boot clock, the program's own folder,
// where the program's one-line messages go, and what the process sets up before SDL starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform::os {

// Milliseconds since the system started, counted on a clock that does not jump.
uint64_t boot_milliseconds();

// The folder that holds the running program's executable (not argv[0], not the working
// directory). On failure `error` is set and the result is empty.
std::filesystem::path program_folder(std::error_code& error);

// Called once, first thing, before SDL starts: quiets libraries that print on their own.
void prepare_process();

// One line of the program's: "winter-night: <line>" and a newline, on stderr.
void print_line(const std::string& line);

// A line that ends the program: the same line; where the program may have no console to show
// it, shown to the user as well.
void print_fatal(const std::string& line);

}  // namespace platform::os
