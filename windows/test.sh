#!/usr/bin/env bash
# The Windows build's tests: what the exe carries (windows/resources.py), then under Wine the
# unit tests (ctest runs each one under Wine), the system's calls again in French (error text
# with letters beyond ASCII; the 60 Hz ticks' intervals printed), then the program itself on
# Xvfb (windows/smoke.sh). Run windows/build.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build-win/winter-night.exe ] || { echo "windows/test.sh: run windows/build.sh first" >&2; exit 1; }
# Where the Linux build is here too, the two builds' sounds are the same files.
if [ -d build/sounds ]; then
  for f in build/sounds/*.ogg; do
    cmp -s "$f" "build-win/sounds/${f##*/}" ||
      { echo "windows/test.sh: build-win/sounds/${f##*/} differs from the Linux build's" >&2; exit 1; }
  done
  echo "The sounds are byte-identical to the Linux build's."
fi
# The system's Python, which python3-pefile is for.
/usr/bin/python3 windows/resources.py build-win
(cd build-win && ctest --output-on-failure -j 4)
# Wine in French, from a locale and a Wine prefix of its own.
locales="$(mktemp -d)"
trap 'rm -rf "$locales"' EXIT
localedef -i fr_FR -f UTF-8 "$locales/fr_FR.UTF-8"
LOCPATH="$locales" LC_ALL=fr_FR.UTF-8 WINEPREFIX="$PWD/build-win/wine-fr" \
  windows/wine-run build-win/system_test.exe --gtest_brief=1
bash windows/smoke.sh build-win
echo "The Windows build's tests passed under Wine."
