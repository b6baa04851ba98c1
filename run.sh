#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the show (Escape ends it).
set -euo pipefail
cd "$(dirname "$0")"
source ./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF >/dev/null
cmake --build build -j "$jobs"
exec ./build/winter-night
