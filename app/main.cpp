// The program: its own folder becomes the working directory (the show reads its sounds from
// "sounds/" beside it), then the show runs on the desktop platform until it ends the process.
// Memory or a thread that the show cannot have ends it with one line and exit code 1.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "platform/sdl/desktop.h"
#include "platform/sdl/system.h"
#include "show/show.h"

namespace {

// The line is made here, where a failing allocation can still be caught: with no memory left
// even for it, the program ends without it.
[[noreturn]] void stop(platform::Platform* platform, const char* what,
                       std::error_code error = {}) {
  try {
    platform::os::print_fatal(error ? what + platform::os::error_text(error) : what);
  } catch (const std::bad_alloc&) {
  }
  if (platform) platform->end_process(1);
  std::_Exit(1);
}

}  // namespace

int main() {
  std::error_code error;
  std::filesystem::path folder = platform::os::program_folder(error);
  if (!error) std::filesystem::current_path(folder, error);
  if (error) {
    platform::os::print_fatal("cannot enter the program's folder: " +
                              platform::os::error_text(error));
    return 1;
  }
  std::unique_ptr<platform::Platform> platform;
  try {
    platform = platform::make_desktop_platform();
    RunShow(*platform);
  } catch (const std::bad_alloc&) {
    stop(platform.get(), "out of memory: the show needs more than this process may have");
  } catch (const std::system_error& e) {  // the frame timer's or the decoder's thread
    stop(platform.get(), "cannot start a thread: ", e.code());
  }
}
