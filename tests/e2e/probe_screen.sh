# The desktop backend under Xvfb at 1280x720x24, on each present path (as chosen here, the
# window's framebuffer forced, SDL's OpenGL renderer forced): the probe fills the screen with its
# pattern pixel for pixel, reports the desktop's depth, reads the clock as milliseconds since
# boot; its window made narrower shows the pattern at the largest size that fits, black above
# and below; given its size back, or unmapped and mapped again, the pattern pixel for pixel; it
# hides the pointer, and Escape ends it with exit code 0.
source "$(dirname "$0")/lib.sh" "$@"

# Whether the screen shows the pattern pixel for pixel.
shows_pattern() {
  import -window root -depth 8 "rgb:$WORK/screen.rgb" && cmp -s "$WORK/expected.rgb" "$WORK/screen.rgb"
}

# The greatest channel value in the screen's rectangle (WxH+X+Y), 0 when it is all black.
screen_max() {
  convert "$WORK/screen.png" -crop "$1" +repage -format "%[max]" info:
}

# Whether a window of 640x720 at the top left shows the 1280x720 pattern at 640x360: 180 black
# rows above and below, and no black row at the picture's edges.
shows_fitted() {
  import -window root -depth 8 "$WORK/screen.png" &&
    [ "$(screen_max 640x180+0+0)" = 0 ] && [ "$(screen_max 640x180+0+540)" = 0 ] &&
    [ "$(screen_max 640x1+0+180)" != 0 ] && [ "$(screen_max 640x1+0+539)" != 0 ]
}

# Waits until the check given holds (the window shows a change at its next frame).
wait_until() {
  local what=$1 check=$2 deadline=$(( $(now_ms) + 30000 ))
  until $check; do
    running "$PID" || fail "$what: the probe ended"
    [ "$(now_ms)" -lt "$deadline" ] || fail "$what: not within 30 s"
    sleep 0.1
  done
}

start_xvfb 1280x720x24
xdotool mousemove 400 300
[ "$("$E2E/pointer_state")" = "visible 16x16" ] || fail "the bare root's pointer should show"
"$E2E/probe" --pattern 1280 720 "$WORK/expected.rgb"

uptime_ms() { awk '{printf "%d", $1 * 1000}' /proc/uptime; }
for path in chosen SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_DRIVER=opengl; do
  asked=()
  [ "$path" = chosen ] || asked=("$path")
  up_before=$(uptime_ms)
  start probe env "${asked[@]}" "$E2E/probe"
  wait_for_line "$WORK/probe.out" '^ready' 60 "$PID"
  up_after=$(uptime_ms)
  read -r _ size _ depth _ clock <"$WORK/probe.out"
  [ "$size" = 1280x720 ] || fail "$path: desktop size $size"
  [ "$depth" = 24 ] || fail "$path: desktop depth $depth"
  pass "$path: desktop 1280x720, 24 bits per pixel"
  # Read between the two readings of the system's uptime (which counts in hundredths).
  [ "$clock" -ge $(( up_before - 10 )) ] && [ "$clock" -le $(( up_after + 10 )) ] ||
    fail "$path: clock $clock ms, system up from $up_before to $up_after ms"
  pass "$path: clock counts from system start ($clock ms)"

  import -window root -depth 8 "rgb:$WORK/screen.rgb"
  cmp -s "$WORK/expected.rgb" "$WORK/screen.rgb" || {
    differing=$(cmp -l "$WORK/expected.rgb" "$WORK/screen.rgb" | wc -l)
    fail "$path: the screen differs from the pattern in $differing bytes"
  }
  pass "$path: the screen shows the pattern pixel for pixel"

  wait_for_window "$PID" 30
  xdotool windowsize "$WID" 640 720
  wait_until "$path: the window at 640x720" shows_fitted
  pass "$path: at 640x720 the picture keeps its shape, 180 black rows above and below"
  xdotool windowsize "$WID" 1280 720
  wait_until "$path: the window at 1280x720 again" shows_pattern
  pass "$path: at its size again, the pattern pixel for pixel"
  xdotool windowunmap --sync "$WID"
  xdotool windowmap --sync "$WID"
  wait_until "$path: the window mapped again" shows_pattern
  pass "$path: unmapped and mapped again, the pattern pixel for pixel"

  expect_pointer_hidden_at 640 360
  pass "$path: pointer hidden"

  [ "$(lines "$WORK/probe.err")" -le 1 ] || fail "$path: more than one line on stderr"
  send_keys "$PID" key Escape
  wait_exit "$PID" "$END_MS" "$SENT_MS"
  [ "$RC" -eq 0 ] || fail "$path: exit code $RC after Escape"
  pass "$path: Escape ends it with exit code 0 in $ELAPSED ms"
done
