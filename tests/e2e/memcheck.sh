# The show on the headless platform through all five phases (64x48, 100 ms a frame, into the
# finale) under valgrind's memcheck: no invalid access, no use of uninitialised memory, no
# leak. Skipped where valgrind is missing and in the sanitizer build, which valgrind cannot run.
source "$(dirname "$0")/lib.sh" "$@"

SNAPSHOT="$BUILD/snapshot"
[ -x "$SNAPSHOT" ] || skip "$SNAPSHOT is not built"
command -v valgrind >/dev/null || skip "valgrind is not installed"
sanitized_build && skip "valgrind does not run sanitizer builds"

# The finale begins some 105 s in at this step; the last picture is taken 10 s into it.
rc=0
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
  "$SNAPSHOT" --size 64x48 --step 100 --at 1000,30000,50000,80000,115000 --out "$WORK/shot" \
  >"$WORK/memcheck.out" 2>"$WORK/memcheck.err" || rc=$?
[ "$rc" -eq 0 ] || fail "memcheck exit code $rc"
[ "$(grep -c 'shot-' "$WORK/memcheck.out")" -eq 5 ] || fail "not every picture was taken"
grep -q "ERROR SUMMARY: 0 errors" "$WORK/memcheck.err" || fail "memcheck reported errors"
pass "through all phases under memcheck: $(grep 'ERROR SUMMARY' "$WORK/memcheck.err" | sed 's/^==[0-9]*== //')"
