# Shared set-up for run.sh and test.sh: the Debian packages each needs, and the installing of
# those that are missing. Sourced, not run.

# Building and running the show: compiler, CMake, pkg-config, SDL2, pixman, Ogg Vorbis.
show_packages=(build-essential cmake pkg-config libsdl2-dev libpixman-1-dev libvorbis-dev)
# The tests and their tools: GoogleTest, Google Benchmark, clang for the fuzzer, valgrind, Xvfb,
# xdotool, xwininfo, xprop and xmessage, ImageMagick, the X11 headers of the test helpers, libpng
# for the snapshot tool, libebur128 for the soundtrack's loudness, and for the desktop tests a
# window manager (openbox) and X.Org on its dummy driver with xrandr.
test_packages=(libgtest-dev libbenchmark-dev clang libclang-rt-dev valgrind xvfb xdotool x11-utils
               imagemagick libx11-dev libxfixes-dev libpng-dev libebur128-dev
               openbox xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)

# Installs those of the packages given that are missing.
install_missing() {
  local p missing=() sudo=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)
