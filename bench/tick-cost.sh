#!/usr/bin/env bash
# The ticker beside its anchor, on a virtual display of their own against the demo portal: CPU per
# 2-s tick in steady state and resident memory 10 s after the start (portal never opened), over
# several runs, then the launch time to a shown strip over several launches. With a second build
# folder, its ticker runs beside the first (e.g. one linked with the HTTP-only static curl).
# Usage: bench/tick-cost.sh [build dir] [runs] [seconds measured] [second build dir]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh"
build="${1:-$GOLD_BUILD}"
runs="${2:-3}"
seconds="${3:-60}"
second="${4:-}"

trap gold_stop_all EXIT
gold_start_display openbox
gold_start_demo_and_copy_ticker "$build"
tickers=("$TICKER_COPY")
if [ -n "$second" ]; then
    # Its own folder and name, so that the figures tell the two apart.
    copy=$(mktemp -d)
    GOLD_TMPDIRS+=("$copy")
    cp "$(dirname "$TICKER_COPY")/GoldCfg.ini" "$copy/"
    cp "$second/goldticker" "$copy/goldticker-$(basename "$second")"
    tickers+=(::: "$copy/goldticker-$(basename "$second")")
fi

for run in $(seq "$runs"); do
    echo "== run $run"
    "$build/bench/tick_cost" cpu --warmup 5 --measure "$seconds" --memory-at 10 \
        -- "${tickers[@]}" ::: "$build/bench/anchor"
done
echo "== launch"
"$build/bench/tick_cost" launch --runs 7 -- "$build/bench/anchor" ::: "${tickers[@]}"
