# The real program on X.Org's dummy driver under openbox, started at 1280x720: the desktop is
# changed to 1024x768 while the show runs, and the picture keeps its shape: 1024x576 in the
# middle, its rows and columns shown edge to edge, with bars of exactly black rows 0-95 and
# 672-767 around it. No crash, and Escape ends it with exit code 0. Skipped where X.Org cannot
# start at all (Debian lets only root or the console's user start it).
source "$(dirname "$0")/lib.sh" "$@"

need_show

# Starts X.Org on its dummy driver with two modes, 1280x720 (the first, so the one it starts
# at) and 1024x768, on a display number it picks itself, with its configuration and log in
# $WORK and no input devices but the XTEST ones; exports DISPLAY.
start_xorg_dummy() {
  local fifo="$WORK/xorg.displayfd" deadline=$(( $(now_ms) + 60000 )) xorg
  command -v Xorg >/dev/null || skip "Xorg is not installed"
  mkdir -p "$WORK/xorg.conf.d"
  cat >"$WORK/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 32768
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1280x720" "1024x768"
  EndSubSection
EndSection
CONF
  Xorg -config "$WORK/xorg.conf" -configdir "$WORK/xorg.conf.d" -logfile "$WORK/xorg.log" \
    -noreset -nolisten tcp -keeptty -novtswitch -sharevts -displayfd 3 \
    3>"$fifo" >"$WORK/xorg.console" 2>&1 &
  xorg=$!
  CHILDREN+=("$xorg")
  while [ ! -s "$fifo" ]; do
    if ! running "$xorg"; then
      grep -q 'Failed to load module "dummy"' "$WORK/xorg.log" 2>/dev/null &&
        fail "X.Org has no dummy driver (xserver-xorg-video-dummy)"
      skip "X.Org cannot start here: $(grep -h -m1 -e '(EE)' -e 'allowed' \
        "$WORK/xorg.log" "$WORK/xorg.console" 2>/dev/null | grep -v 'warning, (EE) error' | head -n1)"
    fi
    [ "$(now_ms)" -lt "$deadline" ] || fail "X.Org gave no display number within 60s"
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$fifo")"
  unset WAYLAND_DISPLAY
}

# Whether the bytes of the raw RGB file from the offset given, for the count given, are all 0.
all_black() { [ "$(tail -c +$(( $2 + 1 )) "$1" | head -c "$3" | tr -d '\000' | wc -c)" -eq 0 ]; }

# Checks a raw RGB screenshot of 1024x768 for the letterboxed picture; on a miss sets WHY.
letterboxed() {
  local shot=$1 row=$(( 1024 * 3 )) column
  WHY=""
  [ "$(stat -c %s "$shot")" -eq $(( 768 * row )) ] || { WHY=" the screen is not 1024x768"; return 1; }
  all_black "$shot" 0 $(( 96 * row )) || WHY+=" rows 0-95 are not all black;"
  all_black "$shot" $(( 672 * row )) $(( 96 * row )) || WHY+=" rows 672-767 are not all black;"
  ! all_black "$shot" $(( 96 * row )) "$row" || WHY+=" row 96 is black;"
  ! all_black "$shot" $(( 671 * row )) "$row" || WHY+=" row 671 is black;"
  convert -size 1024x768 -depth 8 "rgb:$shot" \
    \( -clone 0 -crop 1x576+0+96 +repage -write "rgb:$WORK/column0.rgb" +delete \) \
    -crop 1x576+1023+96 +repage "rgb:$WORK/column1023.rgb"
  for column in 0 1023; do
    ! all_black "$WORK/column$column.rgb" 0 $(( 576 * 3 )) || WHY+=" column $column is black;"
  done
  [ -z "$WHY" ]
}

start_xorg_dummy
start_openbox
output=$(xrandr | awk '$2 == "connected" { print $1; exit }')
[ -n "$output" ] || fail "xrandr shows no connected output: $(xrandr 2>&1)"

start_show show
SHOW_PID=$PID
expect_landscape_fills 1280x720
pass "on the dummy driver's $output at 1280x720 the show fills the screen"

xrandr --output "$output" --mode 1024x768 || fail "xrandr cannot set 1024x768"
deadline=$(( $(now_ms) + 60000 ))
until [ "$(window_geometry "$WID")" = 1024x768+0+0 ]; do
  running "$SHOW_PID" || fail "the show ended after the change to 1024x768"
  [ "$(now_ms)" -lt "$deadline" ] || fail "the window is $(window_geometry "$WID") after the change"
  sleep 0.05
done
# Each new frame on the screen is looked at until one shows the picture letterboxed: the show
# may take a frame or two to see the change; 10 frames without it are a fault.
last=""
frames=0
deadline=$(( $(now_ms) + 60000 ))
while :; do
  running "$SHOW_PID" || fail "the show ended after the change to 1024x768"
  screenshot "rgb:$WORK/screen.rgb"
  sum=$(md5sum <"$WORK/screen.rgb")
  if [ "$sum" != "$last" ]; then
    frames=$(( frames + 1 ))
    last=$sum
    letterboxed "$WORK/screen.rgb" && break
    [ "$frames" -lt 10 ] || fail "after the change to 1024x768, $frames new frames, the last:$WHY"
  fi
  [ "$(now_ms)" -lt "$deadline" ] || fail "the screen stood still after the change to 1024x768"
done
pass "at 1024x768 the picture is 1024x576 between exact black bars of 96 rows (new frame $frames after the change)"

send_keys "$SHOW_PID" key Escape
wait_exit "$SHOW_PID" "$END_MS" "$SENT_MS"
[ "$RC" -eq 0 ] || fail "exit code $RC after Escape"
pass "Escape ends it with exit code 0 in $ELAPSED ms"
