# Shared set-up for run.sh and test.sh: installs the Debian packages that are missing (and those
# a script names in extra_packages before sourcing this). Sourced, not run.
packages=(build-essential cmake pkg-config libsdl2-dev libpixman-1-dev libvorbis-dev libpng-dev
          libgtest-dev libbenchmark-dev xvfb xdotool x11-utils imagemagick libx11-dev libxfixes-dev
          clang libclang-rt-dev valgrind libebur128-dev ${extra_packages[@]+"${extra_packages[@]}"})
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
jobs=$(nproc 2>/dev/null || echo 2)
