#!/usr/bin/env bash
# How scripts/fuzz --ci judges its findings, on stand-in fuzz programs that answer as libFuzzer does: every
# finding's input is replayed alone with the run's limits; a crash, a sanitizer report or a failed check fails
# whatever the replay gives, while a timeout, a memory-limit stop or a kill without an input is kept when it
# passes alone and fails only when it fails again.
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
# "always", KIND one of timeout, rss (libFuzzer's rss limit), malloc (its malloc limit), allocator (the
# sanitizer's allocator out of memory), crash (a use-after-free), ubsan, leak, check (a failed check and its
# deadly signal), noinput (killed, nothing said or written), initcrash (a sanitizer report, no input), slow (no
# finding, a slow input written) or clean. Every call writes its arguments and the environment the script gives
# it to calls/TARGET.<n>.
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
if [ "$when" = first ] && [ "\$n" -gt 1 ] || [ "$kind" = clean ] || [ "$kind" = slow ]; then
  [ "\$replaying" -eq 1 ] && echo "Executed the input in 3 ms"
  if [ "$kind" = slow ] && [ "\$replaying" -eq 0 ]; then
    printf 'input' > "\${prefix}slow-unit-0123abcd"
    echo "Slowest unit: 3 s:"
    echo "artifact_prefix='\$prefix'; Test unit written to \${prefix}slow-unit-0123abcd"
  fi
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
  echo "ALARM: working on the last Unit for 25 seconds"
  written
  echo "==77== ERROR: libFuzzer: timeout after 25 seconds"
  echo "    #0 0x4f1a2b in __sanitizer_print_stack_trace /llvm/compiler-rt/lib/asan/asan_stack.cpp:87:3"
  echo "SUMMARY: libFuzzer: timeout"
  exit 70 ;;
rss)
  echo "==77== ERROR: libFuzzer: out-of-memory (used: 2636Mb; exceeds: 2560Mb)"
  written
  echo "SUMMARY: libFuzzer: out-of-memory"
  exit 71 ;;
malloc)
  echo "==77== ERROR: libFuzzer: out-of-memory (malloc(3145728000))"
  echo "    #0 0x4f1a2b in __sanitizer_print_stack_trace /llvm/compiler-rt/lib/asan/asan_stack.cpp:87:3"
  written
  echo "SUMMARY: libFuzzer: out-of-memory"
  exit 71 ;;
allocator)
  echo "==77==ERROR: AddressSanitizer: out of memory: allocator is trying to allocate 0x80000000 bytes"
  echo "SUMMARY: AddressSanitizer: out-of-memory (/src/build-fuzz/fuzz/fuzz_sound+0x4f1a2b) (BuildId: 3f2a) in malloc"
  written
  exit 1 ;;
ubsan)
  echo "/src/engine/Ground.cpp:88:21: runtime error: signed integer overflow: 2147483647 + 2 cannot be represented in type 'int'"
  echo "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior /src/engine/Ground.cpp:88:21 in "
  written
  exit 1 ;;
leak)
  echo "==77==ERROR: LeakSanitizer: detected memory leaks"
  echo "SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s)."
  written
  exit 77 ;;
