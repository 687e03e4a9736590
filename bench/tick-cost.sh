#!/usr/bin/env bash
# The ticker beside its anchor, on a virtual display of their own against the demo portal: CPU per
# 2-s tick in steady state and resident memory 10 s after the start (portal never opened), over
# several runs, then the launch time to a shown strip over several launches.
# Usage: bench/tick-cost.sh [build dir] [runs] [seconds measured]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh"
build="${1:-$GOLD_BUILD}"
runs="${2:-3}"
seconds="${3:-60}"

trap gold_stop_all EXIT
gold_start_display openbox
"$build/demoportal" >/dev/null &
GOLD_PIDS+=($!)
gold_wait_for_port 8066
# A copy of the ticker with the box "不自动弹出此窗口" ticked: the portal stays closed.
workdir=$(mktemp -d)
GOLD_TMPDIRS+=("$workdir")
printf '[ShowForm]\r\nShow=1\r\n' >"$workdir/GoldCfg.ini"
cp "$build/goldticker" "$build/goldbrowser.so" "$workdir/"

for run in $(seq "$runs"); do
    echo "== run $run"
    "$build/bench/tick_cost" cpu --warmup 5 --measure "$seconds" --memory-at 10 \
        -- "$workdir/goldticker" ::: "$build/bench/anchor"
done
echo "== launch"
"$build/bench/tick_cost" launch --runs 7 -- "$build/bench/anchor" ::: "$workdir/goldticker"
