#!/usr/bin/env bash
# How scripts/fuzz --ci judges its findings, on stand-in fuzz programs that answer as libFuzzer does: a finding
# fails only when its input fails again when replayed alone with the run's limits; one that does not is kept.
#
# Usage: FuzzVerdictTest.sh SCRIPTS/FUZZ WORK-FOLDER. Each stand-in keeps a count of its calls in a file, so one
# that "fails only under load" fails on its first call and passes on every later one: no timing is involved.
set -uo pipefail
fuzz="$1"
work="$2"
# The script names files below its checkout relative to it.
checkout="$(cd "$(dirname "$fuzz")/.." && pwd)"
rm -rf "$work"
mkdir -p "$work"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A stand-in program: fake_program TARGET WHEN KIND, where WHEN is "first" (only the first call fails) or
# "always", KIND one of timeout, crash, check, noinput or clean. Every call writes its arguments and the
# environment the script gives it to calls/TARGET.<n>.
fake_program() {
  local target="$1" when="$2" kind="$3"
  mkdir -p "$programs/seeds/$target"
  printf 'seed' > "$programs/seeds/$target/one"
  echo "$target" >> "$programs/targets.txt"
  cat > "$programs/fuzz_$target" <<EOF
#!/usr/bin/env bash
calls="$work/calls"
mkdir -p "\$calls"
n=\$(( \$(ls "\$calls" | grep -c "^$target\\.") + 1 ))
{ printf '%s\n' "\$@"; echo "BRUMWICK_FUZZ_DATA=\$BRUMWICK_FUZZ_DATA"; echo "ASAN_OPTIONS=\$ASAN_OPTIONS"; } \\
  > "\$calls/$target.\$n"
prefix=./
replaying=0
for a in "\$@"; do
  case "\$a" in
  -artifact_prefix=*) prefix="\${a#-artifact_prefix=}" ;;
  -*) ;;
  *) [ -f "\$a" ] && replaying=1 ;;
  esac
done
echo "INFO: Seed: 4242"
if [ "$when" = first ] && [ "\$n" -gt 1 ] || [ "$kind" = clean ]; then
  [ "\$replaying" -eq 1 ] && echo "Executed the input in 3 ms"
  echo "#40 DONE cov: 10 ft: 12 corp: 3/9b"
  echo "stat::number_of_executed_units: 40"
  echo "stat::average_exec_per_sec: 40"
  exit 0
fi
unit="\${prefix}$kind-0123abcd"
written() {
  [ "\$replaying" -eq 1 ] && return
  printf 'input' > "\$unit"
  echo "artifact_prefix='\$prefix'; Test unit written to \$unit"
}
case "$kind" in
timeout)
  written
  echo "==77== ERROR: libFuzzer: timeout after 25 seconds"
  echo "SUMMARY: libFuzzer: timeout"
  exit 70 ;;
crash)
  echo "==77==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000074"
  echo "SUMMARY: AddressSanitizer: heap-use-after-free /src/engine/Terrain.cpp:10:64 in Terrain::Load"
  written
  exit 1 ;;
check)
  echo "fuzz check failed: the block written back differs from the one read"
  echo "==77== ERROR: libFuzzer: deadly signal"
  echo "SUMMARY: libFuzzer: deadly signal"
  written
  exit 77 ;;
noinput)
  exit 137 ;;
esac
EOF
  chmod +x "$programs/fuzz_$target"
}

# Runs the script on the stand-ins in a fresh folder; its output goes to run.log, its exit status to $status.
run_fuzz() {
  status=0
  env -u BRUMWICK_FUZZ_TIMEOUT -u ASAN_OPTIONS BRUMWICK_FUZZ_PROGRAMS="$programs" BRUMWICK_FUZZ_OUT="$case_dir/out" \
    BRUMWICK_FUZZ_JOBS=4 bash "$fuzz" --ci "$@" > "$case_dir/run.log" 2>&1 || status=$?
}

# The line of the results table for a target.
result_of() {
  grep -E "^$1 " "$case_dir/run.log" | head -n 1
}

new_case() {
  case_dir="$work/$1"
  programs="$case_dir/programs"
  mkdir -p "$programs/data"
  : > "$programs/targets.txt"
}

