#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows into build-win/: winter-night.exe (needing no DLL
# beside the system's), sounds/ beside it, the unit tests (run them with windows/test.sh), and
# build-win/winter-night-windows.zip, the folder to copy to a Windows PC.
set -euo pipefail
cd "$(dirname "$0")/.."
source ./setup.sh
# The build machine's make_sounds needs the show's packages; the tests under Wine on Xvfb need
# the test tools, python3-pefile to read the exe's resources and locales for a run in French.
install_missing "${show_packages[@]}" "${test_packages[@]}" g++-mingw-w64-x86-64-posix \
  gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 meson ninja-build wine wine64 zip python3 \
  python3-pefile locales

prefix="$(windows/libraries.sh)"

# The sounds come from make_sounds built for this machine, as in the Linux build; the icon from
# a frame of the snapshot tool's.
cmake -S . -B build-win/host -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF \
      > /dev/null
cmake --build build-win/host --target make_sounds snapshot -j "$jobs"

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/toolchain.cmake" \
      -DWINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DWERROR=ON -DBUILD_BENCH=OFF \
      -DHOST_MAKE_SOUNDS="$PWD/build-win/host/make_sounds" \
      -DHOST_SNAPSHOT="$PWD/build-win/host/snapshot" > /dev/null
cmake --build build-win -j "$jobs"

# The zip holds one folder: the program with its sounds.
rm -rf build-win/zip build-win/winter-night-windows.zip
mkdir -p build-win/zip/winter-night
cp build-win/winter-night.exe build-win/zip/winter-night/
cp -r build-win/sounds build-win/zip/winter-night/
(cd build-win/zip && zip -q -X -r ../winter-night-windows.zip winter-night)
rm -rf build-win/zip
echo "Built build-win/winter-night.exe, build-win/sounds/ and build-win/winter-night-windows.zip"
