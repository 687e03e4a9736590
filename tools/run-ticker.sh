#!/usr/bin/env bash
# Installs what is missing, builds the program, starts the demo portal on 127.0.0.1 and the
# ticker. Without a display the ticker runs on a virtual one for a few seconds and a screenshot
# is taken.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

gold_install_packages "${GOLD_RUN_PACKAGES[@]}"
gold_configure
gold_make goldticker goldbrowser demoportal

trap gold_stop_all EXIT
"$GOLD_BUILD/demoportal" &
GOLD_PIDS+=($!)
gold_wait_for_port 8066

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    "$GOLD_BUILD/goldticker"
    exit 0
fi

gold_start_display
"$GOLD_BUILD/goldticker" &
GOLD_PIDS+=($!)
# The strip shows once its first refresh has been made; then a few seconds of it running.
for _ in $(seq 100); do
    xwininfo -root -tree | grep -q 'Velmora' && break
    sleep 0.1
done
sleep "${GOLD_SHOW_SECONDS:-4}"
shot="$GOLD_BUILD/screenshot.png"
import -window root "$shot"
echo "Screenshot of the running ticker: $shot"
