# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads), against the
# libraries that windows/libraries.sh built into WINDOWS_PREFIX; programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# try_compile runs this file again in a fresh project: carry the prefix over.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINDOWS_PREFIX)
if(NOT WINDOWS_PREFIX)
  set(WINDOWS_PREFIX "$ENV{WINDOWS_PREFIX}")
endif()

set(CMAKE_FIND_ROOT_PATH ${WINDOWS_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every library linked in statically, the compiler's runtime and winpthread included, so that
# the program needs no DLL beside the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# pkg-config reads only the prefix's files, and with --static lists each library's own
# dependencies (SDL's Windows system libraries).
set(ENV{PKG_CONFIG_LIBDIR} "${WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_EXECUTABLE "${CMAKE_CURRENT_LIST_DIR}/pkg-config-static" CACHE FILEPATH "")

# Each build folder has a Wine prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR env "WINEPREFIX=${CMAKE_BINARY_DIR}/wine"
    "${CMAKE_CURRENT_LIST_DIR}/wine-run")
