# Shared helpers for the end-to-end scripts; sourced, not run (CMake makes no test of it).
# Each script is run as: bash <script> <build folder>.
set -euo pipefail

BUILD=$(cd "${1:?usage: $0 <build folder>}" && pwd)
E2E="$BUILD/tests/e2e"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
XVFB_PID=""
CHILDREN=()

cleanup() {
  local pid
  for pid in "${CHILDREN[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$WORK"/*.out "$WORK"/*.err; do
    [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}
pass() { echo "ok: $*"; }
skip() { echo "SKIP: $*"; exit 0; }

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Starts Xvfb at the size given (e.g. 1280x720x24) on a display number it picks itself, and
# exports DISPLAY. No window manager: the window system is as bare as it gets.
start_xvfb() {
  local screen=$1 fifo="$WORK/displayfd"
  command -v Xvfb >/dev/null || fail "Xvfb is not installed"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  local deadline=$(( $(now_ms) + 10000 ))
  while [ ! -s "$fifo" ]; do
    kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "Xvfb gave no display number"
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$fifo")"
  unset WAYLAND_DISPLAY
}

# Runs a program in the background with its output in $WORK/<name>.out and .err; sets PID.
start() {
  local name=$1; shift
  "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PID=$!
  CHILDREN+=("$PID")
}

# Waits until the file holds a line matching the pattern, or fails after the seconds given.
wait_for_line() {
  local file=$1 pattern=$2 seconds=$3 pid=${4:-}
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  until grep -q "$pattern" "$file" 2>/dev/null; do
    if [ -n "$pid" ] && ! running "$pid"; then fail "the program ended before printing '$pattern'"; fi
    [ "$(now_ms)" -lt "$deadline" ] || fail "no '$pattern' within ${seconds}s in $file"
    sleep 0.05
  done
}

# Whether the child is still running (an ended child that has not been waited for is a zombie).
running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# Waits for the child to end within the milliseconds given, counted from start_ms (now when
# not given); sets RC to its exit code and ELAPSED to the milliseconds since start_ms; fails
# when it is still running after the limit.
wait_exit() {
  local pid=$1 limit=$2 start_ms=${3:-$(now_ms)}
  while running "$pid"; do
    [ $(( $(now_ms) - start_ms )) -le "$limit" ] || fail "still running ${limit} ms later"
    sleep 0.01
  done
  ELAPSED=$(( $(now_ms) - start_ms ))
  RC=0
  wait "$pid" || RC=$?
}

# The number of lines in a file.
lines() { wc -l <"$1" | tr -d ' '; }

# --- Added for the hostile-environment scripts ---

# Whether the build folder is a sanitizer build (slow: the longest cases are left out there).
sanitized_build() { grep -q '^SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; }

# Stops the Xvfb that start_xvfb started, so that another can start at a new size.
stop_xvfb() {
  [ -n "$XVFB_PID" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=""
  rm -f "$WORK/displayfd"  # or the next start_xvfb may read the old display number
}

# The mean brightness of the whole screen, 0 when it is all black.
screen_mean() { import -window root -depth 8 -format "%[fx:mean]" info: 2>/dev/null; }

# Waits until the screen is no longer all black (the show's first picture: the building time
# shows black), failing when the program ends first or after the seconds given.
wait_for_picture() {
  local pid=$1 seconds=$2
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  local mean
  until mean=$(screen_mean) && [ -n "$mean" ] && [ "$mean" != 0 ]; do
    running "$pid" || fail "the program ended before showing a picture"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no picture within ${seconds}s"
    sleep 0.2
  done
}

# Copies the program and its sounds into $WORK/copy (emptied first), so that a test may damage
# the copy; prints the copied program's path.
copy_show() {
  rm -rf "$WORK/copy"
  mkdir -p "$WORK/copy"
  cp "$BUILD/winter-night" "$WORK/copy/"
  cp -r "$BUILD/sounds" "$WORK/copy/sounds"
  echo "$WORK/copy/winter-night"
}

# Sets SHOW to the built program; skips the test when it or its sounds are not built.
need_show() {
  SHOW="$BUILD/winter-night"
  [ -x "$SHOW" ] || skip "$SHOW is not built"
  [ -d "$BUILD/sounds" ] || skip "$BUILD/sounds is not built"
}
