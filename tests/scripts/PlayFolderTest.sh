#!/usr/bin/env bash
# Where scripts/play starts the game, on a copy of it beside stand-ins for the set-up (which "builds" by linking
# the real data builder) and for the game (which notes where it was started and what it found there, then
# writes its log, settings and a save as the game does): the player's game folder below XDG_DATA_HOME or HOME,
# made with the data set; the game's files there outlive a second update and a clean build; the settings and
# saves of a game played in build/data before are copied over once, never over a newer save, whatever the
# folder's name holds; a game folder that cannot be used is named in one line; the real set-up, on stand-ins for
# the package tools and CMake, installs for the play command only what the game needs, names packages held back
# as held and installs from the package lists there are when they cannot be updated. HOME and XDG_DATA_HOME
# always point into the work folder.
#
# Usage: PlayFolderTest.sh SCRIPTS/PLAY SCRIPTS/CHECK-DISPLAY MAKEDATA WORK-FOLDER SCRIPTS/SETUP
set -uo pipefail
play="$1"
check="$2"
makedata="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
work="$4"
setup="$5"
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

# ---- a game folder whose name holds "[", "*" or "?": its own saves are seen, and no other folder's ------------
# Each case: the name of the home (the game folder is below it), a folder beside it that the name read as a
# pattern would match ("-" for none), and whether the game folder holds a newer save of its own.
while read -r name home_name decoy newer; do
  new_case "$name" stand-in
  home="$base/$home_name"
  folder="$home/.local/share/brumwick"
  mkdir -p "$tree/build/data" "$folder"
  printf 'Language=0\n' > "$tree/build/data/settings.cfg"
  printf 'slot four %-70s' "of the old game" > "$tree/build/data/Savegame04.sav"
  if [ "$decoy" != - ]; then
    mkdir -p "$base/$decoy/.local/share/brumwick"
    printf 'slot one %-71s' "of another folder" > "$base/$decoy/.local/share/brumwick/Savegame01.sav"
  fi
  if [ "$newer" = newer ]; then
    printf 'slot four %-70s' "played in the game folder since" > "$folder/Savegame04.sav"
    expected=$(files_in "$folder")
  else
    expected=$(files_in "$tree/build/data")
  fi
  run_play HOME="$home"
  started_in "$folder"
  found_at_start "$expected" "in a game folder below $home"
done <<'CASES'
bracket-beside home[1] home1 none
bracket-alone home[1] - newer
star h*me hXme none
question h?me hame none
CASES

# ---- a game folder that cannot be used: one line that names it, and the game not started ---------------------
# one_line_naming WHAT: the output is one line from scripts/play that names the game folder and says WHAT.
one_line_naming() {
  [ "$status" -eq 1 ] || fail "exit $status"
  [ ! -e "$tree/game.txt" ] || fail "the game was started"
  [ "$(grep -c . "$base/out.txt")" -eq 1 ] || fail "not one line: $(head -c 2000 "$base/out.txt")"
  grep -qF "play: the game folder $folder " "$base/out.txt" ||
    fail "the folder is not named: $(head -c 2000 "$base/out.txt")"
  grep -qF "$1" "$base/out.txt" || fail "no word that it $1: $(head -c 2000 "$base/out.txt")"
}

new_case dangling-link real
folder="$home/.local/share/brumwick"
mkdir -p "$home/.local/share"
ln -s "$base/gone" "$folder"
run_play
one_line_naming "is a link to \"$base/gone\", which does not exist"
[ ! -e "$base/gone" ] || fail "the link's target was made"

new_case not-a-folder real
folder="$home/.local/share/brumwick"
mkdir -p "$home/.local/share"
echo "a file of the player's" > "$folder"
run_play
one_line_naming "is not a folder"

# A folder the player may not write into: as root, who may write anything, the play command runs as "nobody".
new_case unwritable real
folder="$home/.local/share/brumwick"
mkdir -p "$folder"
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$base"
  chown 0:0 "$folder"
  chmod 755 "$folder"
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod 555 "$folder"
fi
status=0
(cd "$base/cwd" && env -u XDG_DATA_HOME HOME="$home" "${as[@]}" bash "$tree/scripts/play" one two) \
  > "$base/out.txt" 2>&1 || status=$?
one_line_naming "cannot be written into"
[ -z "$(ls -A "$folder")" ] || fail "something was written into the folder: $(ls -A "$folder")"
chmod 755 "$folder"

