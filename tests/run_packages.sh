#!/usr/bin/env bash
# run.sh on a fresh Debian machine: apt's plan for the show's packages on a system with nothing
# installed (an empty package status) holds none of the test tools, and CMake configures the
# program with no pkg-config file in sight but those of that plan. The X11 headers come with
# SDL2's own development package, so they count as the show's need.
#   tests/run_packages.sh [work folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/setup.sh"
command -v apt-get >/dev/null || { echo "SKIP: no apt-get"; exit 0; }
work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/run-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT

: >"$work/status"
if ! plan=$(apt-get -s -o Dir::State::status="$work/status" install "${show_packages[@]}" 2>&1)
then
  echo "SKIP: apt cannot plan the install here: $(tail -n1 <<<"$plan")"
  exit 0
fi
installs=$(awk '/^Inst/ { print $2 }' <<<"$plan")
sdl_depends=$(apt-cache depends libsdl2-dev | awk '$1 == "Depends:" { print $2 }')
tools=()
for p in "${test_packages[@]}"; do
  grep -qx "$p" <<<"$installs" || continue
  if grep -qx "$p" <<<"$sdl_depends"; then
    echo "ok: $p comes with libsdl2-dev"
  else
    tools+=("$p")
  fi
done
[ ${#tools[@]} -eq 0 ] || { echo "FAIL: run.sh would install test tools: ${tools[*]}"; exit 1; }
echo "ok: run.sh installs $(wc -l <<<"$installs") packages on a fresh machine, no test tool"

mkdir "$work/pkgconfig"
# The pkg-config files of the plan's packages, all installed here once run.sh has run.
# shellcheck disable=SC2046
{ dpkg -L $(sed 's/:.*//' <<<"$installs") 2>/dev/null || true; } | grep '/pkgconfig/[^/]*\.pc$' |
  while read -r pc; do if [ -f "$pc" ]; then ln -sf "$pc" "$work/pkgconfig/"; fi; done
if ! PKG_CONFIG_LIBDIR="$work/pkgconfig" cmake -S "$root" -B "$work/build" -DBUILD_TESTS=OFF \
     -DBUILD_BENCH=OFF >"$work/cmake.log" 2>&1; then
  echo "FAIL: CMake:"
  cat "$work/cmake.log"
  exit 1
fi
echo "ok: CMake configures the program with the $(ls "$work/pkgconfig" | wc -l) pkg-config files of those"
