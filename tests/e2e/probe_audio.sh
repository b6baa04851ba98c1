# Sound through the desktop backend: with SDL's disk audio driver a played sound reaches the
# captured output at its own pitch; with no sound device, or a sound file that cannot be read,
# the probe prints one line and still runs until Escape.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb 1280x720x24
"$E2E/make_tone" "$WORK/tone.ogg" || fail "cannot make the tone"

# Peak, start and end of the audible part (seconds) and its pitch (Hz) of the left channel of a
# capture of float stereo at 48 kHz.
analyse() {
  od -An -v -f -w8 "$1" | awk '
    { l = $1; i++; a = l < 0 ? -l : l; if (a > peak) peak = a
      if (a > 0.01) { if (!first) first = i; last = i }
      if (prev < 0 && l >= 0) up[i] = 1; prev = l }
    END { d = (last - first + 1) / 48000; for (k in up) if (k + 0 >= first && k + 0 <= last) z++
          printf "%.4f %.3f %.0f\n", peak, (first ? d : 0), (first ? z / d : 0) }'
}

# Waits for the probe's first picture and, given a capture, until its device has taken the
# seconds of sound given since then; then Escape, and the probe ends with exit code 0.
run_probe_until_escape() {
  local capture=${1:-} seconds=${2:-0} from
  wait_for_line "$WORK/probe.out" '^ready' 60 "$PID"
  if [ -n "$capture" ]; then
    from=$(stat -c %s "$capture" 2>/dev/null || echo 0)
    wait_for_bytes "$capture" $(( from + seconds * 48000 * 8 )) 60 "$PID"
  fi
  running "$PID" || fail "the probe ended by itself"
  send_keys "$PID" key Escape
  wait_exit "$PID" "$END_MS" "$SENT_MS"
  [ "$RC" -eq 0 ] || fail "exit code $RC"
}

start probe env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/with-tone.raw" \
  PROBE_SOUND="$WORK/tone.ogg" "$E2E/probe"
run_probe_until_escape "$WORK/with-tone.raw" 2  # the one-second tone began before the first picture
read -r peak seconds pitch < <(analyse "$WORK/with-tone.raw")
awk -v p="$peak" -v s="$seconds" -v f="$pitch" \
  'BEGIN { exit !(p > 0.1 && p <= 1 && s > 0.98 && s < 1.02 && f > 435 && f < 445) }' ||
  fail "captured peak $peak, $seconds s at $pitch Hz; wanted a one-second 440 Hz tone"
pass "the tone reached the capture: peak $peak, $seconds s, $pitch Hz"

start probe env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/silence.raw" "$E2E/probe"
run_probe_until_escape "$WORK/silence.raw" 1
read -r peak _ _ < <(analyse "$WORK/silence.raw")
[ -s "$WORK/silence.raw" ] && awk -v p="$peak" 'BEGIN { exit !(p == 0) }' ||
  fail "without a sound the capture should be silent (peak $peak)"
pass "nothing played, the capture is silent"

for driver in none no-such-driver; do
  start probe env SDL_AUDIODRIVER=$driver PROBE_SOUND="$WORK/tone.ogg" "$E2E/probe"
  run_probe_until_escape
  [ "$(lines "$WORK/probe.err")" -eq 1 ] && grep -q "no sound device" "$WORK/probe.err" ||
    fail "SDL_AUDIODRIVER=$driver: wanted one line on stderr"
  pass "SDL_AUDIODRIVER=$driver runs silently after: $(cat "$WORK/probe.err")"
done

start probe env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/missing.raw" \
  PROBE_SOUND="$WORK/no-such-sound.ogg" "$E2E/probe"
run_probe_until_escape
[ "$(grep -c "no-such-sound.ogg" "$WORK/probe.err")" -eq 1 ] ||
  fail "a missing sound file should give one line naming it"
pass "a missing sound file: $(grep "no-such-sound.ogg" "$WORK/probe.err")"
