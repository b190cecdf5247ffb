#!/usr/bin/env bash
# What scripts/test ends with, on a copy of it beside stand-ins for the set-up, the fuzz script, ctest and
# xvfb-run: every part runs even after one failed, the summary is the last output, the exit status tells.
#
# Usage: TestSummaryTest.sh SCRIPTS/TEST WORK-FOLDER. The stand-ins answer from files the cases lay down.
set -uo pipefail
script="$1"
work="$2"
rm -rf "$work"
failures=0

fail() {
  echo "FAIL: $case_name: $*"
  failures=$((failures + 1))
}

# ctest's own endings (3.25), one passing and one failing.
passing_ctest='100% tests passed, 0 tests failed out of 6

Total Test time (real) =   1.00 sec

The following tests did not run:
	  3 - Ground.ShadowsOnTheOpenGlDevice (Skipped)
	  6 - ProcessMemory.HugePages (Skipped)'
failing_ctest='40% tests passed, 3 tests failed out of 5

Total Test time (real) =   1.00 sec

The following tests did not run:
	  3 - Ground.ShadowsOnTheOpenGlDevice (Skipped)
	  6 - Off.Six (Disabled)

The following tests FAILED:
	  2 - Campaign.MissionOneEnds (Failed)
	  4 - Menu.PointerClicks (Timeout)
	  5 - Level.LoadsMissionTwo (SEGFAULT)
Errors while running CTest
Output from these tests are in: /somewhere/Testing/Temporary/LastTest.log'
passing_fuzz='fuzz: 3 targets: 3 nothing found, 0 kept (passed when run alone), 0 failed'
kept_fuzz='--- terrain: kept, passes alone: libFuzzer: timeout (exit 70) in the run, not when replayed alone: build/fuzz/crashes/terrain/timeout-1
fuzz: 3 targets: 2 nothing found, 1 kept (passed when run alone), 0 failed'
failing_fuzz='--- level: FAILED: AddressSanitizer: heap-use-after-free (exit 1), again when replayed alone (exit 1): build/fuzz/crashes/level/crash-2
fuzz: 3 targets: 2 nothing found, 0 kept (passed when run alone), 1 failed'

# A fresh tree: scripts/test copied, the stand-ins beside it and on the path.
new_tree() {
  case_name="$1"
  tree="$work/$case_name"
  mkdir -p "$tree/scripts" "$tree/bin"
  cp "$script" "$tree/scripts/test"
  cat > "$tree/scripts/setup" <<'EOF'
#!/usr/bin/env bash
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${BRUMWICK_BUILD_DIR:-$root/build}"
echo "setup $(basename "$dir") ASAN_OPTIONS=${ASAN_OPTIONS:-} $*" >> "$root/calls"
mkdir -p "$dir"
if [ -e "$dir.build-fails" ]; then
  echo "FAILED: engine/Level.cpp.o"
  exit 1
fi
echo "[1/1] Linking"
EOF
  cat > "$tree/scripts/fuzz" <<'EOF'
#!/usr/bin/env bash
root="$(cd "$(dirname "$0")/.." && pwd)"
echo "fuzz $*" >> "$root/calls"
echo "fuzz: building the fuzz targets"
cat "$root/fuzz.out"
exit "$(cat "$root/fuzz.status")"
EOF
  cat > "$tree/bin/ctest" <<'EOF'
#!/usr/bin/env bash
root="$(dirname "$PWD")"
name="$(basename "$PWD")"
echo "ctest $name ASAN_OPTIONS=${ASAN_OPTIONS:-} LSAN_OPTIONS=${LSAN_OPTIONS:-} $*" >> "$root/calls"
echo "Test project $PWD"
cat "$root/$name.ctest"
exit "$(cat "$root/$name.status")"
EOF
  cat > "$tree/bin/xvfb-run" <<'EOF'
#!/usr/bin/env bash
while [ "$1" = -a ] || [ "$1" = -s ]; do
  [ "$1" = -s ] && shift
  shift
done
exec "$@"
EOF
  chmod +x "$tree/scripts/"* "$tree/bin/"*
  answer build 0 "$passing_ctest"
  answer build-asan 0 "$passing_ctest"
  answer fuzz 0 "$passing_fuzz"
}

# answer build|build-asan|fuzz STATUS OUTPUT: what that stand-in prints and exits with.
answer() {
  if [ "$1" = fuzz ]; then
    printf '%s\n' "$3" > "$tree/fuzz.out"
    echo "$2" > "$tree/fuzz.status"
  else
    printf '%s\n' "$3" > "$tree/$1.ctest"
    echo "$2" > "$tree/$1.status"
  fi
}