# ---- the real set-up on stand-ins for the package tools and CMake ----------------------------------------------
# setup_case NAME NOT-INSTALLED...: a tree with the real scripts/setup, on a machine where the packages named
# are not installed and the user is not root; the stand-ins note their calls in the tree's "calls". The
# packages named in the tree's "held" are held back (apt-mark hold), installed or not, and apt-get fails at what
# its "apt-fails" names (update, install).
setup_case() {
  new_case "$1" stand-in
  shift
  cp "$setup" "$tree/scripts/setup"
  mkdir -p "$tree/bin"
  printf '%s\n' "$@" > "$tree/not-installed"
  cat > "$tree/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
root="$(cd "$(dirname "$0")/.." && pwd)"
shift 2
for p in "$@"; do
  want=install
  grep -qsx -- "$p" "$root/held" && want=hold
  if ! grep -qx -- "$p" "$root/not-installed"; then
    echo "$p $want ok installed"
  elif [ "$want" = hold ]; then
    echo "$p hold ok not-installed"
  fi
done
EOF
  cat > "$tree/bin/id" <<'EOF'
#!/usr/bin/env bash
case "$*" in
  -u) echo 1000 ;;
  -un) echo player ;;
  *) exec /usr/bin/id "$@" ;;
esac
EOF
  # A user who may use sudo, or (with the file "no-rights") one who may not.
  cat > "$tree/bin/sudo" <<'EOF'
#!/usr/bin/env bash
root="$(cd "$(dirname "$0")/.." && pwd)"
echo "sudo $*" >> "$root/calls"
if [ -e "$root/no-rights" ]; then
  echo "sudo: a password is required" >&2
  exit 1
fi
exec "$@"
EOF
  # apt-get installs no package held back that is not installed.
  cat > "$tree/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
root="$(cd "$(dirname "$0")/.." && pwd)"
echo "apt-get $*" >> "$root/calls"
if grep -qsx -- "$1" "$root/apt-fails"; then
  echo "E: $1 failed" >&2
  exit 100
fi
if [ "$1" = install ]; then
  for p in "$@"; do
    if grep -qsx -- "$p" "$root/held" && grep -qx -- "$p" "$root/not-installed"; then
      echo "E: Held packages were changed and -y was used without --allow-change-held-packages." >&2
      exit 100
    fi
  done
fi
EOF
  cat > "$tree/bin/cmake" <<'EOF'
#!/usr/bin/env bash
root="$(cd "$(dirname "$0")/.." && pwd)"
echo "cmake $*" >> "$root/calls"
if [ "$1" = --build ]; then
  mkdir -p "$root/build"
  [ -e "$root/build/brumwick" ] || cp "$root/programs/brumwick" "$root/build/brumwick"
  [ -e "$root/build/makedata" ] || cp -P "$root/programs/makedata" "$root/build/makedata"
fi
EOF
  chmod +x "$tree/bin/"*
}

# A machine set up before, where only packages of the tests are missing: the play command asks nobody to
# install anything and starts the game.
setup_case play-lacks-test-packages xfonts-base xvfb libgtest-dev sox
run_play PATH="$tree/bin:$PATH"
started_in "$home/.local/share/brumwick"
grep -qE '^(sudo|apt-get)' "$tree/calls" && fail "packages were installed: $(cat "$tree/calls")"
grep -q "installing" "$base/out.txt" && fail "it set out to install: $(cat "$base/out.txt")"
grep -q -- "--target play_programs" "$tree/calls" || fail "the game was not built: $(cat "$tree/calls")"

# The test command's set-up on the same machine installs them.
status=0
env PATH="$tree/bin:$PATH" bash "$tree/scripts/setup" > "$base/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the tests' set-up exited $status: $(cat "$base/out.txt")"
for p in xfonts-base xvfb libgtest-dev sox; do
  grep -q "^sudo apt-get install .* $p\( \|$\)" "$tree/calls" || fail "$p was not installed: $(cat "$tree/calls")"
done

# A package the game needs is missing, and this user may not install it: its name, how to install it, exit 2.
setup_case play-lacks-a-game-package libsdl2-dev xvfb
touch "$tree/no-rights"
run_play PATH="$tree/bin:$PATH"
[ "$status" -eq 2 ] || fail "exit $status: $(cat "$base/out.txt")"
[ ! -e "$tree/game.txt" ] || fail "the game was started"
grep -q "apt-get install libsdl2-dev)" "$base/out.txt" || fail "the package is not named: $(cat "$base/out.txt")"
grep -q "xvfb" "$base/out.txt" && fail "a package of the tests is named: $(cat "$base/out.txt")"
grep -q "^cmake" "$tree/calls" && fail "it went on to build: $(cat "$tree/calls")"

