// The program: its own folder becomes the working directory (the show reads its sounds from
// "sounds/" beside it), then the show runs on the desktop platform until it ends the process.
#include <filesystem>
#include <system_error>

#include "platform/sdl/desktop.h"
#include "platform/sdl/system.h"
#include "show/show.h"

int main() {
  std::error_code error;
  std::filesystem::path folder = platform::os::program_folder(error);
  if (!error) std::filesystem::current_path(folder, error);
  if (error) {
    platform::os::print_fatal("cannot enter the program's folder: " + error.message());
    return 1;
  }
  auto platform = platform::make_desktop_platform();
  RunShow(*platform);
}
