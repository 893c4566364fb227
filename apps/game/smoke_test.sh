#!/usr/bin/env bash
# Smoke tests of the game window under Xvfb with Mesa's software OpenGL.
#   smoke_test.sh solo|join|nodisplay EMBERWOOD PROBE OUTDIR
# solo:      a solo game started by --autostart; a screenshot a few seconds into it must show the world
#            scene drawn with interface text, and the game must exit cleanly.
# join:      one game hosts the room service and a room and walks its player in circles, a second
#            joins it over the network; the joiner's screenshot must show the world scene with both
#            players, the host's one seen moving, and both exit cleanly.
# nodisplay: without a display the game says so, points to emberwood-sim and fails.
# flags:     bad command-line input is refused with a clear message; --help lists the flags.
# Exit 77 (skipped) only when Xvfb itself cannot start.
set -uo pipefail
mode=$1 game=$2 probe=$3 out=$4
mkdir -p "$out"
work=$(mktemp -d "$out/$mode.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

if [ "$mode" = nodisplay ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY "$game" --profile "$work/p" >"$work/out.txt" 2>&1
  rc=$?
  cat "$work/out.txt"
  [ $rc -ne 0 ] || { echo "FAIL: exit code 0 without a display"; exit 1; }
  grep -q "no display" "$work/out.txt" || { echo "FAIL: does not say there is no display"; exit 1; }
  grep -q "emberwood-sim" "$work/out.txt" || { echo "FAIL: does not point to emberwood-sim"; exit 1; }
  echo "PASS"
  rm -rf "$work"
  exit 0
fi

if [ "$mode" = flags ]; then
  # Bad input is refused with a clear message before anything starts; nothing is created.
  fail=0
  expect_refusal() {  # message-part args...
    local want=$1; shift
    env -u DISPLAY "$game" --profile "$work/never" "$@" >"$work/out.txt" 2>&1
    local rc=$?
    if [ $rc -ne 2 ] || ! grep -q -- "$want" "$work/out.txt"; then
      echo "FAIL: $* gave exit $rc:"; cat "$work/out.txt"; fail=1
    fi
  }
  expect_refusal "--server wants" --server "file:///etc/passwd"
  expect_refusal "--server wants" --server "ws://host:80/../../x"
  expect_refusal "--server wants" --server "ws://user@host:80"
  expect_refusal "port must be" --server "ws://host:99999"
  expect_refusal "--window wants" --window 12x
  expect_refusal "--host wants" --host 70000
  expect_refusal "exclude each other" --host 7000 --server ws://127.0.0.1:7000
  expect_refusal "not a number" --screenshot-after soon shot.png
  [ -e "$work/never" ] && { echo "FAIL: a profile was created for refused flags"; fail=1; }
  env -u DISPLAY "$game" --help >"$work/help.txt" 2>&1 || { echo "FAIL: --help"; fail=1; }
  for flag in --profile --server --host --window --fullscreen --touch --autostart --screenshot-after; do
    grep -q -- "$flag" "$work/help.txt" || { echo "FAIL: --help does not list $flag"; fail=1; }
  done
  [ $fail -eq 0 ] && { echo "PASS"; rm -rf "$work"; }
  exit $fail
fi

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (scripts/setup installs it)"
  exit 77
fi
# Xvfb tells the display number it took on a pipe once it is ready.
exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 1280x720x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
if ! read -r -t 30 display <&5 || [ -z "$display" ]; then
  echo "SKIP: Xvfb could not start:"; cat "$work/xvfb.log"
  exit 77
fi
export DISPLAY=":$display"
export LIBGL_ALWAYS_SOFTWARE=1
# In sanitizer builds: memory errors count, leaks at exit do not — the window's system libraries (SDL's
# D-Bus, Mesa, X11, ALSA) keep theirs by design; the client's own code is leak-checked by its unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
echo "Xvfb on $DISPLAY"

# Runs the game with a deadline; the exit code comes back.
run_game() {  # name timeout args...
  local name=$1 limit=$2; shift 2
  timeout -k 10 "$limit" "$game" "$@" >"$work/$name.log" 2>&1
}

check_log() {  # name
  if grep -qE "AddressSanitizer|runtime error|Segmentation|terminate called" "$work/$1.log"; then
    echo "FAIL: $1 crashed or hit undefined behaviour:"; tail -30 "$work/$1.log"; return 1
  fi
}

case "$mode" in
solo)
  # OpenAL Soft's null output: the sound code runs as with a real device.
  ALSOFT_DRIVERS=null run_game solo 240 --profile "$work/profile" --autostart solo --screenshot-after 5 "$work/solo.png"
  rc=$?
  tail -25 "$work/solo.log"
  [ $rc -eq 0 ] || { echo "FAIL: the game exited with $rc"; exit 1; }
  check_log solo || exit 1
  grep -q "audio: playing through" "$work/solo.log" || { echo "FAIL: no sound output was opened"; exit 1; }
  "$probe" "$work/solo.png" --scene GameScene --min-players 1 || { echo "FAIL: the screenshot"; exit 1; }
  ;;
join)
  "$game" --profile "$work/host" --host 0 --autostart host --walk --quit-after 200 >"$work/host.log" 2>&1 &
  host=$!
  pids+=($host)
  port=""
  for _ in $(seq 1 120); do
    port=$(sed -n 's/^hosting: room service on port \([0-9]*\).*/\1/p' "$work/host.log")
    [ -n "$port" ] && break
    kill -0 $host 2>/dev/null || break
    sleep 0.5
  done
  [ -n "$port" ] || { echo "FAIL: the host did not start its room service"; cat "$work/host.log"; exit 1; }
  # The joiner looks for the room once the host is in it.
  for _ in $(seq 1 180); do
    grep -q 'autostart: in the world scene' "$work/host.log" && break
    kill -0 $host 2>/dev/null || break
    sleep 0.5
  done
  grep -q 'autostart: in the world scene' "$work/host.log" || { echo "FAIL: the host did not get into its room"; tail -30 "$work/host.log"; exit 1; }
  # No sound device at all (no OpenAL driver is allowed): the game runs silent and says so once.
  ALSOFT_DRIVERS=no-device run_game join 240 --profile "$work/joiner" --server "ws://127.0.0.1:$port" --autostart join \
    --screenshot-after 6 "$work/join.png"
  rc=$?
  tail -25 "$work/join.log"
  kill -TERM $host 2>/dev/null
  hostrc=0
  wait $host || hostrc=$?
  echo "--- host"; tail -15 "$work/host.log"
  [ $rc -eq 0 ] || { echo "FAIL: the joining game exited with $rc"; exit 1; }
  [ $hostrc -eq 0 ] || { echo "FAIL: the hosting game exited with $hostrc"; exit 1; }
  check_log join || exit 1
  check_log host || exit 1
  grep -q 'autostart: in the world scene' "$work/join.log" || { echo "FAIL: the joiner did not get into the room"; exit 1; }
  [ "$(grep -c 'the game runs silent' "$work/join.log")" -eq 1 ] || { echo "FAIL: the silent game does not say so exactly once"; exit 1; }
  # The host walks in circles: the joiner must see both players and the host's one moving.
  "$probe" "$work/join.png" --scene GameScene --min-players 2 --min-travelled 3 || { echo "FAIL: the joiner's screenshot"; exit 1; }
  ;;
*)
  echo "unknown mode $mode"; exit 2
  ;;
esac
echo "PASS"
rm -rf "$work"  # kept only when something failed
exit 0