initcrash)
  echo "==77==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000010"
  echo "SUMMARY: AddressSanitizer: SEGV /src/engine/Renderer.cpp:12:3 in Renderer::Renderer"
  exit 1 ;;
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
#  target    when    kind       exit  the target's result line holds
cases="
clean       always  clean      0     nothing found
slow        always  slow       0     nothing found; slowest input kept: SLOW
loadslow    first   timeout    0     kept, passes alone: libFuzzer: timeout (exit 70) in the run, not when replayed alone: INPUT
hang        always  timeout    1     FAILED: libFuzzer: timeout (exit 70), again when replayed alone (exit 70): INPUT
rsslimit    first   rss        0     kept, passes alone: libFuzzer: out-of-memory (exit 71) in the run, not when replayed alone: INPUT
malloclimit first   malloc     0     kept, passes alone: libFuzzer: out-of-memory (exit 71) in the run, not when replayed alone: INPUT
allocator   first   allocator  0     kept, passes alone: AddressSanitizer: out-of-memory (exit 1) in the run, not when replayed alone: INPUT
toomuch     always  rss        1     FAILED: libFuzzer: out-of-memory (exit 71), again when replayed alone (exit 71): INPUT
crash       always  crash      1     FAILED: AddressSanitizer: heap-use-after-free (exit 1), again when replayed alone (exit 1): INPUT
flaky       first   crash      1     FAILED: AddressSanitizer: heap-use-after-free (exit 1) in the run, a sanitizer report; passes when replayed alone (exit 0): INPUT
ubsan       first   ubsan      1     FAILED: UndefinedBehaviorSanitizer: undefined-behavior (exit 1) in the run, a sanitizer report; passes when replayed alone (exit 0): INPUT
leak        first   leak       1     FAILED: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s). (exit 77) in the run, a sanitizer report; passes when replayed alone (exit 0): INPUT
roundtrip   always  check      1     FAILED: fuzz check failed: the block written back differs from the one read (exit 77), again when replayed alone (exit 77): INPUT
checkonce   first   check      1     FAILED: fuzz check failed: the block written back differs from the one read (exit 77) in the run, a failed check; passes when replayed alone (exit 0): INPUT
killed      first   noinput    0     kept, passes alone: no report (exit 137) without an input; run alone with seed 4242 it passed
nostart     always  noinput    1     FAILED: no report (exit 137) without an input, again when run alone (exit 137)
initcrash   first   initcrash  1     FAILED: AddressSanitizer: SEGV (exit 1) without an input, a sanitizer report; run alone with seed 4242 it passed
"
while read -r target when kind code expected; do
  [ -n "$target" ] || continue
  new_case "$target"
  fake_program "$target" "$when" "$kind"
  run_fuzz "$target"
  [ "$status" -eq "$code" ] || fail "$target: exit $status, expected $code"
  # INPUT and SLOW stand for the kept inputs, named relative to the checkout.
  input="$case_dir/out/crashes/$target/$kind-0123abcd"
  expected="${expected//INPUT/${input#"$checkout"/}}"
  expected="${expected//SLOW/${case_dir#"$checkout"/}/out/crashes/$target/slow-unit-0123abcd}"
  line=$(result_of "$target")
  [[ "$line" == *"$expected" ]] || fail "$target: result '$line', expected it to end with '$expected'"
  last=$(tail -n 1 "$case_dir/run.log")
  if [ "$code" -eq 0 ]; then
    [[ "$last" == "fuzz: 1 targets: "*", 0 failed" ]] || fail "$target: last line '$last'"
  else
    [[ "$last" == "fuzz: 1 targets: 0 nothing found, 0 kept (passed when run alone), 1 failed" ]] ||
      fail "$target: last line '$last'"
  fi
  case "$kind" in
  clean | slow) with=none ;;
  noinput | initcrash) with=seed ;;
  *) with=input ;;
  esac
  # A finding's input stays where the run wrote it, and the script names it.
  if [ "$with" = input ]; then
    [ -f "$input" ] || fail "$target: the finding's input $input is gone"
    [[ "$line" == *"${input#"$checkout"/}"* ]] || fail "$target: the result does not name $input"
  fi
  # The replay is the program on the one input, with the run's limits and environment.
  if [ "$with" = input ]; then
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
  if [ "$with" = seed ]; then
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
[ "$(tail -n 1 "$case_dir/run.log")" = "fuzz: 4 targets: 1 nothing found, 1 kept (passed when run alone), 2 failed" ] ||
  fail "together: last line '$(tail -n 1 "$case_dir/run.log")'"
for t in clean loadslow flaky crash; do
  [ -n "$(result_of "$t")" ] || fail "together: no result for $t"
  [ "$t" = clean ] || grep -q -- "^--- $t: " "$case_dir/run.log" || fail "together: no details for $t"
done
# The details of a crash that passed alone show the run's report and the replay beside it.
details=$(sed -n '/^--- flaky: /,/^---/p' "$case_dir/run.log")
[[ "$details" == *"flaky.log:"*"ERROR: AddressSanitizer: heap-use-after-free"* ]] ||
  fail "together: the details of flaky do not show the run's report: $details"
[[ "$details" == *"flaky.replay.log:"* ]] || fail "together: the details of flaky do not show the replay: $details"
new_case passing
rm -f "$work"/calls/*
for t in "clean always clean" "slow always slow" "loadslow first timeout" "rsslimit first rss" \
         "killed first noinput"; do
  fake_program $t
done
run_fuzz
[ "$status" -eq 0 ] || fail "passing: exit $status with nothing that fails alone and no crash"
[ "$(tail -n 1 "$case_dir/run.log")" = "fuzz: 5 targets: 2 nothing found, 3 kept (passed when run alone), 0 failed" ] ||
  fail "passing: last line '$(tail -n 1 "$case_dir/run.log")'"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the script's output is in $work/<case>/run.log"
  exit 1
fi
echo "all verdicts as expected"
