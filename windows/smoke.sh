#!/usr/bin/env bash
# The Windows program under Wine on Xvfb at 1920x1080: it needs no DLL beside the system's; its
# window covers the screen and shows the landscape; Wine's sound device (an ALSA file device of
# our own) receives the footsteps; Escape and a close request each end it with exit code 0; and
# on a desktop set to 144 DPI the window still covers the whole screen at its real size.
# Run as: windows/smoke.sh <Windows build folder>. Leaves smoke-96.png and smoke-144.png there.
source "$(dirname "$0")/../tests/e2e/lib.sh" "$@"
HERE=$(cd "$(dirname "$0")" && pwd)
EXE="$BUILD/winter-night.exe"
[ -f "$EXE" ] && [ -d "$BUILD/sounds" ] || fail "$EXE and its sounds are not built"

imports=$(x86_64-w64-mingw32-objdump -p "$EXE" | awk '/DLL Name:/ { print tolower($3) }')
for dll in $imports; do
  case "$dll" in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | \
    oleaut32.dll | imm32.dll | setupapi.dll | version.dll | winmm.dll | msvcrt.dll) ;;
    *) fail "the program needs $dll, which is not part of Windows" ;;
  esac
done
pass "it needs only the system's DLLs: $(echo $imports)"

# The close request: a window manager's WM_DELETE_WINDOW, from the Linux tests' helper.
g++ -O1 -o "$WORK/close_window" "$HERE/../tests/e2e/close_window.cpp" -lX11 ||
  fail "cannot build the close_window helper"

# Wine's sound goes to ALSA's default device, here a file: the captured sound, converted to
# 16-bit stereo at 48 kHz (ALSA's wav header would call Wine's float samples integers).
mkdir -p "$WORK/home"
cat > "$WORK/home/.asoundrc" <<EOF
pcm.!default {
  type plug
  slave { pcm "capture"; format S16_LE; channels 2; rate 48000 }
}
pcm.capture {
  type file
  slave.pcm "null"
  file "$WORK/capture.wav"
  format "wav"
}
EOF
export WINEPREFIX="$BUILD/wine"
wine_run=(env HOME="$WORK/home" "$HERE/wine-run")  # one process: the program's own

start_xvfb 1920x1080x24
# One Wine server (and its desktop process) for all the runs, ended with the test. With a
# server that had shut down between two runs, the process started once ended with an X error
# while the program ran on in another process.
"${wine_run[@]}" wineboot > /dev/null 2>&1 || fail "cannot start Wine"
wineserver -w
wineserver -p || fail "cannot start the Wine server"
trap 'wineserver -k 2> /dev/null || true; cleanup' EXIT

# The desktop's scale, as Windows' display settings set it (96 DPI is 100 %, 144 is 150 %).
set_dpi() {
  "${wine_run[@]}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    > /dev/null 2>&1 || fail "cannot set the desktop to $1 DPI"
}

# Starts the show and waits for its landscape; checks that its window covers the screen at
# the screen's real size and that no quarter of the screen is black; keeps a screenshot.
show_landscape() {
  local dpi=$1
  rm -f "$WORK/capture.wav"
  start show "${wine_run[@]}" "$EXE"
  wait_for_picture "$PID" 180
  local geometry owner quarters
  geometry=$(xwininfo -root -tree | awk '/"Winter night"/ { print $(NF - 1); exit }')
  [ "$geometry" = 1920x1080+0+0 ] || fail "at $dpi DPI the window is '$geometry'"
  owner=$(xprop -id "$(xwininfo -root -tree | awk '/"Winter night"/ { print $1; exit }')" _NET_WM_PID)
  [ "${owner##* }" = "$PID" ] || fail "the window belongs to '$owner', not to the program started ($PID)"
  import -window root -depth 8 "$BUILD/smoke-$dpi.png"
  quarters=$(convert "$BUILD/smoke-$dpi.png" -crop 2x2@ +repage -format "%[fx:mean] " info:)
  for q in $quarters; do
    [ "$q" != 0 ] || fail "at $dpi DPI a quarter of the screen is black: $quarters"
  done
  pass "at $dpi DPI the window covers the screen at 1920x1080, the landscape shows"
}

# Footsteps in the captured sound: sounds that begin after a silence, at the walk's pace of
# about 1.33 a second. Prints the number of steps and the median time between them.
footsteps() {
  python3 - "$WORK/capture.wav" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
if len(data) < 44 or data[:4] != b"RIFF":
    print(0, 0); sys.exit()
tag, channels, rate = struct.unpack_from("<HHI", data, 20)
bits = struct.unpack_from("<H", data, 34)[0]
if (tag, bits) != (1, 16):
    sys.exit(f"captured format {tag}/{bits} bits")
samples = data[44:len(data) // 2 * 2]
values = [abs(v) / 32768 for v in struct.unpack(f"<{len(samples) // 2}h", samples)]
window = rate // 50 * channels  # 20 ms
levels = [max(values[i:i + window]) for i in range(0, len(values) - window, window)]
steps, quiet = [], 0
for i, level in enumerate(levels):
    if level > 0.05 and quiet >= 5:
        steps.append(i * 0.02)
    quiet = quiet + 1 if level < 0.01 else 0
gaps = sorted(b - a for a, b in zip(steps, steps[1:]))
print(len(steps), f"{gaps[len(gaps) // 2]:.2f}" if gaps else 0)
EOF
}

# Run 1, at 96 DPI: the footsteps of the pull-back, then Escape.
set_dpi 96
show_landscape 96
deadline=$(( $(now_ms) + 120000 ))
until read -r count gap < <(footsteps) && [ "$count" -ge 8 ]; do
  running "$PID" || fail "the show ended before its footsteps were heard"
  [ "$(now_ms)" -lt "$deadline" ] || fail "no footsteps within 120 s (steps, median gap: $count $gap)"
  sleep 1
done
awk -v g="$gap" 'BEGIN { exit !(g > 0.6 && g < 0.9) }' || fail "footsteps $gap s apart"
pass "the captured sound has $count footsteps, $gap s apart"
xdotool mousemove 960 540
t0=$(now_ms)
xdotool key Escape
wait_exit "$PID" 10000 "$t0"
[ "$RC" -eq 0 ] || fail "exit code $RC after Escape"
pass "Escape ends it with exit code 0"

# Run 2, at 144 DPI: a close request.
set_dpi 144
show_landscape 144
t0=$(now_ms)
"$WORK/close_window" "$PID" > /dev/null || fail "no window of the show to close"
wait_exit "$PID" 10000 "$t0"
[ "$RC" -eq 0 ] || fail "exit code $RC after the close request"
pass "a close request ends it with exit code 0"
set_dpi 96
