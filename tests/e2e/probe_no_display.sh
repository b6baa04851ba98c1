# Without a display the program says so in one line on stderr and exits with code 1, rather
# than running on SDL's invisible fallback driver.
source "$(dirname "$0")/lib.sh" "$@"

check_no_display() {
  local what=$1; shift
  local rc=0
  env "$@" timeout 20 "$E2E/probe" >"$WORK/probe.out" 2>"$WORK/probe.err" || rc=$?
  [ "$rc" -eq 1 ] || fail "$what: exit code $rc"
  [ "$(lines "$WORK/probe.err")" -eq 1 ] || fail "$what: not one line on stderr"
  grep -q "no display" "$WORK/probe.err" || fail "$what: the line does not say so"
  [ ! -s "$WORK/probe.out" ] || fail "$what: the probe ran"
  pass "$what: $(cat "$WORK/probe.err")"
}

check_no_display "DISPLAY unset" -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER
check_no_display "no X server at DISPLAY" -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:9999
check_no_display "SDL_VIDEODRIVER=x11, DISPLAY unset" -u DISPLAY SDL_VIDEODRIVER=x11
