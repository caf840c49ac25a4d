#!/usr/bin/env bash
# The program idle on the home screen after sign-in (idle_home) against the
# text floor: a window with one line of CJK text (text_window), whose peak
# memory is taken with /usr/bin/time. Offscreen, software renderer. The last
# line is the figure:
#   idle home: peak memory <MiB> MiB, text floor <MiB> MiB, ratio <r>
#   bench/idle_home.sh [seconds, default 60]
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-$(dirname "$0")/../build}
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

floor_kib=$(/usr/bin/time -f '%M' "$BUILD_DIR/bench/text_window" 2>&1 >/dev/null | tail -1)
line=$("$BUILD_DIR/bench/idle_home" "${1:-60}")
echo "$line"
peak=$(sed -E 's/.*peak memory ([0-9.]+) MiB.*/\1/' <<<"$line")
awk -v p="$peak" -v f="$floor_kib" \
  'BEGIN { printf "idle home: peak memory %.1f MiB, text floor %.1f MiB, ratio %.2f\n", p, f / 1024, p / (f / 1024) }'
