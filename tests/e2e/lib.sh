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
  local deadline=$(( $(now_ms) + 30000 ))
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

# --- Waiting for events. A wait polls for what it waits for and fails only after a limit that a
# working program never comes near, however busy the machine: the limit catches what never
# happens, and a time worth knowing is printed by the caller, not bounded.

# The limit for the program's end after Escape, a close request or SIGTERM, which it heeds at
# its next frame (the sanitizer build is several times slower).
END_MS=10000
if sanitized_build; then END_MS=30000; fi

# Waits until the program has a viewable window (found by the process id that SDL puts on it)
# and sets WID to it; fails when the program ends first or after the seconds given.
wait_for_window() {
  local pid=$1 seconds=$2
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  WID=""
  until WID=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1) && [ -n "$WID" ]; do
    running "$pid" || fail "the program ended before its window showed"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no window of the program within ${seconds}s"
    sleep 0.05
  done
}

# Gives the window the keyboard focus and waits until the X server has it there. Without a
# window manager nobody else does: a key pressed while the focus is elsewhere, or on no window
# at all once an earlier window has closed, reaches nothing.
# The third argument is how: windowfocus by default, windowactivate under a window manager.
focus_window() {
  local wid=$1 seconds=${2:-30} how=${3:-windowfocus}
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "window $wid did not take the focus within ${seconds}s"
    xdotool "$how" "$wid" 2>/dev/null || true
    sleep 0.05
  done
}

# Presses keys for the program's own window: waits for the window, gives it the focus, then
# runs xdotool with the arguments given (key Escape; keydown Escape keyup Escape). Sets SENT_MS
# to the time the keys went.
send_keys() {
  local pid=$1; shift
  wait_for_window "$pid" 120
  focus_window "$WID"
  SENT_MS=$(now_ms)
  xdotool "$@"
}

# Waits until the file holds at least the bytes given. A capture of SDL's disk audio driver
# grows at the pace the device takes sound, so its size tells how much the device has played.
wait_for_bytes() {
  local file=$1 bytes=$2 seconds=$3 pid=${4:-}
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  until [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -ge "$bytes" ]; do
    if [ -n "$pid" ] && ! running "$pid"; then fail "the program ended before $file grew"; fi
    [ "$(now_ms)" -lt "$deadline" ] || fail "$file did not reach $bytes bytes within ${seconds}s"
    sleep 0.05
  done
}

# Moves the pointer to the point given and waits until the cursor shown there is fully
# transparent (the program hides it over its window).
expect_pointer_hidden_at() {
  local x=$1 y=$2 state
  local deadline=$(( $(now_ms) + 10000 ))
  xdotool mousemove "$x" "$y"
  until state=$("$E2E/pointer_state") && [ "${state%% *}" = hidden ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "pointer $state over the window"
    sleep 0.05
  done
}

# Fails unless the show's window covers the whole screen of the size given (e.g. 1280x720) and
# no quarter of the screen is black; sets QUARTERS to the quarters' mean brightness.
expect_landscape_fills() {
  local size=$1 geometry q
  geometry=$(xwininfo -root -tree | awk '/"Winter night"/ { print $(NF - 1) }')
  [ "$geometry" = "$size+0+0" ] || fail "$size: window geometry '$geometry'"
  screenshot "png:$WORK/screen.png"
  QUARTERS=$(convert "$WORK/screen.png" -crop 2x2@ +repage -format "%[fx:mean] " info:)
  for q in $QUARTERS; do
    [ "$q" != 0 ] || fail "$size: a quarter of the screen is black: $QUARTERS"
  done
}

# The peak of the float samples in a capture of SDL's disk audio driver, from the byte given.
capture_peak() {
  tail -c +$(( ${2:-0} + 1 )) "$1" |
    od -An -v -f -w4 | awk '{ a = $1 < 0 ? -$1 : $1; if (a > p) p = a } END { printf "%.4f", p }'
}

# Waits until a capture of SDL's disk audio driver holds sound (a sample above 0.001), failing
# when the program ends first or after the seconds given. Each poll reads only what is new.
wait_for_sound() {
  local file=$1 seconds=$2 pid=$3 size checked=0
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  while :; do
    size=$(stat -c %s "$file" 2>/dev/null || echo 0)
    size=$(( size / 4 * 4 ))
    if [ "$size" -gt "$checked" ]; then
      awk -v p="$(head -c "$size" "$file" | capture_peak /dev/stdin "$checked")" \
        'BEGIN { exit !(p > 0.001) }' && return 0
      checked=$size
    fi
    running "$pid" || fail "the program ended before any sound reached $file"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no sound in $file within ${seconds}s"
    sleep 0.2
  done
}

# Samples the screen until the program ends; fails on any picture that is not all black.
expect_only_black_until_exit() {
  local what=$1 seconds=$2 mean
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  while running "$PID"; do
    mean=$(screen_mean)
    [ -z "$mean" ] || [ "$mean" = 0 ] || fail "$what: something was shown (mean $mean)"
    [ "$(now_ms)" -lt "$deadline" ] || fail "$what: still running after ${seconds}s"
  done
  wait_exit "$PID" 0
  [ "$RC" -eq 0 ] || fail "$what: exit code $RC"
}

# --- Added for the desktop scripts: a window manager, as a user's desktop has one.

# Starts openbox on the display (its settings and cache under $WORK) and waits until it manages
# the screen: its check window is named on the root window. Sets WM_PID.
start_openbox() {
  local check deadline=$(( $(now_ms) + 30000 ))
  command -v openbox >/dev/null || fail "openbox is not installed"
  start openbox env HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" \
    openbox --sm-disable
  WM_PID=$PID
  until check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }') &&
        [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME >/dev/null 2>&1; do
    running "$WM_PID" || fail "openbox ended before it managed the screen"
    [ "$(now_ms)" -lt "$deadline" ] || fail "openbox did not manage the screen within 30s"
    sleep 0.05
  done
}

# Starts the show and waits until it is in its frames: its window shows, and its sound (the
# footsteps, 3 s in) reaches the capture of SDL's disk audio driver, $WORK/<name>.raw. Whatever
# was on the screen shows through a new window until its first present, so a picture on the
# screen does not tell. Sets PID and WID to the show's.
start_show() {
  local name=$1
  start "$name" env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/$name.raw" "$SHOW"
  wait_for_window "$PID" 300
  wait_for_sound "$WORK/$name.raw" 300 "$PID"
}

# Asks the window manager to activate the window, as a click on it or Alt+Tab does, and waits
# until it has the keyboard focus.
activate_window() { focus_window "$1" 30 windowactivate; }

# The window's map state (IsViewable, IsUnMapped, IsUnviewable), followed by " hidden" when it
# is marked minimised: iconic in WM_STATE, or hidden in _NET_WM_STATE.
window_state() {
  local map hidden=""
  map=$(xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ { print $3 }')
  xprop -id "$1" WM_STATE _NET_WM_STATE 2>/dev/null |
    grep -q -e 'window state: Iconic' -e _NET_WM_STATE_HIDDEN && hidden=" hidden"
  echo "${map:-gone}$hidden"
}

# The window's place on the screen as WxH+X+Y.
window_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF }
    END { if (w != "") printf "%sx%s+%s+%s", w, h, x, y }'
}

