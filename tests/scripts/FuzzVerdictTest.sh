#!/usr/bin/env bash
# How scripts/fuzz judges its findings, on stand-in fuzz programs that answer as libFuzzer does: every finding's
# input is replayed alone with the run's limits; a crash, a sanitizer report, a failed check or a memory-limit
# stop fails whatever the replay gives, and so does a report in a log whose run exited 0, whatever options the
# user gave the sanitizers; a timeout or a kill without an input is kept when it passes alone and fails only when
# it fails again. A run or replay that does not end is ended at its outer limit, with what it started, and fails
# while the other targets are judged as ever. SIGTERM, SIGINT and SIGHUP (the terminal closed) end the script and
# the runs under way.
#
# Usage: FuzzVerdictTest.sh SCRIPTS/FUZZ WORK-FOLDER. Each stand-in keeps a count of its calls in a file, so one
# that "fails only under load" fails on its first call and passes on every later one: no timing is involved. The
# stalls are the one place where time passes: a stalled stand-in sleeps for minutes, past the few seconds the
# script gives it, and the passing ones end in milliseconds, far within them.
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

# The stand-in programs: fake_program TARGET WHEN KIND lays down fuzz_TARGET, which runs the one stand-in below
# as that target. WHEN is "first" (only the first call fails) or "always"; KIND is one of timeout, rss
# (libFuzzer's rss limit), malloc (its malloc limit), allocator (the sanitizer's allocator out of memory), crash
# (a use-after-free), ubsan, leak, check (a failed check and its deadly signal), noinput (killed, nothing said
# or written), initcrash (a sanitizer report, no input), zeroexit (a UB report and exit 0, whatever the
# options), slow (no finding, a slow input written), clean, stall (a timeout reported, then no end), deaf (no
# end, and SIGTERM ignored), stallalone (a timeout in the run; the replay starts a child and does not end) or
# stallagain (killed without a report, and no end when run again).
# The sanitizer kinds answer to the options as a build whose checks recover would: the last value of an option
# counts, and the shared ones (exitcode, log_path, detect_leaks, allocator_may_return_null) are read from
# ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS in that order. Every call writes its arguments and the
# environment the script gives it to calls/TARGET.<n>, its process id to pids/TARGET.<n>.
cat > "$work/standin" <<'EOF'
#!/usr/bin/env bash
target="$1" when="$2" kind="$3"
shift 3
work="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$work/calls" "$work/pids" "$work/children"
n=$(( $(ls "$work/calls" | grep -c "^$target\.") + 1 ))
{
  printf '%s\n' "$@"
  for v in BRUMWICK_FUZZ_DATA ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do echo "$v=${!v:-}"; done
} > "$work/calls/$target.$n"
echo "$$" > "$work/pids/$target.$n"

# The value a sanitizer takes for an option: option NAME DEFAULT VARIABLE...
option() {
  local name="$1" value="$2" var part parts
  shift 2
  for var in "$@"; do
    IFS=: read -r -a parts <<< "${!var:-}"
    for part in "${parts[@]}"; do
      [[ "$part" == "$name="* ]] && value="${part#*=}"
    done
  done
  echo "$value"
}
shared=(ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS)
exitcode=$(option exitcode 1 "${shared[@]}")
log_path=$(option log_path stderr "${shared[@]}")

# A sanitizer's report, where log_path sends it.
report() {
  if [ "$log_path" = stderr ] || [ "$log_path" = stdout ]; then
    printf '%s\n' "$@"
  else
    printf '%s\n' "$@" >> "$log_path.$$"
  fi
}

prefix=./
replaying=0
for a in "$@"; do
  case "$a" in
  -artifact_prefix=*) prefix="${a#-artifact_prefix=}" ;;
  -*) ;;
  *) [ -f "$a" ] && replaying=1 ;;
  esac
