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
gold_start_demo_and_copy_ticker "$build"

for run in $(seq "$runs"); do
    echo "== run $run"
    "$build/bench/tick_cost" cpu --warmup 5 --measure "$seconds" --memory-at 10 \
        -- "$TICKER_COPY" ::: "$build/bench/anchor"
done
echo "== launch"
"$build/bench/tick_cost" launch --runs 7 -- "$build/bench/anchor" ::: "$TICKER_COPY"
