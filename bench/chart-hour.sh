#!/usr/bin/env bash
# What the tooltip's chart costs after it has filled: a ticker with the chart and one without it
# (the anchor, built from an earlier commit) run side by side against the demo portal for an
# hour, each on a virtual display of its own; resident memory of both at 10 s and at the end,
# then the chart's tooltip shown and photographed, on a normal screen and on one scaled by two.
# Usage: bench/chart-hour.sh <build dir> <anchor's build dir> [minutes, 60] [folder for pictures]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh"
build="$1"
anchor_build="$2"
minutes="${3:-60}"
shots="${4:-$build}"

kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/$3" 2>/dev/null || echo 0; }
mb() { bc -l <<< "$(kib "$1" VmRSS status)/1024"; }

trap gold_stop_all EXIT
gold_start_demo_and_copy_ticker "$build"
chart_copy="$TICKER_COPY"

# One display per ticker, so each strip is alone under the pointer: the anchor, the ticker with
# its chart, and the same on a screen scaled by two.
declare -A display pid
start() {
    local name="$1" program="$2" scale="$3"
    gold_start_display openbox
    display[$name]="$DISPLAY"
    QT_SCALE_FACTOR="$scale" "$program" >/dev/null 2>&1 &
    pid[$name]=$!
    GOLD_PIDS+=($!)
}
workdir=$(mktemp -d)
GOLD_TMPDIRS+=("$workdir")
cp "$anchor_build/goldticker" "$anchor_build/goldbrowser.so" "$(dirname "$chart_copy")/GoldCfg.ini" \
    "$workdir/"
start anchor "$workdir/goldticker" 1
start chart "$chart_copy" 1
start chart2 "$chart_copy" 2

report() {
    printf '%-14s with chart RSS %6.1f MB   x2 screen %6.1f MB   | anchor RSS %6.1f MB\n' "$1" \
        "$(mb "${pid[chart]}")" "$(mb "${pid[chart2]}")" "$(mb "${pid[anchor]}")"
}
sleep 10
report "10 s"
sleep $((minutes * 60 - 10))
report "$minutes min"

# The pointer rests on the middle of each strip (centred on its screen): the tooltip comes.
for name in chart chart2; do
    DISPLAY="${display[$name]}" xdotool mousemove 950 535 sleep 0.2 mousemove 960 540
done
sleep 3
report "tooltip shown"
DISPLAY="${display[chart]}" import -window root -crop 390x250+805+515 "$shots/strip-chart.png"
DISPLAY="${display[chart2]}" import -window root -crop 760x480+660+500 \
    "$shots/strip-chart-scale2.png"
echo "pictures: $shots/strip-chart.png $shots/strip-chart-scale2.png"
