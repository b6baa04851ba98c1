// The program: its own folder becomes the working directory (the show reads its sounds from
// "sounds/" beside it), then the show runs on the desktop platform until it ends the process.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/sdl/desktop.h"
#include "show/show.h"

int main() {
  std::error_code error;
  // The executable's own path, not argv[0] or the folder it was started from.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) std::filesystem::current_path(exe.parent_path(), error);
  if (error) {
    std::fprintf(stderr, "winter-night: cannot enter the program's folder: %s\n",
                 error.message().c_str());
    return 1;
  }
  auto platform = platform::make_desktop_platform();
  RunShow(*platform);
}
