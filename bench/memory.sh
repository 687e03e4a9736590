#!/usr/bin/env bash
# Resident memory of the ticker before the portal was ever opened, with it open on a demo page,
# and after it was closed again; the browser engine's helper processes are counted apart.
# Usage: bench/memory.sh [build dir]   (runs on a virtual display of its own)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh"
build="${1:-$GOLD_BUILD}"

kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/$3" 2>/dev/null || echo 0; }
report() {
    local label="$1" rss pss helpers=0 helpers_pss=0
    rss=$(kib "$TICKER" VmRSS status)
    pss=$(kib "$TICKER" Pss smaps_rollup)
    for child in $(pgrep -P "$TICKER" || true); do
        for pid in "$child" $(pgrep -P "$child" || true); do
            helpers=$((helpers + $(kib "$pid" VmRSS status)))
            helpers_pss=$((helpers_pss + $(kib "$pid" Pss smaps_rollup)))
        done
    done
    printf '%-28s ticker RSS %6.1f MB  PSS %6.1f MB | engine helpers RSS %6.1f MB  PSS %6.1f MB\n' \
        "$label" "$(bc -l <<< "$rss/1024")" "$(bc -l <<< "$pss/1024")" \
        "$(bc -l <<< "$helpers/1024")" "$(bc -l <<< "$helpers_pss/1024")"
}

trap gold_stop_all EXIT
gold_start_display
gold_start_demo_and_ticker "$build"
# The anchor beside it: the bare strip without the feed (bench/anchor.cpp).
"$build/bench/anchor" >/dev/null 2>&1 &
anchor=$!
GOLD_PIDS+=($anchor)
sleep 10
report "before the portal (10 s)"
printf '%-28s anchor RSS %6.1f MB  PSS %6.1f MB\n' "the anchor (10 s)" \
    "$(bc -l <<< "$(kib "$anchor" VmRSS status)/1024")" \
    "$(bc -l <<< "$(kib "$anchor" Pss smaps_rollup)/1024")"
kill "$anchor"

# A double-click on the strip opens the portal on the demo home page.
xdotool mousemove 960 540 click --repeat 2 --delay 80 1
sleep 10
report "portal open on a demo page"

xdotool key alt+F4
sleep 5
report "portal closed again"