# Takes a picture of the whole screen into the file given with its format (rgb:FILE for raw
# RGB bytes, png:FILE). A grab that fails (the screen changing under it) is taken again.
screenshot() {
  local tries=0
  until import -window root -depth 8 "$1" 2>/dev/null; do
    tries=$(( tries + 1 ))
    [ "$tries" -lt 50 ] || fail "no picture of the screen could be taken"
    sleep 0.05
  done
}

# A checksum of what the screen shows.
screen_sum() { screenshot "rgb:$WORK/sum.rgb"; md5sum <"$WORK/sum.rgb" | cut -d' ' -f1; }

# Waits until the screen shows something other than the checksum given (a program presented a
# new frame), failing after the seconds given; sets SUM to the new checksum.
wait_for_new_frame() {
  local old=$1 seconds=$2 what=$3
  local deadline=$(( $(now_ms) + seconds * 1000 ))
  until SUM=$(screen_sum) && [ "$SUM" != "$old" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "$what: the screen did not change within ${seconds}s"
    sleep 0.05
  done
}

# Watches the window of a running program while the screen goes on changing: it must stay
# viewable and not hidden for 2 s and at least 5 new frames on the screen, whichever comes
# later. SDL acts on a lost focus some 200 ms after it; the frames keep the watch long enough
# on a busy machine.
expect_stays_shown() {
  local wid=$1 pid=$2 what=$3 state frames=0 t0 last now
  t0=$(now_ms)
  last=$(screen_sum)
  while :; do
    running "$pid" || fail "$what: the show ended"
    state=$(window_state "$wid")
    [ "$state" = IsViewable ] || fail "$what: the show's window is $state"
    [ "$frames" -lt 5 ] || [ $(( $(now_ms) - t0 )) -lt 2000 ] || break
    [ $(( $(now_ms) - t0 )) -lt 60000 ] || fail "$what: fewer than 5 new frames on the screen in 60s"
    now=$(screen_sum)
    [ "$now" = "$last" ] || frames=$(( frames + 1 ))
    last=$now
  done
}

# The CPU time the process has used so far, in clock ticks (user and system).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# The CPU each process given uses over the same seconds, in per cent of one core, one figure a
# process. A measurement: printed by the caller, never bounded.
cpu_percent() {
  local seconds=$1 pid t0 t1 before=() i=0; shift
  for pid in "$@"; do before+=("$(cpu_ticks "$pid")"); done
  t0=$(now_ms)
  sleep "$seconds"
  t1=$(now_ms)
  for pid in "$@"; do
    awk -v c=$(( $(cpu_ticks "$pid") - before[i++] )) -v hz="$(getconf CLK_TCK)" -v ms=$(( t1 - t0 )) \
      'BEGIN { printf "%.0f ", 100 * c / hz * 1000 / ms }'
  done
  echo
}
