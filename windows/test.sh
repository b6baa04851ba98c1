#!/usr/bin/env bash
# The Windows build's tests, under Wine: the unit tests (ctest runs each one under Wine), then
# the program itself on Xvfb (windows/smoke.sh). Run windows/build.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build-win/winter-night.exe ] || { echo "windows/test.sh: run windows/build.sh first" >&2; exit 1; }
(cd build-win && ctest --output-on-failure -j 4)
bash windows/smoke.sh build-win
echo "The Windows build's tests passed under Wine."
