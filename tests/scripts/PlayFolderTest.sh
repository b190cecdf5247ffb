#!/usr/bin/env bash
# Where scripts/play starts the game, on a copy of it beside stand-ins for the set-up (which "builds" by linking
# the real data builder) and for the game (which notes where it was started and what it found there, then
# writes its log, settings and a save as the game does): the player's game folder below XDG_DATA_HOME or HOME,
# made with the data set; the game's files there outlive a second update and a clean build; the settings and
# saves of a game played in build/data before are copied over once. HOME and XDG_DATA_HOME always point into the
# work folder.
#
# Usage: PlayFolderTest.sh SCRIPTS/PLAY SCRIPTS/CHECK-DISPLAY MAKEDATA WORK-FOLDER
set -uo pipefail
play="$1"
check="$2"
makedata="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
work="$4"
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
failures=0

fail() {
  echo "FAIL: $case_name: $*"
  failures=$((failures + 1))
}

# new_case NAME real|stand-in: a fresh tree with scripts/play and the stand-ins, a home and a working folder.
# With "stand-in" the data builder is a stand-in too, which only makes what the game checks for.
new_case() {
  case_name="$1"
  base="$work/$1"
  tree="$base/tree"
  home="$base/home"
  mkdir -p "$tree/scripts" "$tree/programs" "$home" "$base/cwd"
  cp "$play" "$tree/scripts/play"
  cp "$check" "$tree/scripts/check-display.real"
  if [ "$2" = real ]; then
    ln -s "$makedata" "$tree/programs/makedata"
  else
    cat > "$tree/programs/makedata" <<'EOF'
#!/usr/bin/env bash
mkdir -p "$2/TEXTURES"
: > "$2/mission01.lvl"
echo "makedata: stand-in"
EOF
  fi
  # The set-up builds what is missing (after a clean build, everything).
  cat > "$tree/scripts/setup" <<'EOF'
#!/usr/bin/env bash
root="$(cd "$(dirname "$0")/.." && pwd)"
echo "setup $BRUMWICK_SETUP_TARGETS" >> "$root/calls"
mkdir -p "$root/build"
[ -e "$root/build/brumwick" ] || cp "$root/programs/brumwick" "$root/build/brumwick"
[ -e "$root/build/makedata" ] || cp -P "$root/programs/makedata" "$root/build/makedata"
EOF
  cat > "$tree/scripts/check-display" <<'EOF'
#!/usr/bin/env bash
root="$(cd "$(dirname "$0")/.." && pwd)"
[ -e "$root/no-display" ] && exec bash "$root/scripts/check-display.real" "$@"
exit 0
EOF
  # The game: what it found at its start goes to game.txt, as "name checksum" lines.
  cat > "$tree/programs/brumwick" <<'EOF'
#!/usr/bin/env bash
root="$(cd "$(dirname "$0")/.." && pwd)"
{
  echo "folder $PWD"
  echo "arguments $*"
  for f in settings.cfg log.txt Savegame0[0-9].sav; do
    if [ -f "$f" ]; then
      echo "$f $(cksum < "$f")"
    fi
  done
} > "$root/game.txt"
if [ ! -f mission01.lvl ] || [ ! -d TEXTURES ]; then
  echo "no data set" >> "$root/game.txt"
  exit 1
fi
runs=$(( $(cat "$root/runs" 2> /dev/null || echo 0) + 1 ))
echo "$runs" > "$root/runs"
echo "run $runs of the game" > log.txt
[ -f settings.cfg ] || printf 'Language=1\nPlayMusic=1\n' > settings.cfg
[ -f Savegame04.sav ] || printf 'slot four of run %-63s' "$runs" > Savegame04.sav
EOF
  chmod +x "$tree/scripts/"* "$tree/programs/brumwick"
  [ -L "$tree/programs/makedata" ] || chmod +x "$tree/programs/makedata"
}

