# The real program on desktops of 1x1, 640x480, 800x600, 1366x768 and 3840x2160: at each it
# fills the screen exactly, every quarter of it shows the landscape (the one pixel of 1x1 is
# not black), and Escape ends it with exit code 0. The sanitizer build leaves out 3840x2160,
# whose building takes it over a minute.
source "$(dirname "$0")/lib.sh" "$@"

need_show

sizes=(1x1 640x480 800x600 1366x768 3840x2160)
sanitized_build && sizes=(1x1 640x480 800x600 1366x768)

for size in "${sizes[@]}"; do
  start_xvfb "${size}x24"
  t0=$(now_ms)
  start show env SDL_AUDIODRIVER=none "$SHOW"
  wait_for_picture "$PID" 120
  shown=$(( $(now_ms) - t0 ))
  expect_landscape_fills "$size"
  send_keys "$PID" key Escape
  wait_exit "$PID" "$END_MS" "$SENT_MS"
  [ "$RC" -eq 0 ] || fail "$size: exit code $RC after Escape"
  pass "$size: the landscape fills the screen after $shown ms (quarter means $QUARTERS); Escape ends it with code 0 in $ELAPSED ms"
  stop_xvfb
done
