# The desktop backend under Xvfb at 1280x720x24: the probe fills the screen with its pattern
# pixel for pixel, reports the desktop's depth, reads the clock as milliseconds since boot,
# hides the pointer, and Escape ends it with exit code 0.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 1280x720x24
xdotool mousemove 400 300
[ "$("$E2E/pointer_state")" = "visible 16x16" ] || fail "the bare root's pointer should show"

uptime_ms() { awk '{printf "%d", $1 * 1000}' /proc/uptime; }
up_before=$(uptime_ms)
start probe "$E2E/probe"
wait_for_line "$WORK/probe.out" '^ready' 60 "$PID"
up_after=$(uptime_ms)
read -r _ size _ depth _ clock <"$WORK/probe.out"
[ "$size" = 1280x720 ] || fail "desktop size $size"
[ "$depth" = 24 ] || fail "desktop depth $depth"
pass "desktop 1280x720, 24 bits per pixel"
# Read between the two readings of the system's uptime (which counts in hundredths).
[ "$clock" -ge $(( up_before - 10 )) ] && [ "$clock" -le $(( up_after + 10 )) ] ||
  fail "clock $clock ms, system up from $up_before to $up_after ms"
pass "clock counts from system start ($clock ms)"

"$E2E/probe" --pattern 1280 720 "$WORK/expected.rgb"
import -window root -depth 8 "rgb:$WORK/screen.rgb"
cmp -s "$WORK/expected.rgb" "$WORK/screen.rgb" || {
  differing=$(cmp -l "$WORK/expected.rgb" "$WORK/screen.rgb" | wc -l)
  fail "the screen differs from the pattern in $differing bytes"
}
pass "the screen shows the pattern pixel for pixel"

expect_pointer_hidden_at 640 360
pass "pointer hidden"

[ "$(lines "$WORK/probe.err")" -le 1 ] || fail "more than one line on stderr"
send_keys "$PID" key Escape
wait_exit "$PID" "$END_MS" "$SENT_MS"
[ "$RC" -eq 0 ] || fail "exit code $RC after Escape"
pass "Escape ends it with exit code 0 in $ELAPSED ms"