# run_play [-u VAR | VAR=VALUE ...]: scripts/play from the working folder with HOME in the case and no
# XDG_DATA_HOME, unless given otherwise; the output goes to out.txt, the exit status to $status.
run_play() {
  local unset=(-u XDG_DATA_HOME) set=("HOME=$home")
  while [ "$#" -gt 0 ]; do
    if [ "$1" = -u ]; then
      unset+=(-u "$2")
      [ "$2" = HOME ] && set=()
      shift 2
    else
      [[ "$1" == HOME=* ]] && set=()
      set+=("$1")
      shift
    fi
  done
  status=0
  rm -f "$tree/game.txt"
  (cd "$base/cwd" && env "${unset[@]}" "${set[@]}" bash "$tree/scripts/play" one two) \
    > "$base/out.txt" 2>&1 || status=$?
}

# The game's files in a folder, as the stand-in game lists what it finds.
files_in() {
  (cd "$1" && for f in settings.cfg log.txt Savegame0[0-9].sav; do
     if [ -f "$f" ]; then
       echo "$f $(cksum < "$f")"
     fi
   done)
}

# started_in FOLDER: the game ran, in that folder, with the arguments given to scripts/play.
started_in() {
  [ "$status" -eq 0 ] || fail "exit $status: $(cat "$base/out.txt")"
  [ "$(sed -n 's/^folder //p' "$tree/game.txt" 2> /dev/null)" = "$1" ] ||
    fail "the game was not started in $1: $(cat "$tree/game.txt" 2> /dev/null || echo "not started")"
  grep -qx "arguments one two" "$tree/game.txt" 2> /dev/null || fail "the game was not given the arguments"
  grep -q "no data set" "$tree/game.txt" 2> /dev/null && fail "the game found no data set"
}

# found_at_start EXPECTED: the game's files the game found when it started.
found_at_start() {
  local found
  found=$(grep -v -e '^folder ' -e '^arguments ' "$tree/game.txt" 2> /dev/null)
  [ "$found" = "$1" ] || fail "$2: the game found
$found
where it left
$1"
}

has_the_data_set() {
  local f
  for f in makedata.stamp mission01.lvl mission05.lvl TEXTURES/font.bmp OBJECTS/zozi.3do sounds/menu.mp3; do
    [ -s "$1/$f" ] || fail "the game folder has no $f"
  done
}

# ---- the default folder: made with the data set; the game's files outlive updates and a clean build --------
new_case home real
folder="$home/.local/share/brumwick"
run_play
started_in "$folder"
has_the_data_set "$folder"
[ "$(stat -c %a "$folder")" = 700 ] || fail "the new game folder is open to others: $(stat -c %a "$folder")"
[ -z "$(ls -A "$base/cwd")" ] || fail "something was written into the working folder: $(ls -A "$base/cwd")"
[ "$(cd "$home" && find . -mindepth 1 -maxdepth 3 | sort | tr '\n' ' ')" = \
  "./.local ./.local/share ./.local/share/brumwick " ] || fail "the home holds more: $(cd "$home" && find . -maxdepth 3)"
[ ! -e "$tree/build/data" ] || fail "build/data was made"
left=$(files_in "$folder")
grep -q '^settings.cfg ' <<< "$left" || fail "the game left no settings"
# A second start: the set is up to date.
run_play
started_in "$folder"
grep -q "up to date" "$base/out.txt" || fail "the second update was not up to date: $(cat "$base/out.txt")"
found_at_start "$left" "after an update of a set that was up to date"
# A new data builder writes the whole set again.
left=$(files_in "$folder")
echo "an older builder" > "$folder/makedata.stamp"
run_play
started_in "$folder"
grep -q "files written" "$base/out.txt" || fail "the set was not written again: $(cat "$base/out.txt")"
found_at_start "$left" "after the set was written again"
has_the_data_set "$folder"
# A clean build.
left=$(files_in "$folder")
rm -rf "$tree/build"
run_play
started_in "$folder"
found_at_start "$left" "after a clean build"
grep -q "copied" "$base/out.txt" && fail "something was copied: $(cat "$base/out.txt")"

