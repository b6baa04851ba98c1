# A window system close request (WM_DELETE_WINDOW, as a window manager's close button sends)
# ends the probe with exit code 0; so does a quick Escape tap while it runs.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 1280x720x24
start probe "$E2E/probe"
wait_for_line "$WORK/probe.out" '^ready' 60 "$PID"
t0=$(now_ms)
"$E2E/close_window" "$PID" >/dev/null || fail "no window of the probe to close"
wait_exit "$PID" "$END_MS" "$t0"
[ "$RC" -eq 0 ] || fail "exit code $RC after the close request"
pass "close request ends it with exit code 0 in $ELAPSED ms"

# A press and release within a few milliseconds, between two of the probe's frames.
start probe "$E2E/probe"
wait_for_line "$WORK/probe.out" '^ready' 60 "$PID"
send_keys "$PID" keydown Escape keyup Escape
wait_exit "$PID" "$END_MS" "$SENT_MS"
[ "$RC" -eq 0 ] || fail "exit code $RC after a quick tap"
pass "a quick Escape tap ends it in $ELAPSED ms"
