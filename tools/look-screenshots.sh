#!/usr/bin/env bash
# Pictures of the strip in each theme and in low-key mode, and of the settings window, as the
# program shows them against the demo portal under openbox with a tray host: the ticker started
# with each look in its settings file, the settings window opened from the tray menu.
# Usage: tools/look-screenshots.sh [FOLDER]   (default: docs/screenshots)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

out="${1:-$GOLD_ROOT/docs/screenshots}"
mkdir -p "$out"
gold_install_packages "${GOLD_RUN_PACKAGES[@]}" xdotool
gold_configure
gold_make goldticker goldbrowser demoportal

trap gold_stop_all EXIT
gold_start_display openbox
gold_start_demo_and_copy_ticker "$GOLD_BUILD"
folder=$(dirname "$TICKER_COPY")

# Waits until the strip shows two quotes' worth of refreshes, then prints its window id.
strip_window() {
    local id="" _
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name 'Velmora' 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || { echo "the strip did not show" >&2; return 1; }
    sleep 5 # a few refreshes: quotes and arrows on the strip
    echo "$id"
}

# Crops the screen around window $1 (plus $3 pixels) into picture $2.
shoot() {
    local id="$1" picture="$2" margin="${3:-6}" x y w h
    eval "$(xdotool getwindowgeometry --shell "$id")"
    x=$((X - margin)) y=$((Y - margin)) w=$((WIDTH + 2 * margin)) h=$((HEIGHT + 2 * margin))
    ((x < 0)) && x=0
    ((y < 0)) && y=0
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/$picture"
    echo "$out/$picture"
}

# The ticker with [Look] $1 (lines of KEY=VALUE separated by spaces), its picture $2.
look() {
    local lines="$1" picture="$2" pid id
    printf '[ShowForm]\r\nShow=1\r\n[Look]\r\n' >"$folder/GoldCfg.ini"
    for line in $lines; do printf '%s\r\n' "$line" >>"$folder/GoldCfg.ini"; done
    "$TICKER_COPY" >/dev/null 2>&1 &
    pid=$!
    id=$(strip_window)
    shoot "$id" "$picture"
    gold_stop_pid "$pid"
}

look "Theme=Blue" strip-theme-blue.png
look "Theme=Dark" strip-theme-dark.png
look "Theme=Light" strip-theme-light.png
look "LowKey=1 CnyLabel=A UsdLabel=B" strip-lowkey.png
look "Theme=Dark Size=150" strip-theme-dark-150.png

# The settings window, opened from the tray menu's first item, beside the strip.
printf '[ShowForm]\r\nShow=1\r\n[Keys]\r\nBossKey=Ctrl+Alt+G\r\n[Proxy]\r\nMode=Manual\r\nHost=proxy.corp\r\nPort=3128\r\nUser=trader\r\n' \
    >"$folder/GoldCfg.ini"
"$TICKER_COPY" >/dev/null 2>&1 &
pid=$!
GOLD_PIDS+=("$pid")
strip_window >/dev/null
icon=""
for _ in $(seq 100); do
    # The tray icon: the program's small window inside the tray host.
    for id in $(xdotool search --pid "$pid" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" -le 32 ] && [ "$HEIGHT" -le 32 ] && [ "$X" -gt 0 ]; then icon="$id"; fi
    done
    [ -n "$icon" ] && break
    sleep 0.1
done
[ -n "$icon" ] || { echo "no tray icon" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
sleep 1
xdotool key Down Return
for _ in $(seq 100); do
    dialog=$(xdotool search --onlyvisible --name '^设置$' 2>/dev/null | head -n 1 || true)
    [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || { echo "the settings window did not open" >&2; exit 1; }
xdotool mousemove 10 1070
sleep 1
# The window with its frame and the strip beside it.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
strip=$(xdotool search --onlyvisible --name 'Velmora' | head -n 1)
sx=$(xdotool getwindowgeometry --shell "$strip" | sed -n 's/^X=//p')
sy=$(xdotool getwindowgeometry --shell "$strip" | sed -n 's/^Y=//p')
top=$((Y < sy ? Y : sy))
left=$((X < sx ? X : sx))
bottom=$((Y + HEIGHT > sy + 31 ? Y + HEIGHT : sy + 31))
right=$((X + WIDTH > sx + 286 ? X + WIDTH : sx + 286))
crop="$((right - left + 40))x$((bottom - top + 60))+$((left - 20))+$((top - 40))"
import -window root -crop "$crop" +repage "$out/settings-window.png"
echo "$out/settings-window.png"
# Its second page, the proxy.
xdotool key --window "$dialog" ctrl+Tab
sleep 1
import -window root -crop "$crop" +repage "$out/settings-window-network.png"
echo "$out/settings-window-network.png"
