# The real program under Xvfb at 1280x720: it fills the screen with the landscape, hides the
# pointer, finds its sounds beside it wherever it is started from, plays them, and ends with
# exit code 0 on Escape and on a close request; without a sound device it runs silently.
source "$(dirname "$0")/lib.sh" "$@"

SHOW="$BUILD/winter-night"
[ -x "$SHOW" ] || skip "$SHOW is not built"
[ -d "$BUILD/sounds" ] || skip "$BUILD/sounds is not built"

start_xvfb 1280x720x24

mean_of_screen() { import -window root -depth 8 -format "%[fx:mean]" info:; }

# Waits for the show's window and for its first picture of the landscape (the building time
# shows black); then checks the window's place and size and that no quarter of it is black.
wait_for_landscape() {
  local deadline=$(( $(now_ms) + 120000 ))
  until [ "$(mean_of_screen)" != 0 ]; do
    running "$PID" || fail "the show ended before showing the landscape"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no landscape within 120 s"
    sleep 0.5
  done
  local geometry
  geometry=$(xwininfo -root -tree | awk '/"Winter night"/ { print $(NF - 1) }')
  [ "$geometry" = 1280x720+0+0 ] || fail "window geometry '$geometry'"
  local quarters
  quarters=$(import -window root -depth 8 png:- | convert - -crop 2x2@ +repage -format "%[fx:mean] " info:)
  for q in $quarters; do
    [ "$q" != 0 ] || fail "a quarter of the screen is black: $quarters"
  done
  pass "the window covers the screen, the landscape shows (quarter means $quarters)"
}

# Run 1, started from another folder: Escape, after the sounds began.
cd /
start show env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/show.raw" "$SHOW"
wait_for_landscape
xdotool mousemove 640 360
sleep 0.2
state=$("$E2E/pointer_state")
[ "${state%% *}" = hidden ] || fail "pointer $state"
pass "pointer hidden"
sleep 6  # the close-up (3 s), then the footsteps of the pull-back
t0=$(now_ms)
xdotool key Escape
wait_exit "$PID" 1000 "$t0"
[ "$RC" -eq 0 ] || fail "exit code $RC after Escape"
pass "Escape ends it with exit code 0 in $ELAPSED ms"
! grep -q "cannot load sound" "$WORK/show.err" || fail "sounds missing: $(cat "$WORK/show.err")"
peak=$(od -An -v -f -w4 "$WORK/show.raw" |
       awk '{ a = $1 < 0 ? -$1 : $1; if (a > p) p = a } END { printf "%.4f", p }')
awk -v p="$peak" 'BEGIN { exit !(p > 0.001 && p <= 1) }' || fail "captured sound peak $peak"
pass "its sounds loaded and played (captured peak $peak)"

# Run 2, without a sound device: a close request.
start show env SDL_AUDIODRIVER=none "$SHOW"
wait_for_landscape
[ "$(lines "$WORK/show.err")" -eq 1 ] && grep -q "no sound device" "$WORK/show.err" ||
  fail "without a sound device: wanted one line, got: $(cat "$WORK/show.err")"
sleep 1
t0=$(now_ms)
"$E2E/close_window" "$PID" >/dev/null || fail "no window of the show to close"
wait_exit "$PID" 1000 "$t0"
[ "$RC" -eq 0 ] || fail "exit code $RC after the close request"
pass "without sound it runs; a close request ends it with exit code 0 in $ELAPSED ms"
