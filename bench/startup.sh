#!/usr/bin/env bash
# Start-up time, process start to first frame: the real start-up (sign-in
# route) against a bare Qt Quick window of the same size. Medians of RUNS
# whole-process runs each, offscreen with the software renderer.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-$(dirname "$0")/../build}
RUNS=${RUNS:-9}
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME=$tmp/data XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() {
  for _ in $(seq "$RUNS"); do
    local s e
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    echo $(( (e - s) / 1000000 ))
  done | median
}

for b in bare_window text_window stack_window startup_probe; do "$BUILD_DIR/bench/$b"; done  # warm the caches
floor=$(measure "$BUILD_DIR/bench/bare_window")
text=$(measure "$BUILD_DIR/bench/text_window")
stack=$(measure "$BUILD_DIR/bench/stack_window")
real=$(measure "$BUILD_DIR/bench/startup_probe")
echo "bare window: ${floor} ms (median of $RUNS)"
echo "window with a line of CJK text: ${text} ms (median of $RUNS)"
echo "the same on the program's libraries, with a bold line: ${stack} ms (median of $RUNS)"
echo "start-up to first frame: ${real} ms (median of $RUNS)"
awk -v r="$real" -v f="$floor" -v t="$text" -v s="$stack" \
  'BEGIN { printf "ratio to bare: %.2f, to text: %.2f, to text on the libraries: %.2f\n", r / f, r / t, r / s }'
