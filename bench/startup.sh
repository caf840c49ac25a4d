#!/usr/bin/env bash
# Start-up time, process start to first frame: the real start-up (sign-in
# route) against the text floor, a Qt Quick window of the same size with one
# line of CJK text (text_window), run in turn as pairs; the bare window and
# the text floor on the program's libraries (stack_window) are printed for
# scale. Then the start-up trace: each phase's median over the runs.
# Offscreen with the software renderer. The last line is the figure:
#   startup: <ms> ms to the first frame, text floor <ms> ms, ratio <r> (median of N pairs);
#            peak memory <MiB> MiB, text floor <MiB> MiB, ratio <r>
#   bench/startup.sh            (RUNS=15 pairs; PROBE_ARGS="--user-uid 7" for the home route)
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-$(dirname "$0")/../build}
RUNS=${RUNS:-15}
read -r -a probe_args <<<"${PROBE_ARGS:-}"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_DATA_HOME=$tmp/data XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Wall milliseconds of one run, from the launcher's monotonic clock; the
# program's trace (stderr) goes to the file named by TRACE_OUT.
run_ms() {
  python3 - "$@" <<'PY'
import os, subprocess, sys, time
out = os.environ.get("TRACE_OUT")
env = dict(os.environ)
t0 = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
if out:
    env["VYR_STARTUP_TRACE"] = str(t0)
with open(out or os.devnull, "ab") as err:
    subprocess.run(sys.argv[1:], env=env, stdout=subprocess.DEVNULL, stderr=err)
print((time.clock_gettime_ns(time.CLOCK_MONOTONIC) - t0) / 1e6)
PY
}

for b in bare_window text_window stack_window startup_probe; do "$BUILD_DIR/bench/$b" >/dev/null 2>&1 || true; done  # warm the caches
: >"$tmp/pairs"
for _ in $(seq "$RUNS"); do
  p=$(run_ms "$BUILD_DIR/bench/startup_probe" "${probe_args[@]}")
  t=$(run_ms "$BUILD_DIR/bench/text_window")
  echo "$p $t" >>"$tmp/pairs"
done
floor=$(for _ in $(seq "$RUNS"); do run_ms "$BUILD_DIR/bench/bare_window"; done | median)
stack=$(for _ in $(seq "$RUNS"); do run_ms "$BUILD_DIR/bench/stack_window"; done | median)
for _ in $(seq "$RUNS"); do
  TRACE_OUT=$tmp/trace run_ms "$BUILD_DIR/bench/startup_probe" "${probe_args[@]}" >/dev/null
  TRACE_OUT=$tmp/trace run_ms "$BUILD_DIR/bench/text_window" >/dev/null
done

# Trace lines are "<phase>  <at ms>  <took ms>"; the phase may hold spaces.
echo "start-up trace, median of $RUNS runs (ms):"
awk '/^startup trace: /{t=substr($0, 16); next} /^phase /{next}
     NF >= 3 && $(NF-1) ~ /^[0-9.]+$/ && $NF ~ /^[0-9.]+$/ {
       name = $1; for (i = 2; i <= NF - 2; i++) name = name " " $i
       key = t "\t" name
       if (!(key in seen)) { seen[key] = 1; order[++n] = key }
       at[key] = at[key] " " $(NF-1); took[key] = took[key] " " $NF
     }
     function med(list,   v, k, i, j, x) {
       k = split(list, v, " ")
       for (i = 2; i <= k; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] + 0 > x + 0; j--) v[j+1] = v[j]; v[j+1] = x }
       return v[int((k + 1) / 2)]
     }
     END { for (i = 1; i <= n; i++) {
             split(order[i], part, "\t")
             if (part[1] != last) { printf "  %s:\n  %-48s %8s %8s\n", part[1], "phase", "at", "took"; last = part[1] }
             printf "  %-48s %8.1f %8.1f\n", part[2], med(at[order[i]]), med(took[order[i]])
           } }' "$tmp/trace"

program=$(awk '{print $1}' "$tmp/pairs" | median)
text=$(awk '{print $2}' "$tmp/pairs" | median)
ratio=$(awk '{print $1 / $2}' "$tmp/pairs" | median)
peak_kib() { for _ in 1 2 3 4 5; do /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; done | median; }
probe_kib=$(peak_kib "$BUILD_DIR/bench/startup_probe" "${probe_args[@]}")
text_kib=$(peak_kib "$BUILD_DIR/bench/text_window")
echo "bare window: ${floor} ms; text floor on the program's libraries: ${stack} ms (medians of $RUNS)"
awk -v n="$RUNS" -v p="$program" -v t="$text" -v r="$ratio" -v pk="$probe_kib" -v tk="$text_kib" 'BEGIN {
  printf "startup: %.1f ms to the first frame, text floor %.1f ms, ratio %.2f (median of %d pairs); peak memory %.1f MiB, text floor %.1f MiB, ratio %.2f\n", p, t, r, n, pk / 1024, tk / 1024, pk / tk }'