done
unit="${prefix}$kind-0123abcd"
written() {
  [ "$replaying" -eq 1 ] && return
  printf 'input' > "$unit"
  echo "artifact_prefix='$prefix'; Test unit written to $unit"
}
# The end of a run or replay without a finding.
passes() {
  [ "$replaying" -eq 1 ] && echo "Executed the input in 3 ms"
  if [ "$kind" = slow ] && [ "$replaying" -eq 0 ]; then
    printf 'input' > "${prefix}slow-unit-0123abcd"
    echo "Slowest unit: 3 s:"
    echo "artifact_prefix='$prefix'; Test unit written to ${prefix}slow-unit-0123abcd"
  fi
  echo "#40 DONE cov: 10 ft: 12 corp: 3/9b"
  echo "stat::number_of_executed_units: 40"
  echo "stat::average_exec_per_sec: 40"
  exit 0
}
timeout_report() {
  echo "ALARM: working on the last Unit for 25 seconds"
  written
  echo "==77== ERROR: libFuzzer: timeout after 25 seconds"
  echo "    #0 0x4f1a2b in __sanitizer_print_stack_trace /llvm/compiler-rt/lib/asan/asan_stack.cpp:87:3"
}

echo "INFO: Seed: 4242"
if [ "$kind" = stallalone ] && [ "$n" -gt 1 ]; then
  sleep 300 &
  echo "$!" > "$work/children/$target"
  wait
  exit 0
fi
if [ "$kind" = stallagain ]; then
  [ "$n" -gt 1 ] && sleep 300
  exit 137
fi
if [ "$when" = first ] && [ "$n" -gt 1 ] || [ "$kind" = clean ] || [ "$kind" = slow ]; then
  passes
fi
case "$kind" in
timeout | stallalone)
  timeout_report
  echo "SUMMARY: libFuzzer: timeout"
  exit 70 ;;
stall)
  timeout_report
  sleep 300
  exit 70 ;;
deaf)
  trap '' TERM
  sleep 300 ;;
rss)
  echo "==77== ERROR: libFuzzer: out-of-memory (used: 2648Mb; limit: 2560Mb)"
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
  [ "$(option allocator_may_return_null 0 "${shared[@]}")" = 1 ] && passes
  report "==77==ERROR: AddressSanitizer: out of memory: allocator is trying to allocate 0x80000000 bytes" \
    "SUMMARY: AddressSanitizer: out-of-memory (/src/build-fuzz/fuzz/fuzz_sound+0x4f1a2b) (BuildId: 3f2a) in malloc"
  written
  exit "$exitcode" ;;
ubsan)
  report "/src/engine/Ground.cpp:88:21: runtime error: signed integer overflow: 2147483647 + 2 cannot be represented in type 'int'" \
    "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior /src/engine/Ground.cpp:88:21 in "
  [ "$(option halt_on_error 0 UBSAN_OPTIONS)" = 1 ] || passes
  written
  exit "$exitcode" ;;
zeroexit)
  echo "/src/engine/Ground.cpp:88:21: runtime error: signed integer overflow: 2147483647 + 2 cannot be represented in type 'int'"
  echo "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior /src/engine/Ground.cpp:88:21 in "
  passes ;;
leak)
  [ "$(option detect_leaks 1 "${shared[@]}")" = 1 ] || passes
  report "==77==ERROR: LeakSanitizer: detected memory leaks" \
    "SUMMARY: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s)."
  written
  exit 77 ;;
initcrash)
  report "==77==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000010" \
    "SUMMARY: AddressSanitizer: SEGV /src/engine/Renderer.cpp:12:3 in Renderer::Renderer"
  exit "$exitcode" ;;
crash)
  report "==77==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000074" \
    "SUMMARY: AddressSanitizer: heap-use-after-free /src/engine/Terrain.cpp:10:64 in Terrain::Load"
  [ "$(option halt_on_error 1 ASAN_OPTIONS)" = 1 ] || passes
  written
  exit "$exitcode" ;;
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

