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
"$build/demoportal" >/dev/null &
GOLD_PIDS+=($!)
workdir=$(mktemp -d)
# The box "不自动弹出此窗口" ticked: the portal does not open by itself after 20 s.
printf '[ShowForm]\r\nShow=1\r\n' > "$workdir/GoldCfg.ini"
cp "$build/goldticker" "$workdir/"
"$workdir/goldticker" >/dev/null 2>&1 &
TICKER=$!
GOLD_PIDS+=($TICKER)
sleep 5 # start-up is not part of the steady state
start=$(ticks "$TICKER")
sleep "$seconds"
end=$(ticks "$TICKER")
hz=$(getconf CLK_TCK)
cpu=$(bc -l <<< "($end - $start) / $hz")
printf 'ticker over %d s: %.2f CPU s (%.3f%% of one core), VmRSS at the end %s kB\n' \
    "$seconds" "$cpu" "$(bc -l <<< "100 * $cpu / $seconds")" \
    "$(awk '$1 == "VmRSS:" {print $2}' "/proc/$TICKER/status")"
rm -rf "$workdir"
