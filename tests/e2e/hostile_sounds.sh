# The real program with its sounds in trouble. Each case runs on a copy of the program and its
# sounds in a folder of its own, shows the landscape, and ends with exit code 0 on Escape:
# - no sound device: one line on stderr, the show runs silently;
# - the sounds folder missing: one line on stderr for each of the ten files;
# - the first sound file a named pipe nobody writes, a symbolic link to /dev/zero, a good file
#   padded to 1 GB, or a directory: one line naming it, and the files decoded after it are not
#   held up (a damaged churchbells.ogg, decoded later, gives its own line);
# - each sound file in turn empty, cut short, or random bytes: exactly one line on stderr, naming
#   that file (the footsteps are loaded when the pull-back begins, 3 s into the show).
# The sanitizer build leaves out the thirty per-file cases: each one builds the landscape anew.
source "$(dirname "$0")/lib.sh" "$@"

need_show

start_xvfb 640x480x24

# Runs the program given until its first picture and until `want` lines about sounds it could
# not load are on stderr (the footsteps' line comes with the pull-back, 3 s in), then presses
# Escape. Sets ERR to its stderr.
run_until_escape() {
  local program=$1 want=$2; shift 2
  start show env "$@" "$program"
  wait_for_picture "$PID" 120
  local deadline=$(( $(now_ms) + 60000 ))
  while [ "$(grep -c 'cannot load sound' "$WORK/show.err")" -lt "$want" ]; do
    running "$PID" || fail "the program ended by itself"
    [ "$(now_ms)" -lt "$deadline" ] || fail "wanted $want lines, got: $(cat "$WORK/show.err")"
    sleep 0.1
  done
  running "$PID" || fail "the program ended by itself"
  send_keys "$PID" key Escape
  wait_exit "$PID" "$END_MS" "$SENT_MS"
  [ "$RC" -eq 0 ] || fail "exit code $RC after Escape"
  ERR=$(cat "$WORK/show.err")
}

# No sound device at all.
run_until_escape "$(copy_show)" 0 SDL_AUDIODRIVER=none
[ "$(lines "$WORK/show.err")" -eq 1 ] && grep -q "no sound device" "$WORK/show.err" ||
  fail "without a sound device: wanted one line, got: $ERR"
pass "no sound device: $ERR"

# The sounds folder missing: the nine loaded at start, then the footsteps.
program=$(copy_show)
rm -rf "$WORK/copy/sounds"
run_until_escape "$program" 10 SDL_AUDIODRIVER=none
[ "$(grep -c 'cannot load sound' "$WORK/show.err")" -eq 10 ] ||
  fail "sounds folder missing: wanted ten lines, got: $ERR"
pass "sounds folder missing: ten lines, each naming its file; the show runs silently"

# Files that are no sound file at all, in place of the first one the show loads.
for kind in pipe dev-zero padded directory; do
  program=$(copy_show)
  file="$WORK/copy/sounds/sound-0.ogg"
  case $kind in
    pipe) rm "$file" && mkfifo "$file" ;;
    dev-zero) rm "$file" && ln -s /dev/zero "$file" ;;
    padded) truncate -s 1G "$file" ;;
    directory) rm "$file" && mkdir "$file" ;;
  esac
  head -c 20000 /dev/urandom >"$WORK/copy/sounds/churchbells.ogg"
  run_until_escape "$program" 2 SDL_AUDIODRIVER=dummy
  [ "$(lines "$WORK/show.err")" -eq 2 ] && grep -q "sounds/sound-0.ogg\": " "$WORK/show.err" &&
    grep -q "sounds/churchbells.ogg\": " "$WORK/show.err" ||
    fail "sound-0.ogg a $kind: wanted a line for it and one for churchbells.ogg, got: $ERR"
  pass "sound-0.ogg a $kind: $(grep sound-0 "$WORK/show.err")"
done

sanitized_build && skip "the per-file cases in the sanitizer build"

# Writes one kind of damage over a sound file.
damage() {
  local kind=$1 file=$2
  case $kind in
    empty) : >"$file" ;;
    cut) head -c $(( $(stat -c %s "$file") / 2 )) "$file" >"$file.cut" && mv "$file.cut" "$file" ;;
    random) head -c 20000 /dev/urandom >"$file" ;;
  esac
}

names=(sound-0 sound-1 sound-2 sound-3 sound-4 sound-5 sound-6 snowmusic churchbells
       snow-footsteps)
for name in "${names[@]}"; do
  for kind in empty cut random; do
    program=$(copy_show)
    damage "$kind" "$WORK/copy/sounds/$name.ogg"
    # SDL's dummy device: the other sounds still play, into a device that keeps silent.
    run_until_escape "$program" 1 SDL_AUDIODRIVER=dummy
    [ "$(lines "$WORK/show.err")" -eq 1 ] && grep -q "sounds/$name.ogg" "$WORK/show.err" ||
      fail "$name.ogg $kind: wanted one line naming it, got: $ERR"
    pass "$name.ogg $kind: $ERR"
  done
done
