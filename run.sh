#!/usr/bin/env bash
# Installs what the show needs and is missing (none of the test tools), builds into build/ and
# starts the show (Escape ends it).
set -euo pipefail
cd "$(dirname "$0")"
source ./setup.sh
install_missing "${show_packages[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_BENCH=OFF >/dev/null
cmake --build build -j "$jobs"
exec ./build/winter-night
