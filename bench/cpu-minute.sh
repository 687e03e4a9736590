#!/usr/bin/env bash
# A 60-second run of the ticker against the demo portal: CPU time used (user + system) and the
# resident memory at the end. Usage: bench/cpu-minute.sh [build dir] [seconds]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh"
build="${1:-$GOLD_BUILD}"
seconds="${2:-60}"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

trap gold_stop_all EXIT
gold_start_display
gold_start_demo_and_ticker "$build"
sleep 5 # start-up is not part of the steady state
start=$(ticks "$TICKER")
sleep "$seconds"
end=$(ticks "$TICKER")
hz=$(getconf CLK_TCK)
cpu=$(bc -l <<< "($end - $start) / $hz")
printf 'ticker over %d s: %.2f CPU s (%.3f%% of one core), VmRSS at the end %s kB\n' \
    "$seconds" "$cpu" "$(bc -l <<< "100 * $cpu / $seconds")" \
    "$(awk '$1 == "VmRSS:" {print $2}' "/proc/$TICKER/status")"