# The same on a machine without sudo at all (where the machine has none of its own to find).
if ! command -v sudo > /dev/null 2>&1; then
  setup_case play-without-sudo libsdl2-dev
  rm "$tree/bin/sudo"
  run_play PATH="$tree/bin:$PATH"
  [ "$status" -eq 2 ] || fail "exit $status: $(cat "$base/out.txt")"
  grep -q "no sudo" "$base/out.txt" || fail "no word of sudo: $(cat "$base/out.txt")"
  grep -q "apt-get install libsdl2-dev)" "$base/out.txt" || fail "the package is not named: $(cat "$base/out.txt")"
  grep -q "command not found" "$base/out.txt" && fail "a command was not found: $(cat "$base/out.txt")"
fi

# Packages held back, and a package list that cannot be updated, with the tests' set-up. For each case: the
# packages not installed and those held back ("-" for none, "," between them), what fails ("update" and
# "install" for apt-get, "sudo" where the user may not use it), the exit status, the packages apt-get is asked to
# install ("-" where it is not called) and what the output says ("|" between the parts).
while read -r name not_installed held fails code asked says; do
  IFS=, read -r -a not_installed <<< "${not_installed#-}"
  IFS=, read -r -a held <<< "${held#-}"
  IFS=, read -r -a fails <<< "${fails#-}"
  setup_case "$name" "${not_installed[@]}"
  printf '%s\n' "${held[@]}" > "$tree/held"
  printf '%s\n' "${fails[@]}" > "$tree/apt-fails"
  grep -qx sudo "$tree/apt-fails" && touch "$tree/no-rights"
  status=0
  env PATH="$tree/bin:$PATH" bash "$tree/scripts/setup" > "$base/out.txt" 2>&1 || status=$?
  [ "$status" -eq "$code" ] || fail "exit $status, expected $code: $(cat "$base/out.txt")"
  installing=$(sed -n 's/^apt-get install //p' "$tree/calls" 2> /dev/null | tr ' ' '\n' | grep -v '^-' | paste -sd ' ')
  if [ "$asked" = - ]; then
    grep -qsE '^(sudo|apt-get)' "$tree/calls" && fail "packages were installed: $(cat "$tree/calls")"
  else
    [ "$installing" = "${asked//,/ }" ] || fail "apt-get was asked to install '$installing', not '${asked//,/ }'"
  fi
  # The build goes on when the packages are in, and only then.
  if [ "$code" -eq 0 ]; then
    grep -qs '^cmake --build' "$tree/calls" || fail "it did not go on to build: $(cat "$base/out.txt")"
  else
    grep -qs '^cmake' "$tree/calls" && fail "it went on to build: $(cat "$tree/calls")"
  fi
  IFS='|' read -r -a parts <<< "$says"
  for part in "${parts[@]}"; do
    [ "$part" = - ] || grep -qF -- "$part" "$base/out.txt" || fail "no word that '$part': $(cat "$base/out.txt")"
  done
  # A package held back is never named as one to install.
  for p in "${held[@]}"; do
    grep -qE "(installing|not installed:|apt-get install).* $p( |\)|$)" "$base/out.txt" &&
      fail "the held package $p is named as missing: $(cat "$base/out.txt")"
  done
done <<'CASES'
held-and-missing    libsdl2-dev,xvfb  xvfb         -               2  libsdl2-dev  held back (apt-mark hold), so apt-get does not install them: xvfb|apt-mark unhold xvfb)
held-only           xvfb              xvfb         sudo            2  -            held back (apt-mark hold), so apt-get does not install them: xvfb|apt-mark unhold xvfb)
held-and-installed  -                 libsdl2-dev  sudo            0  -            -
update-fails        xvfb,sox          -            update          0  xvfb,sox     sudo apt-get update failed
nothing-installs    xvfb,sox          -            update,install  2  xvfb,sox     are not installed: xvfb sox|sudo apt-get update failed|apt-get install xvfb sox)
CASES

# ---- without a display and without the virtual X server: the display check names its packages -----------------
case_name=display-hint
bin="$work/display-hint/bin"
mkdir -p "$bin"
ln -s "$(command -v bash)" "$bin/bash"
ln -s "$(command -v cat)" "$bin/cat"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY PATH="$bin" bash "$check" 2>&1)
grep -q "apt-get install xvfb xauth xfonts-base" <<< "$out" || fail "the packages are not named: $out"
printf '#!/bin/sh\n' > "$bin/xvfb-run"
chmod +x "$bin/xvfb-run"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY PATH="$bin" bash "$check" 2>&1)
grep -q "xvfb-run -a scripts/play" <<< "$out" || fail "no word of xvfb-run: $out"
grep -q "apt-get" <<< "$out" && fail "packages are named where xvfb-run is installed: $out"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; each case's output is in $work/<case>/out.txt"
  exit 1
fi
echo "every game folder as expected"
