# The real program under Xvfb at 1280x720: it fills the screen with the landscape, hides the
# pointer, finds its sounds beside it wherever it is started from, plays them, and ends with
# exit code 0 on Escape and on a close request; without a sound device it runs silently.
source "$(dirname "$0")/lib.sh" "$@"

need_show
start_xvfb 1280x720x24

# The show's first picture (the building time shows black), over the whole screen.
wait_for_landscape() {
  wait_for_picture "$PID" 120
  expect_landscape_fills 1280x720
  pass "the window covers the screen, the landscape shows (quarter means $QUARTERS)"
}

# Run 1, started from another folder: Escape, after the sounds began.
cd /
start show env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/show.raw" "$SHOW"
wait_for_landscape
expect_pointer_hidden_at 640 360
pass "pointer hidden"
# The close-up is silent; the footsteps, loaded when the pull-back begins 3 s later, are the
# first sound.
wait_for_sound "$WORK/show.raw" 120 "$PID"
send_keys "$PID" key Escape
wait_exit "$PID" "$END_MS" "$SENT_MS"
[ "$RC" -eq 0 ] || fail "exit code $RC after Escape"
pass "Escape ends it with exit code 0 in $ELAPSED ms"
! grep -q "cannot load sound" "$WORK/show.err" || fail "sounds missing: $(cat "$WORK/show.err")"
peak=$(capture_peak "$WORK/show.raw")
awk -v p="$peak" 'BEGIN { exit !(p > 0.001 && p <= 1) }' || fail "captured sound peak $peak"
pass "its sounds loaded and played (captured peak $peak)"

# Run 2, without a sound device: a close request.
start show env SDL_AUDIODRIVER=none "$SHOW"
wait_for_landscape
[ "$(lines "$WORK/show.err")" -eq 1 ] && grep -q "no sound device" "$WORK/show.err" ||
  fail "without a sound device: wanted one line, got: $(cat "$WORK/show.err")"
t0=$(now_ms)
"$E2E/close_window" "$PID" >/dev/null || fail "no window of the show to close"
wait_exit "$PID" "$END_MS" "$t0"
[ "$RC" -eq 0 ] || fail "exit code $RC after the close request"
pass "without sound it runs; a close request ends it with exit code 0 in $ELAPSED ms"