fake_program() {
  local target="$1" when="$2" kind="$3"
  mkdir -p "$programs/seeds/$target"
  printf 'seed' > "$programs/seeds/$target/one"
  echo "$target" >> "$programs/targets.txt"
  printf '#!/usr/bin/env bash\nexec bash %q %q %q %q "$@"\n' "$work/standin" "$target" "$when" "$kind" \
    > "$programs/fuzz_$target"
  chmod +x "$programs/fuzz_$target"
}

# Several stand-ins: fake_programs "TARGET WHEN KIND"...
fake_programs() {
  local t words
  for t in "$@"; do
    read -r -a words <<< "$t"
    fake_program "${words[@]}"
  done
}

# Runs the script with ARGUMENTS on the stand-ins in a fresh folder, with the settings in the array "settings"
# and none of the caller's; its output goes to run.log, its exit status to $status.
settings=()
unset_callers=(-u BRUMWICK_FUZZ_TIMEOUT -u BRUMWICK_FUZZ_GRACE -u ASAN_OPTIONS -u LSAN_OPTIONS -u UBSAN_OPTIONS)
run_fuzz() {
  status=0
  env "${unset_callers[@]}" BRUMWICK_FUZZ_PROGRAMS="$programs" BRUMWICK_FUZZ_OUT="$case_dir/out" BRUMWICK_FUZZ_JOBS=4 \
    "${settings[@]}" bash "$fuzz" "$@" > "$case_dir/run.log" 2>&1 || status=$?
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

# Whether a process has ended: it is gone, or a zombie nobody has reaped yet.
process_ended() {
  local state
  state=$(sed -E 's/^[0-9]+ \(.*\) (.).*/\1/' "/proc/$1/stat" 2> /dev/null) || return 0
  [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

# Waits until the command succeeds (a process or a group has ended), for 60 s at most (a guard: signalled
# processes end at once): wait_until COMMAND ARGUMENTS...
wait_until() {
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -ge 600 ] && return 1
    sleep 0.1
  done
}

# ---- one target at a time: what each kind of finding does to the exit status ------------------------------
# The user's options ("-" for none) are set for the whole run; WORK in them stands for the case's folder.
#  target      when    kind       the user's options                  exit  the target's result line holds
cases="
clean         always  clean      -                                   0     nothing found
slow          always  slow       -                                   0     nothing found; slowest input kept: SLOW
loadslow      first   timeout    -                                   0     kept, passes alone: libFuzzer: timeout (exit 70) in the run, not when replayed alone: INPUT
hang          always  timeout    -                                   1     FAILED: libFuzzer: timeout (exit 70), again when replayed alone (exit 70): INPUT
rsslimit      first   rss        -                                   1     FAILED: libFuzzer: out-of-memory (exit 71) in the run, a memory-limit stop; passes when replayed alone (exit 0): INPUT
malloclimit   first   malloc     -                                   1     FAILED: libFuzzer: out-of-memory (exit 71) in the run, a memory-limit stop; passes when replayed alone (exit 0): INPUT
allocator     first   allocator  -                                   1     FAILED: AddressSanitizer: out-of-memory (exit 1) in the run, a memory-limit stop; passes when replayed alone (exit 0): INPUT
toomuch       always  rss        -                                   1     FAILED: libFuzzer: out-of-memory (exit 71), again when replayed alone (exit 71): INPUT
crash         always  crash      -                                   1     FAILED: AddressSanitizer: heap-use-after-free (exit 1), again when replayed alone (exit 1): INPUT
flaky         first   crash      -                                   1     FAILED: AddressSanitizer: heap-use-after-free (exit 1) in the run, a sanitizer report; passes when replayed alone (exit 0): INPUT
ubsan         first   ubsan      -                                   1     FAILED: UndefinedBehaviorSanitizer: undefined-behavior (exit 1) in the run, a sanitizer report; passes when replayed alone (exit 0): INPUT
leak          first   leak       -                                   1     FAILED: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s). (exit 77) in the run, a sanitizer report; passes when replayed alone (exit 0): INPUT
roundtrip     always  check      -                                   1     FAILED: fuzz check failed: the block written back differs from the one read (exit 77), again when replayed alone (exit 77): INPUT
checkonce     first   check      -                                   1     FAILED: fuzz check failed: the block written back differs from the one read (exit 77) in the run, a failed check; passes when replayed alone (exit 0): INPUT
killed        first   noinput    -                                   0     kept, passes alone: no report (exit 137) without an input; run alone with seed 4242 it passed
nostart       always  noinput    -                                   1     FAILED: no report (exit 137) without an input, again when run alone (exit 137)
initcrash     first   initcrash  -                                   1     FAILED: AddressSanitizer: SEGV (exit 1) without an input, a sanitizer report; run alone with seed 4242 it passed
zeroexit      always  zeroexit   -                                   1     FAILED: UndefinedBehaviorSanitizer: undefined-behavior (exit 0) without an input, again when run alone (exit 0 with a report)
zeroonce      first   zeroexit   -                                   1     FAILED: UndefinedBehaviorSanitizer: undefined-behavior (exit 0) without an input, a sanitizer report; run alone with seed 4242 it passed
userubsan     always  ubsan      UBSAN_OPTIONS=print_stacktrace=1    1     FAILED: UndefinedBehaviorSanitizer: undefined-behavior (exit 1), again when replayed alone (exit 1): INPUT
userubsanhalt always  ubsan      UBSAN_OPTIONS=halt_on_error=0       1     FAILED: UndefinedBehaviorSanitizer: undefined-behavior (exit 1), again when replayed alone (exit 1): INPUT
userasanhalt  always  crash      ASAN_OPTIONS=halt_on_error=0        1     FAILED: AddressSanitizer: heap-use-after-free (exit 1), again when replayed alone (exit 1): INPUT
userexitcode  always  crash      UBSAN_OPTIONS=exitcode=0            1     FAILED: AddressSanitizer: heap-use-after-free (exit 1), again when replayed alone (exit 1): INPUT
userlogpath   always  crash      ASAN_OPTIONS=log_path=WORK/asan     1     FAILED: AddressSanitizer: heap-use-after-free (exit 1), again when replayed alone (exit 1): INPUT
usernoleaks   always  leak       LSAN_OPTIONS=detect_leaks=0         1     FAILED: AddressSanitizer: 24 byte(s) leaked in 1 allocation(s). (exit 77), again when replayed alone (exit 77): INPUT
usernull      always  allocator  ASAN_OPTIONS=allocator_may_return_null=1 1 FAILED: AddressSanitizer: out-of-memory (exit 1), again when replayed alone (exit 1): INPUT
"
while read -r target when kind options code expected; do
  [ -n "$target" ] || continue
  new_case "$target"
  fake_program "$target" "$when" "$kind"
  settings=()
  [ "$options" = - ] || settings=("${options//WORK/$case_dir}")
  run_fuzz --ci "$target"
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
  # The user's own options are kept, before the ones the script adds.
  if [ "$options" != - ]; then
    given=$(grep "^${options%%=*}=" "$work/calls/$target.1")
    [[ "$given" == *"${settings[0]#*=}:"* ]] || fail "$target: the user's options are not kept: '$given'"
  fi
  case "$kind" in
  clean | slow) with=none ;;
  noinput | initcrash | zeroexit) with=seed ;;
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
                    "$(grep '^ASAN_OPTIONS=' "$work/calls/$target.1")" \
                    "$(grep '^LSAN_OPTIONS=' "$work/calls/$target.1")" \
                    "$(grep '^UBSAN_OPTIONS=' "$work/calls/$target.1")"; do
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
settings=()

