#!/usr/bin/env bash
# Installs what the show and the tests need and is missing, builds, runs the whole test suite,
# then runs it again in a build with AddressSanitizer and UndefinedBehaviorSanitizer that halts
# on the first report.
set -euo pipefail
cd "$(dirname "$0")"
source ./setup.sh
install_missing "${show_packages[@]}" "${test_packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DWERROR=ON -DSANITIZE=ON -DBUILD_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ctest --output-on-failure -j "$jobs")

# A minute of fuzzing the sound loader, seeded with the built sounds.
fuzz/run.sh build -max_total_time=60
echo "All tests passed, with and without sanitizers."
