# The real program on desktops of 640x480, 800x600, 1366x768 and 3840x2160: at each it fills
# the screen exactly, every quarter of it shows the landscape, and Escape ends it with exit
# code 0. The sanitizer build leaves out 3840x2160, whose building takes it over a minute.
source "$(dirname "$0")/lib.sh" "$@"

need_show

sizes=(640x480 800x600 1366x768 3840x2160)
sanitized_build && sizes=(640x480 800x600 1366x768)

for size in "${sizes[@]}"; do
  start_xvfb "${size}x24"
  t0=$(now_ms)
  start show env SDL_AUDIODRIVER=none "$SHOW"
  wait_for_picture "$PID" 120
  shown=$(( $(now_ms) - t0 ))
  geometry=$(xwininfo -root -tree | awk '/"Winter night"/ { print $(NF - 1) }')
  [ "$geometry" = "$size+0+0" ] || fail "$size: window geometry '$geometry'"
  quarters=$(import -window root -depth 8 png:- | convert - -crop 2x2@ +repage -format "%[fx:mean] " info:)
  for q in $quarters; do
    [ "$q" != 0 ] || fail "$size: a quarter of the screen is black: $quarters"
  done
  t0=$(now_ms)
  xdotool key Escape
  wait_exit "$PID" 2000 "$t0"
  [ "$RC" -eq 0 ] || fail "$size: exit code $RC after Escape"
  pass "$size: the landscape fills the screen after $shown ms (quarter means $quarters); Escape ends it with code 0 in $ELAPSED ms"
  stop_xvfb
done