# Runs the copied script; its output goes to out.txt, its exit status to $status, its summary to $summary.
run_test() {
  status=0
  env -u BRUMWICK_SANITIZERS -u BRUMWICK_FUZZ -u BRUMWICK_BUILD_DIR -u ASAN_OPTIONS -u LSAN_OPTIONS PATH="$tree/bin:$PATH" "$@" \
    bash "$tree/scripts/test" -R Mission > "$tree/out.txt" 2>&1 || status=$?
  summary=$(sed -n '/^==== scripts\/test: summary/,$p' "$tree/out.txt")
}

# has TEXT: the summary holds a line that holds TEXT.
has() {
  grep -qF -- "$1" <<< "$summary" || fail "the summary has no line with '$1'"
}

called() {
  grep -qF -- "$1" "$tree/calls" 2> /dev/null || fail "no call '$1'"
}

not_called() {
  grep -qF -- "$1" "$tree/calls" 2> /dev/null && fail "a call '$1' that should not be"
}

# The summary is the end of the output and its last line the verdict.
ends_with_summary() {
  [ -n "$summary" ] || fail "no summary"
  [[ "$(tail -n 1 "$tree/out.txt")" == "scripts/test: $1"* ]] || fail "last line '$(tail -n 1 "$tree/out.txt")'"
}

new_tree all-pass
run_test
[ "$status" -eq 0 ] || fail "exit $status"
ends_with_summary "passed in "
has "the suite (build/)                 passed"
has "4 of 6 tests passed, 0 failed, 2 skipped"
has "the sanitizer suite (build-asan/)  passed"
has "fuzzing (build-fuzz/)              passed"
has "3 targets: 3 nothing found, 0 kept (passed when run alone), 0 failed"
called "ctest build ASAN_OPTIONS= LSAN_OPTIONS= --output-on-failure"
called "-R Mission"
# A build that left its tests out (their libraries missing) fails rather than passing with none run.
called "--no-tests=error -R Mission"
# The sanitizers' options go to the tests, not to the build.
called "setup build-asan ASAN_OPTIONS= -DBRUMWICK_ASAN=ON"
# Leak checks on, with the system libraries' leaks suppressed through the tree's own list (quoted, as its path
# may hold blanks).
called "ctest build-asan ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions='$tree/scripts/leak-suppressions.txt' "
called "fuzz --ci"

new_tree suite-fails
answer build 8 "$failing_ctest"
run_test
[ "$status" -ne 0 ] || fail "exit 0 with failed tests"
ends_with_summary "FAILED (suite) in "
has "the suite (build/)                 FAILED"
has "1 of 5 tests passed, 3 failed, 1 skipped, 1 disabled"
has "    failed: Campaign.MissionOneEnds (Failed)"
has "    failed: Menu.PointerClicks (Timeout)"
has "    failed: Level.LoadsMissionTwo (SEGFAULT)"
has "the sanitizer suite (build-asan/)  passed"
# The later parts ran all the same.
called "ctest build-asan"
called "fuzz --ci"

new_tree sanitizer-build-fails
touch "$tree/build-asan.build-fails"
run_test
[ "$status" -ne 0 ] || fail "exit 0 with a failed build"
ends_with_summary "FAILED (sanitizers) in "
has "the sanitizer suite (build-asan/)  FAILED"
has "the build failed (exit 1)"
not_called "ctest build-asan"
called "fuzz --ci"

new_tree fuzz-kept-and-failed
answer fuzz 0 "$kept_fuzz"
run_test
[ "$status" -eq 0 ] || fail "exit $status with a kept finding only"
has "    terrain: kept, passes alone: libFuzzer: timeout (exit 70)"
answer fuzz 1 "$failing_fuzz"
run_test
[ "$status" -ne 0 ] || fail "exit 0 with a failed fuzz target"
ends_with_summary "FAILED (fuzz) in "
has "fuzzing (build-fuzz/)              FAILED"
has "    level: FAILED: AddressSanitizer: heap-use-after-free"

new_tree everything-fails
answer build 8 "$failing_ctest"
answer build-asan 8 "$failing_ctest"
answer fuzz 1 "$failing_fuzz"
run_test
[ "$status" -ne 0 ] || fail "exit 0 with every part failed"
ends_with_summary "FAILED (suite sanitizers fuzz) in "

new_tree parts-skipped
run_test BRUMWICK_SANITIZERS=0 BRUMWICK_FUZZ=0
[ "$status" -eq 0 ] || fail "exit $status"
ends_with_summary "passed in "
has "the sanitizer suite (build-asan/)  skipped (BRUMWICK_SANITIZERS=0)"
has "fuzzing (build-fuzz/)              skipped (BRUMWICK_FUZZ=0)"
not_called "setup build-asan"
not_called "fuzz --ci"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; each case's output is in $work/<case>/out.txt"
  exit 1
fi
echo "every summary as expected"