# ---- what the script refuses: times that are not whole seconds from 1 on, before anything runs -------------
#  its settings               the script's arguments
refused="
BRUMWICK_FUZZ_GRACE=0         --ci
BRUMWICK_FUZZ_GRACE=1+1       --ci
BRUMWICK_FUZZ_TIMEOUT=-5      --ci
-                             all 0
-                             all 08
-                             all x[\$(>WORK/ran)]
"
while read -r setting arguments; do
  [ -n "$setting" ] || continue
  new_case refused
  rm -f "$work"/calls/refused.*
  fake_program refused always clean
  settings=()
  [ "$setting" = - ] || settings=("$setting")
  read -r -a words <<< "${arguments//WORK/$case_dir}"
  run_fuzz "${words[@]}"
  [ "$status" -eq 2 ] || fail "refused: '$arguments' with '$setting': exit $status, expected 2"
  grep -q 'not a whole number of seconds' "$case_dir/run.log" ||
    fail "refused: '$arguments' with '$setting' does not say why: $(cat "$case_dir/run.log")"
  [ ! -e "$work/calls/refused.1" ] || fail "refused: '$arguments' with '$setting' still ran the program"
  [ ! -e "$case_dir/ran" ] || fail "refused: '$arguments' ran the command in it"
done <<< "$refused"
settings=()

