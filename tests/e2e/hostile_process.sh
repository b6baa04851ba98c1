# The real program in a hostile process: each group below is a table of cases, and in each case
# the program keeps its promise: it shows the show and ends with exit code 0 on Escape or a
# signal to end, or, where it cannot go on, prints one line and ends with exit code 1.
# - closed standard descriptors: the X connection must not take descriptor 2 (our lines would
#   go into the X protocol stream and the program would hang);
# - stderr into a pipe that nobody reads: the lines are lost, the show goes on;
# - SIGTERM and SIGINT: exit code 0, also before the first frame while the X server does not
#   answer, and in the show while the X server is stopped;
# - an Escape tap right after the window appears (while the renderer is made) ends the show at
#   its first frame;
# - nothing is written under the home folder, the GL driver's shader cache included;
# - an address-space limit too small for the show at 8K: one line "out of memory ..." and exit
#   code 1 (and where the show just fits, it plays and ends on Escape).
source "$(dirname "$0")/lib.sh" "$@"

need_show
start_xvfb 640x480x24

# A copy of the program without sound-0.ogg, so that it prints a line while it builds.
COPY=$(copy_show)
rm "$WORK/copy/sounds/sound-0.ogg"

# Escape once the show shows a picture; the program must end with exit code 0.
escape_in_show() {
  local what=$1
  wait_for_picture "$PID" 120
  send_keys "$PID" key Escape
  wait_exit "$PID" "$END_MS" "$SENT_MS"
  [ "$RC" -eq 0 ] || fail "$what: exit code $RC after Escape"
}

# --- Standard descriptors closed.
for closed in "2>&-" ">&- 2>&-" "<&- >&- 2>&-"; do
  start closed env SDL_AUDIODRIVER=none bash -c "exec \"\$0\" $closed" "$COPY"
  escape_in_show "$closed"
  pass "started with $closed: the show runs and ends on Escape with exit code 0"
done

# --- Stderr into a pipe with no reader: the first line already finds the reader gone.
mkfifo "$WORK/fifo"
exec 5<>"$WORK/fifo" 6>"$WORK/fifo"
exec 5<&-
env SDL_AUDIODRIVER=none "$COPY" >/dev/null 2>&6 &
PID=$!
CHILDREN+=("$PID")
exec 6>&-
escape_in_show "stderr into a pipe with no reader"
pass "stderr into a pipe with no reader: the show runs and ends on Escape with exit code 0"

# --- Signals to end. The program is started with both signals at their default action (a
# background job of a script starts with SIGINT ignored, and keeps ignoring it).
has_socket() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q 'socket:'; }
for sig in TERM INT; do
  for when in "X server silent" "in the show" "in the show, X server stopped"; do
    case $when in
      "X server silent")
        # Stopped before the program starts: the connection is accepted, never answered.
        kill -STOP "$XVFB_PID"
        start signal env --default-signal=INT,TERM SDL_AUDIODRIVER=none "$SHOW"
        deadline=$(( $(now_ms) + 10000 ))
        until has_socket "$PID"; do
          running "$PID" || fail "$when: the program ended before connecting"
          [ "$(now_ms)" -lt "$deadline" ] || fail "$when: no connection to the X server"
          sleep 0.02
        done ;;
      *)
        start signal env --default-signal=INT,TERM SDL_AUDIODRIVER=none "$SHOW"
        wait_for_picture "$PID" 120
        [ "$when" = "in the show" ] || kill -STOP "$XVFB_PID" ;;
    esac
    kill -"$sig" "$PID"
    wait_exit "$PID" "$END_MS"
    kill -CONT "$XVFB_PID"
    [ "$RC" -eq 0 ] || fail "SIG$sig $when: exit code $RC"
    pass "SIG$sig $when: exit code 0 in $ELAPSED ms"
  done
done

# --- An Escape tap as soon as the window shows, while the renderer is still being made: the show
# ends at its first frame, before anything but black is shown.
for repeat in 1 2 3; do
  start tap env SDL_AUDIODRIVER=none "$SHOW"
  send_keys "$PID" key Escape
  expect_only_black_until_exit "Escape tap $repeat (a picture means the tap was lost)" 120
done
pass "Escape tapped as soon as the window shows, three times: exit code 0, nothing but black"

# --- Nothing written under the home folder: the show runs with a home, cache and config folder
# of its own (the GL driver's shader cache would go to the cache folder) and a runtime folder
# of its own, which is not looked at.
mkdir -p "$WORK/home" "$WORK/runtime"
chmod 700 "$WORK/runtime"
start home env HOME="$WORK/home" XDG_CACHE_HOME="$WORK/home/.cache" \
  XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
  XDG_RUNTIME_DIR="$WORK/runtime" "$SHOW"
escape_in_show "a home of its own"
written=$(find "$WORK/home" -mindepth 1 | head -n 5)
[ -z "$written" ] || fail "written under the home folder: $written"
pass "a home of its own: nothing written there"

# --- An address-space limit at 8K, with SDL's software renderer and no GL at all, so that what
# runs out is the show's own memory (under such limits Mesa's GL and libvorbis crash on their
# own). Sanitizers reserve more address space than any of these limits.
if sanitized_build; then
  echo "SKIP: address-space limits in a sanitizer build"
  exit 0
fi
stop_xvfb
start_xvfb 7680x4320x24
# Near the show's need (about 600-730 MB of address space here, depending on how many threads
# have malloc arenas of their own) the show may also fit: then it must play and end on Escape.
for limit_mb in 450 550 650; do
  start limited bash -c "ulimit -v $(( limit_mb * 1024 )) && exec \"\$0\" \"\$@\"" env SDL_AUDIODRIVER=none \
    SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 "$SHOW"
  deadline=$(( $(now_ms) + 120000 ))
  until ! running "$PID" || { mean=$(screen_mean) && [ -n "$mean" ] && [ "$mean" != 0 ]; }; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "limit $limit_mb MB: neither ended nor showed a picture within 120 s"
    sleep 0.2
  done
  if running "$PID"; then
    send_keys "$PID" key Escape
    wait_exit "$PID" "$END_MS" "$SENT_MS"
    if [ "$RC" -eq 0 ]; then
      pass "limit $limit_mb MB: the show fits, plays and ends on Escape with exit code 0"
      continue
    fi
  else
    wait_exit "$PID" 1000
  fi
  [ "$RC" -eq 1 ] && [ "$(grep -cv 'no sound device' "$WORK/limited.err")" -eq 1 ] &&
    grep -q '^winter-night: out of memory' "$WORK/limited.err" ||
    fail "limit $limit_mb MB: exit code $RC, wanted one line saying out of memory"
  pass "limit $limit_mb MB: exit code 1, $(grep -v 'no sound device' "$WORK/limited.err")"
done
