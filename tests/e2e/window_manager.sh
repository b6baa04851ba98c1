# The real program under a window manager (openbox) on Xvfb at 1280x720, as on a user's desktop:
# - another window opening takes the focus: the show stays on the screen (viewable, not
#   minimised); activated again it has the focus, and Escape ends it with exit code 0;
# - minimised and restored: its CPU and the X server's while minimised and while shown (sound
#   playing) are printed, and it draws again once restored;
# - a second copy started beside it: each stays on the screen while the other has the focus and
#   ends on its own Escape once activated; once the first started ends first, once the last.
source "$(dirname "$0")/lib.sh" "$@"

need_show
command -v xmessage >/dev/null || fail "xmessage is not installed"
start_xvfb 1280x720x24
start_openbox

# Waits until the window given has the focus, as the window manager gives it to a new window.
wait_for_focus() {
  local wid=$1 what=$2 deadline=$(( $(now_ms) + 30000 ))
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "$what did not take the focus"
    sleep 0.05
  done
}

# Activates the copy's window, presses Escape and waits for exit code 0.
escape_copy() {
  local pid=$1 wid=$2 what=$3
  activate_window "$wid"
  SENT_MS=$(now_ms)
  xdotool key Escape
  wait_exit "$pid" "$END_MS" "$SENT_MS"
  [ "$RC" -eq 0 ] || fail "$what: exit code $RC after Escape"
}

# --- Another window takes the focus.
start_show first
FIRST=$PID FIRST_WID=$WID
expect_landscape_fills 1280x720
wait_for_focus "$FIRST_WID" "the show's window"
pass "under openbox the show fills the screen and has the focus"

start xmessage xmessage -name "another window" -center "another window"
XMESSAGE=$PID
deadline=$(( $(now_ms) + 30000 ))
until other=$(xdotool search --name "^another window\$" 2>/dev/null | head -n1) && [ -n "$other" ]; do
  running "$XMESSAGE" || fail "xmessage ended"
  [ "$(now_ms)" -lt "$deadline" ] || fail "no xmessage window within 30s"
  sleep 0.05
done
wait_for_focus "$other" "the xmessage window"
expect_stays_shown "$FIRST_WID" "$FIRST" "another window took the focus"
pass "another window has the focus: the show stays viewable, not hidden"
activate_window "$FIRST_WID"
[ "$(window_state "$FIRST_WID")" = IsViewable ] || fail "activated: $(window_state "$FIRST_WID")"
pass "activated again, the show has the focus"
kill "$XMESSAGE" 2>/dev/null || true  # it has done its part

# --- Minimised: the CPU it takes then against shown, in the same run.
read -r shown_cpu shown_x < <(cpu_percent 3 "$FIRST" "$XVFB_PID")
xdotool windowminimize "$FIRST_WID"
deadline=$(( $(now_ms) + 30000 ))
until [ "$(window_state "$FIRST_WID")" = "IsUnMapped hidden" ]; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "not minimised: $(window_state "$FIRST_WID")"
  sleep 0.05
done
read -r minimised_cpu minimised_x < <(cpu_percent 3 "$FIRST" "$XVFB_PID")
running "$FIRST" || fail "the show ended while minimised"
SUM=$(screen_sum)
activate_window "$FIRST_WID"
[ "$(window_state "$FIRST_WID")" = IsViewable ] || fail "restored: $(window_state "$FIRST_WID")"
wait_for_new_frame "$SUM" 60 "restored"
wait_for_new_frame "$SUM" 60 "restored"
pass "CPU in % of a core, the show and the X server: ${shown_cpu} and ${shown_x} shown, ${minimised_cpu} and ${minimised_x} minimised; restored, it draws again"

# --- Copies side by side. A new copy takes the focus, the one it starts beside stays shown.
# Sets NEW and NEW_WID to the new copy's.
start_beside() {
  local old=$1 old_wid=$2 name=$3
  start_show "$name"
  NEW=$PID NEW_WID=$WID
  wait_for_focus "$NEW_WID" "the $name copy"
  expect_stays_shown "$old_wid" "$old" "the $name copy took the focus"
}

# The first started ends first.
start_beside "$FIRST" "$FIRST_WID" second
SECOND=$NEW SECOND_WID=$NEW_WID
escape_copy "$FIRST" "$FIRST_WID" "the first copy"
first_ms=$ELAPSED
[ "$(window_state "$SECOND_WID")" = IsViewable ] || fail "the second copy: $(window_state "$SECOND_WID")"
pass "beside a second copy the first stays shown; activated, Escape ends it with 0 in $first_ms ms"

# The last started ends first.
start_beside "$SECOND" "$SECOND_WID" third
escape_copy "$NEW" "$NEW_WID" "the third copy"
third_ms=$ELAPSED
escape_copy "$SECOND" "$SECOND_WID" "the second copy"
pass "beside a third copy the second stays shown; the third, then the second end on Escape with 0 ($third_ms ms, then $ELAPSED ms)"