# ---- one target at a time: what each kind of finding does to the exit status ------------------------------
#  target   when    kind     exit  the target's result line holds
cases="
clean      always  clean    0     nothing found
loadslow   first   timeout  0     kept, passes alone: libFuzzer: timeout (exit 70) in the run, not when replayed alone
hang       always  timeout  1     FAILED: libFuzzer: timeout (exit 70), again when replayed alone (exit 70)
crash      always  crash    1     FAILED: AddressSanitizer: heap-use-after-free (exit 1), again when replayed alone (exit 1)
flaky      first   crash    0     kept, passes alone: AddressSanitizer: heap-use-after-free (exit 1) in the run
roundtrip  always  check    1     FAILED: fuzz check failed: the block written back differs from the one read (exit 77), again
killed     first   noinput  0     kept, passes alone: no report (exit 137) without an input; run alone with seed 4242 it passed
nostart    always  noinput  1     FAILED: no report (exit 137) without an input, again when run alone (exit 137)
"
while read -r target when kind code expected; do
  [ -n "$target" ] || continue
  new_case "$target"
  fake_program "$target" "$when" "$kind"
  run_fuzz "$target"
  [ "$status" -eq "$code" ] || fail "$target: exit $status, expected $code"
  line=$(result_of "$target")
  [[ "$line" == *"$expected"* ]] || fail "$target: result '$line', expected it to hold '$expected'"
  last=$(tail -n 1 "$case_dir/run.log")
  if [ "$code" -eq 0 ]; then
    [[ "$last" == "fuzz: 1 targets: "*", 0 failed" ]] || fail "$target: last line '$last'"
  else
    [[ "$last" == "fuzz: 1 targets: 0 nothing found, 0 kept (passed when run alone), 1 failed" ]] ||
      fail "$target: last line '$last'"
  fi
  # A finding's input stays where the run wrote it, and the script names it.
  if [ "$kind" != clean ] && [ "$kind" != noinput ]; then
    input="$case_dir/out/crashes/$target/$kind-0123abcd"
    [ -f "$input" ] || fail "$target: the finding's input $input is gone"
    [[ "$line" == *"${input#"$checkout"/}"* ]] || fail "$target: the result does not name $input"
  fi
  # The replay is the program on the one input, with the run's limits and environment.
  if [ "$kind" != clean ] && [ "$kind" != noinput ]; then
    replay="$work/calls/$target.2"
    if [ ! -f "$replay" ]; then
      fail "$target: the input was not replayed"
    else
      for expect in -timeout=25 -rss_limit_mb=2560 "$input" "BRUMWICK_FUZZ_DATA=$programs/data" \
                    "$(grep '^ASAN_OPTIONS=' "$work/calls/$target.1")"; do
        grep -qxF -- "$expect" "$replay" || fail "$target: the replay was not given '$expect'"
      done
      grep -q -- '-max_total_time' "$replay" && fail "$target: the replay fuzzed instead of running the one input"
    fi
  fi
  # A run without an input is run again with the seed it had.
  if [ "$kind" = noinput ]; then
    grep -qxF -- -seed=4242 "$work/calls/$target.2" 2> /dev/null || fail "$target: not run again with -seed=4242"
  fi
done <<< "$cases"

# ---- all at once: one failure among passing and kept ones fails the whole, and every result is reported ------
new_case together
rm -f "$work"/calls/*
for t in "clean always clean" "loadslow first timeout" "flaky first crash" "crash always crash"; do
  fake_program $t
done
run_fuzz
[ "$status" -ne 0 ] || fail "together: a reproducing crash among the others passed"
[ "$(tail -n 1 "$case_dir/run.log")" = "fuzz: 4 targets: 1 nothing found, 2 kept (passed when run alone), 1 failed" ] ||
  fail "together: last line '$(tail -n 1 "$case_dir/run.log")'"
for t in clean loadslow flaky crash; do
  [ -n "$(result_of "$t")" ] || fail "together: no result for $t"
  [ "$t" = clean ] || grep -q -- "^--- $t: " "$case_dir/run.log" || fail "together: no details for $t"
done
new_case passing
rm -f "$work"/calls/*
for t in "clean always clean" "loadslow first timeout" "flaky first crash"; do
  fake_program $t
done
run_fuzz
[ "$status" -eq 0 ] || fail "passing: exit $status with nothing that fails alone"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the script's output is in $work/<case>/run.log"
  exit 1
fi
echo "all verdicts as expected"
