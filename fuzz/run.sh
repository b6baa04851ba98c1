#!/usr/bin/env bash
# Builds the sound loader's fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) apart from the main build, and runs it on a fresh corpus seeded with the show's
# own sound files.
#
#   fuzz/run.sh <build folder> [libFuzzer options...]
#   fuzz/run.sh build -max_total_time=60
#   fuzz/run.sh build -runs=2000000 -jobs=6 -workers=6
#
# The build folder holds the seeds (sounds/*.ogg, made by the main build) and receives the
# fuzzer (fuzz/ogg_fuzzer) and any crash reproducer (fuzz/crash-*, leak-*, timeout-*).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: $0 <build folder> [libFuzzer options...]}" && pwd)
shift

seeds=("$build"/sounds/*.ogg)
[ -e "${seeds[0]}" ] || { echo "fuzz: no seeds in $build/sounds (build the sounds first)" >&2; exit 1; }
command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed" >&2; exit 1; }

out="$build/fuzz"
mkdir -p "$out"
fuzzer="$out/ogg_fuzzer"
sources=("$root/fuzz/ogg_fuzzer.cpp" "$root/platform/sound_loader.cpp")
stale=0
[ -x "$fuzzer" ] || stale=1
for f in "${sources[@]}" "$root/platform/sound.h"; do [ "$f" -nt "$fuzzer" ] && stale=1; done
if [ "$stale" -eq 1 ]; then
  # shellcheck disable=SC2046
  clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$root" "${sources[@]}" $(pkg-config --cflags --libs vorbisfile ogg) -o "$fuzzer.tmp"
  mv "$fuzzer.tmp" "$fuzzer"
fi

corpus=$(mktemp -d "${TMPDIR:-/tmp}/ogg-corpus.XXXXXX")
trap 'rm -rf "$corpus"' EXIT
cp "${seeds[@]}" "$corpus/"

# Inputs are cut to 8 KiB unless asked otherwise: that holds the three Vorbis headers (the
# setup header with its codebooks is the richest parsing) and the first audio packets, and runs
# about 3000 inputs a second, against some 40 for the whole files, whose decoding dominates.
limit=(-max_len=8192)
for arg in "$@"; do case $arg in -max_len=*) limit=() ;; esac; done

export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
# Each input must finish within 10 s (a hang otherwise) and within 2 GiB.
cd "$out"
"$fuzzer" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/" -print_final_stats=1 \
  "${limit[@]}" "$@" "$corpus"
