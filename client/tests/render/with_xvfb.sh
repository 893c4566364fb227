#!/usr/bin/env bash
# Runs a test program on a private Xvfb display (software OpenGL). Exit 77 (skipped) when Xvfb cannot
# start; otherwise the program's own exit code.
set -uo pipefail
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (scripts/setup installs it)"; exit 77
fi
log=$(mktemp)
exec 5<> <(:)
Xvfb -displayfd 5 -screen 0 640x480x24 -nolisten tcp >"$log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$log"' EXIT
if ! read -r -t 30 display <&5 || [ -z "$display" ]; then
  echo "SKIP: Xvfb could not start:"; cat "$log"; exit 77
fi
DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 "$@"
