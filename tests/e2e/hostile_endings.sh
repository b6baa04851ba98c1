# The ways the real program ends, other than a plain Escape in the show:
# - Escape held from the start: it ends while the landscape is painted, before the first frame,
#   with exit code 0, and nothing but black is ever on the screen;
# - a close request or SIGTERM while the landscape is built: the show ends at its first frame,
#   before drawing it, with exit code 0 and nothing but black shown;
# - SIGTERM: in the show it counts as a close request, so the show ends at its next exit test
#   with exit code 0 rather than dying of the signal; before that it ends the process at once,
#   with exit code 0;
# - no display at all: one line on stderr and exit code 1.
source "$(dirname "$0")/lib.sh" "$@"

need_show

start_xvfb 640x480x24

# A copy of the program without sound-0.ogg: the line about it on stderr shows that the display
# is open and the building has begun (the firework sounds load after the sprites).
COPY=$(copy_show)
rm "$WORK/copy/sounds/sound-0.ogg"

# The building takes a fraction of a second, and the line comes from the decoding thread early
# in it. To be sure that the close comes while the show builds, the show shares one processor
# with a busy loop, at the lowest priority: it builds for seconds, until the loop is stopped.
CPU=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
start_starved() {
  taskset -c "$CPU" sh -c 'while :; do :; done' &
  HOG=$!
  CHILDREN+=("$HOG")
  start show env SDL_AUDIODRIVER=none taskset -c "$CPU" nice -n 10 "$@"
}
stop_hog() { kill "$HOG" 2>/dev/null || true; wait "$HOG" 2>/dev/null || true; }

# Escape held from the start. A key reaches a window only once it is mapped and has the focus,
# which with no window manager nobody gives it: the test gives it as soon as the window maps,
# then holds the key down. The show is starved meanwhile, so that it is still painting then.
start_starved "$SHOW"
wait_for_window "$PID" 120
focus_window "$WID"
xdotool keydown Escape
stop_hog
expect_only_black_until_exit "Escape held" 120
xdotool keyup Escape
pass "Escape held from the start: exit code 0, nothing but black shown"

# A close request, then SIGTERM, while the landscape is built.
for how in close SIGTERM; do
  start_starved "$COPY"
  wait_for_line "$WORK/show.err" 'sound-0.ogg' 120 "$PID"
  case $how in
    close) "$E2E/close_window" "$PID" >/dev/null || fail "no window of the show to close" ;;
    SIGTERM) kill -TERM "$PID" ;;
  esac
  stop_hog
  expect_only_black_until_exit "$how while building" 120
  pass "$how while building: the show ends at its first frame with exit code 0, nothing shown"
done

# SIGTERM soon after the start, before the display is open: it must not be lost. (Before SDL
# starts, within the first milliseconds, the signal's default action ends the process: 143.)
start show env SDL_AUDIODRIVER=none "$SHOW"
sleep 0.3
kill -TERM "$PID"
wait_exit "$PID" 120000
[ "$RC" -eq 0 ] || [ "$RC" -eq 143 ] || fail "exit code $RC after an early SIGTERM"
pass "SIGTERM 0.3 s after the start: ended with code $RC"

# SIGTERM in the show.
start show env SDL_AUDIODRIVER=none "$SHOW"
wait_for_picture "$PID" 120
t0=$(now_ms)
kill -TERM "$PID"
wait_exit "$PID" "$END_MS" "$t0"
[ "$RC" -eq 0 ] || fail "exit code $RC after SIGTERM in the show"
pass "SIGTERM in the show: exit code 0 in $ELAPSED ms"

# No display at all.
stop_xvfb
for case in "DISPLAY unset" "no X server at DISPLAY"; do
  rc=0
  if [ "$case" = "DISPLAY unset" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 30 "$SHOW" \
      >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err" || rc=$?
  else
    env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:9999 timeout 30 "$SHOW" \
      >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err" || rc=$?
  fi
  [ "$rc" -eq 1 ] || fail "$case: exit code $rc"
  [ "$(lines "$WORK/nodisplay.err")" -eq 1 ] && grep -q "no display" "$WORK/nodisplay.err" ||
    fail "$case: wanted one line saying so, got: $(cat "$WORK/nodisplay.err")"
  [ ! -s "$WORK/nodisplay.out" ] || fail "$case: output on stdout"
  pass "$case: exit code 1, $(cat "$WORK/nodisplay.err")"
done