# ---- all at once: one failure among passing and kept ones fails the whole, and every result is reported ------
new_case together
rm -f "$work"/calls/*
fake_programs "clean always clean" "loadslow first timeout" "flaky first crash" "crash always crash" \
  "rsslimit first rss"
run_fuzz --ci
[ "$status" -ne 0 ] || fail "together: a reproducing crash among the others passed"
[ "$(tail -n 1 "$case_dir/run.log")" = "fuzz: 5 targets: 1 nothing found, 1 kept (passed when run alone), 3 failed" ] ||
  fail "together: last line '$(tail -n 1 "$case_dir/run.log")'"
for t in clean loadslow flaky crash rsslimit; do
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
fake_programs "clean always clean" "slow always slow" "loadslow first timeout" "killed first noinput"
run_fuzz --ci
[ "$status" -eq 0 ] || fail "passing: exit $status with nothing that fails alone and no crash"
[ "$(tail -n 1 "$case_dir/run.log")" = "fuzz: 4 targets: 2 nothing found, 2 kept (passed when run alone), 0 failed" ] ||
  fail "passing: last line '$(tail -n 1 "$case_dir/run.log")'"

# ---- stalls: a run or replay that does not end is ended at its outer limit, with the processes it started ----
# Each run is given 1 s and each replay 1 s (the input timeout); the outer limit ends them 10 s after that.
new_case stalls
rm -f "$work"/calls/* "$work"/pids/* "$work"/children/*
fake_programs "clean always clean" "loadslow first timeout" "stalled always stall" "deaf always deaf" \
  "stallalone always stallalone" "stallagain always stallagain"
settings=(BRUMWICK_FUZZ_GRACE=10 BRUMWICK_FUZZ_TIMEOUT=1)
run_fuzz all 1
settings=()
[ "$status" -eq 1 ] || fail "stalls: exit $status, expected 1"
[ "$(tail -n 1 "$case_dir/run.log")" = "fuzz: 6 targets: 1 nothing found, 1 kept (passed when run alone), 4 failed" ] ||
  fail "stalls: last line '$(tail -n 1 "$case_dir/run.log")'"
crashes="${case_dir#"$checkout"/}/out/crashes"
#  target      the target's result line ends with
stalls="
clean          nothing found
loadslow       kept, passes alone: libFuzzer: timeout (exit 70) in the run, not when replayed alone: $crashes/loadslow/timeout-0123abcd
stalled        FAILED: ended after 11 s: stalled after libFuzzer: timeout: $crashes/stalled/stall-0123abcd
deaf           FAILED: ended after 11 s: stalled (SIGTERM did not end it; killed 10 s later)
stallalone     FAILED: libFuzzer: timeout (exit 70), replayed alone ended after 11 s: stalled: $crashes/stallalone/stallalone-0123abcd
stallagain     FAILED: no report (exit 137) without an input; run alone with seed 4242 it ended after 11 s: stalled
"
while read -r target expected; do
  [ -n "$target" ] || continue
  line=$(result_of "$target")
  [[ "$line" == *"$expected" ]] || fail "stalls: $target: result '$line', expected it to end with '$expected'"
done <<< "$stalls"
[ -f "$case_dir/out/crashes/stalled/stall-0123abcd" ] || fail "stalls: the stalled run's input is gone"
# A stalled program that ignored SIGTERM is killed; the details show what the limit sent.
details=$(sed -n '/^--- deaf: /,/^---/p' "$case_dir/run.log")
[[ "$details" == *"deaf.log:"*"TERM"*"KILL"* ]] || fail "stalls: the details of deaf do not show the signals: $details"
# Every stand-in and the child the stalled replay started have ended.
for pidfile in "$work"/pids/* "$work/children/stallalone"; do
  if [ ! -f "$pidfile" ]; then
    fail "stalls: $pidfile was not written"
  elif ! wait_until process_ended "$(cat "$pidfile")"; then
    fail "stalls: process $(cat "$pidfile") ($(basename "$pidfile")) is still running"
    kill -KILL "$(cat "$pidfile")" 2> /dev/null
  fi
done

# ---- stopped: a signal to the script ends the runs under way and the script, with the signal's status -------
# The script runs in a process group of its own, as a job of an interactive shell does, and each run in one of
# its own. SIGTERM goes to the script alone (kill); SIGINT to its group, as Ctrl-C at the terminal sends it;
# SIGHUP to its group, as the shell hangs up its jobs when the terminal closes, and to the script alone.

# The process group of a process: state, parent and group follow its name in /proc/PID/stat.
process_group() {
  local stat fields
  { read -r stat < "/proc/$1/stat"; } 2> /dev/null || return 1
  read -r -a fields <<< "${stat##*) }"
  echo "${fields[2]}"
}

# Whether every process of a group has ended (gone, or a zombie nobody has reaped yet).
group_ended() {
  local file stat fields
  for file in /proc/[0-9]*/stat; do
    { read -r stat < "$file"; } 2> /dev/null || continue
    read -r -a fields <<< "${stat##*) }"
    [ "${fields[2]}" = "$1" ] && [ "${fields[0]}" != Z ] && [ "${fields[0]}" != X ] && return 1
  done
  return 0
}