# ---- where the folder is: XDG_DATA_HOME when absolute, else the home's ------------------------------------------
new_case xdg stand-in
run_play XDG_DATA_HOME="$base/data"
started_in "$base/data/brumwick"
[ -z "$(ls -A "$home")" ] || fail "the home was written into: $(ls -A "$home")"

new_case relative stand-in
run_play XDG_DATA_HOME=data/here
started_in "$home/.local/share/brumwick"
[ -z "$(ls -A "$base/cwd")" ] || fail "the relative XDG_DATA_HOME was taken: $(ls -A "$base/cwd")"

new_case empty stand-in
run_play XDG_DATA_HOME=
started_in "$home/.local/share/brumwick"

new_case nohome stand-in
run_play HOME=home
[ "$status" -eq 1 ] || fail "exit $status with a relative HOME"
grep -q "HOME is not an absolute folder" "$base/out.txt" || fail "no word of HOME: $(cat "$base/out.txt")"
[ ! -e "$tree/game.txt" ] || fail "the game was started"
[ ! -e "$base/cwd/home" ] || fail "a folder was made below the relative HOME"
run_play -u HOME XDG_DATA_HOME="$base/data"
started_in "$base/data/brumwick"

# ---- a game played in build/data before: its settings and saves are copied into a new folder, once ----------
new_case old-game stand-in
folder="$home/.local/share/brumwick"
mkdir -p "$tree/build/data/TEXTURES"
printf 'Language=0\nPlayMusic=0\n' > "$tree/build/data/settings.cfg"
printf 'slot one %-71s' "of the old game" > "$tree/build/data/Savegame01.sav"
printf 'slot seven %-69s' "of the old game" > "$tree/build/data/Savegame07.sav"
echo "the old game's log" > "$tree/build/data/log.txt"
: > "$tree/build/data/mission01.lvl"
old=$(files_in "$tree/build/data")
run_play
started_in "$folder"
found_at_start "$(grep -v '^log.txt ' <<< "$old")" "the old settings and saves"
grep -q "are copied into $folder" "$base/out.txt" || fail "no word of the copy: $(cat "$base/out.txt")"
[ "$(files_in "$tree/build/data")" = "$old" ] || fail "build/data's files were changed"
[ -f "$tree/build/data/settings-and-saves-copied.txt" ] || fail "no note in build/data"
# Starting over: the folder deleted, the old ones are not copied again.
rm -rf "$folder"
run_play
started_in "$folder"
found_at_start "" "after starting over"

new_case old-and-new stand-in
folder="$home/.local/share/brumwick"
mkdir -p "$tree/build/data" "$folder"
printf 'Language=0\n' > "$tree/build/data/settings.cfg"
printf 'slot one %-71s' "of the old game" > "$tree/build/data/Savegame01.sav"
printf 'Language=1\n' > "$folder/settings.cfg"
new=$(files_in "$folder")
run_play
started_in "$folder"
found_at_start "$new" "with settings of its own"
[ ! -e "$tree/build/data/settings-and-saves-copied.txt" ] || fail "a note without a copy"

# ---- without a display: the folder is made with the data set, and named ---------------------------------------
new_case no-display real
folder="$home/.local/share/brumwick"
touch "$tree/no-display"
run_play -u DISPLAY -u WAYLAND_DISPLAY
[ "$status" -eq 1 ] || fail "exit $status without a display"
[ ! -e "$tree/game.txt" ] || fail "the game was started"
has_the_data_set "$folder"
grep -q "needs a desktop session" "$base/out.txt" || fail "no word of the display: $(cat "$base/out.txt")"
grep -qF "its data set made in $folder." "$base/out.txt" || fail "the folder is not named: $(cat "$base/out.txt")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; each case's output is in $work/<case>/out.txt"
  exit 1
fi
echo "every game folder as expected"
