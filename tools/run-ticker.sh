#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo portal on 127.0.0.1 and the ticker.
# Without a display the ticker runs on a virtual one for a few seconds and a screenshot is taken.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

gold_install_packages
gold_build

trap gold_stop_all EXIT
"$GOLD_BUILD/demoportal" &
GOLD_PIDS+=($!)
sleep 0.5

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    "$GOLD_BUILD/goldticker"
    exit 0
fi

gold_start_display
"$GOLD_BUILD/goldticker" &
GOLD_PIDS+=($!)
sleep "${GOLD_SHOW_SECONDS:-6}"
shot="$GOLD_BUILD/screenshot.png"
import -window root "$shot"
echo "Screenshot of the running ticker: $shot"