# The signal, where it is sent and the script's exit status.
#  signal  sent to  exit
stops="
TERM     script   143
INT      group    130
HUP      group    129
HUP      script   129
"
while read -r signal to code; do
  [ -n "$signal" ] || continue
  stop="stopped by SIG$signal to the $to"
  new_case "stopped-$signal-$to"
  rm -f "$work"/calls/stopped.* "$work"/pids/stopped.*
  fake_program stopped always stall
  set -m
  env "${unset_callers[@]}" BRUMWICK_FUZZ_PROGRAMS="$programs" BRUMWICK_FUZZ_OUT="$case_dir/out" \
    bash "$fuzz" all 300 > "$case_dir/run.log" 2>&1 &
  script_pid=$!
  set +m
  # Once the stand-in runs (60 s at most, a guard), the script is stopped.
  tries=0
  until [ -s "$work/pids/stopped.1" ] || [ "$tries" -ge 600 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  run_group=""
  [ -s "$work/pids/stopped.1" ] && run_group=$(process_group "$(cat "$work/pids/stopped.1")")
  if [ "$to" = group ]; then
    kill "-$signal" -- "-$script_pid"
  else
    kill "-$signal" "$script_pid"
  fi
  if ! wait_until process_ended "$script_pid"; then
    fail "$stop: the script goes on"
    kill -KILL "$script_pid" 2> /dev/null
  fi
  status=0
  wait "$script_pid" || status=$?
  [ "$status" -eq "$code" ] || fail "$stop: the script ended with $status, expected $code"
  if [ -z "$run_group" ]; then
    fail "$stop: the stand-in never ran"
  elif [ "$run_group" = "$script_pid" ]; then
    fail "$stop: the run is in the script's own process group"
  elif ! wait_until group_ended "$run_group"; then
    fail "$stop: the run goes on after the script was stopped"
    kill -KILL -- "-$run_group" 2> /dev/null
  fi
done <<< "$stops"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the script's output is in $work/<case>/run.log"
  exit 1
fi
echo "all verdicts as expected"
