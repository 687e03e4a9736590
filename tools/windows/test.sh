#!/usr/bin/env bash
# Builds the Windows program when needed (build.sh), runs its suites under Wine, then runs
# goldticker.exe from the unzipped folder against the demo portal on 127.0.0.1 and checks what
# a user would see: the strip where it belongs with live quotes, the companion program started,
# a double-click opening the portal, a link going to the default browser, and the settings and
# notes files written at exit in the Chinese code page.
# Environment: as build.sh; GOLD_WINDOWS_SUITES limits the suites run (names, space-separated).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/deps.sh"
stage_start=$SECONDS

bash "$GOLD_WIN_DIR/build.sh"
GOLD_BUILD_WINDOWS="${GOLD_BUILD_WINDOWS:-$GOLD_ROOT/build-windows}"
trap gold_win_failed EXIT
gold_install_packages xvfb xauth openbox trayer x11-utils xdotool imagemagick unzip

work=$(mktemp -d)
GOLD_TMPDIRS+=("$work")
# A Wine prefix of this run's own; its server stays up between the runs below (-p), so each
# start is quick, and ends with the prefix.
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
    wineserver -k 2>/dev/null || true
    gold_stop_all
}
trap 'gold_win_failed; stop_wine' EXIT
# Wine needs a display for any window, also for the suites on Qt's offscreen platform; the
# program's checks below use the same one (Wine's desktop process stays on the display it
# started on).
gold_start_display openbox
gold_win_step "making a Wine prefix"
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1

# The Chinese locale: the ANSI code page is 936 (GBK), as on the users' systems.
chinese=(env LC_ALL=zh_CN.UTF-8)

# --- The suites ----------------------------------------------------------------------------
# The notes and exit suites run again under the default locale (code page 1252), where Chinese
# text cannot be ANSI.
# tst_feedclient skips, under Wine only, its rows that need what Wine's sockets do not do: a
# reset from the suite's server (Wine's closesocket sends a FIN despite SO_LINGER 0) and the
# byte cap, which reads SIO_TCP_INFO (missing there). tst_autostart writes the user's Run key in
# this prefix and puts back what it held.
suites=(${GOLD_WINDOWS_SUITES:-tst_docking tst_autostart tst_freshness tst_quotehistory tst_pricealerts
    tst_iniinteger tst_feedtext tst_feedresponse tst_feedclient tst_feedcheck tst_notescodec
    tst_notesfile tst_exit tst_stripwindow tst_portalwindow tst_alerts tst_quotes tst_quotechart})
failed=()
passed=0
run_suite() {
    local label="$1" suite="$2"
    shift 2
    local log="$work/$suite-$label.log" platform=()
    # The window suites take Qt's offscreen platform from their arguments, as on Linux from
    # the environment (which Wine does not pass to Qt's platform choice).
    case "$suite" in
    tst_stripwindow | tst_portalwindow | tst_exit | tst_alerts | tst_quotes | tst_quotechart)
        platform=(-platform offscreen) ;;
    esac
    # The results into a file: what a Windows console program writes to a redirected standard
    # output does not all arrive through Wine.
    if (cd "$GOLD_BUILD_WINDOWS/tests" && timeout 300 "$@" \
        wine "./$suite.exe" "${platform[@]}" -o "$(winepath -w "$log"),txt") >"$log.wine" 2>&1; then
        echo "   $suite ($label): $(grep -a '^Totals' "$log" | tr -d '\r')"
        passed=$((passed + 1))
    else
        echo "   $suite ($label) FAILED:"
        tr -d '\r' <"$log" | grep -aE 'FAIL!|Loc:|Actual|Expected|Totals|QFATAL|QWARN' | head -n 40 \
            | sed 's/^/      /' || tail -n 20 "$log"
        failed+=("$suite ($label)")
    fi
}
gold_win_step "running the suites under Wine"
for suite in "${suites[@]}"; do
    run_suite "code page 936" "$suite" "${chinese[@]}"
done
for suite in tst_notescodec tst_notesfile tst_exit; do
    [[ " ${suites[*]} " == *" $suite "* ]] && run_suite "code page 1252" "$suite" env LC_ALL=C
done

# --- The program from its zip, against the demo portal --------------------------------------
if [ ${#failed[@]} -gt 0 ]; then
    echo "Windows suites failed: ${failed[*]}" >&2
    exit 1
fi

gold_win_step "building the demo portal (Linux)"
if [ ! -x "$GOLD_BUILD/demoportal" ]; then
    gold_configure -DCMAKE_BUILD_TYPE=RelWithDebInfo
    gold_make demoportal
fi
"$GOLD_BUILD/demoportal" >/dev/null &
GOLD_PIDS+=($!)
gold_wait_for_port 8066

gold_win_step "starting goldticker.exe from the unzipped folder on a virtual display"
app="$work/app"
mkdir -p "$app"
unzip -q "$GOLD_BUILD_WINDOWS/goldticker-win64.zip" -d "$app"
app="$app/goldticker-win64"
# The box "不自动弹出此窗口" ticked, so that the portal does not open by itself.
printf '[ShowForm]\r\nShow=1\r\n' >"$app/GoldCfg.ini"
# No notes file: the exit command writes the panel's first text, Chinese, in the ANSI code page.
cp "$GOLD_BUILD_WINDOWS/testcompanion.exe" "$app/terminal.exe"
(cd "$app" && exec "${chinese[@]}" wine goldticker.exe) >"$work/ticker.log" 2>&1 &
ticker=$!
GOLD_PIDS+=($ticker)

# The strip: the one 286 x 31 window on the screen.
strip=""
for _ in $(seq 600); do
    # (awk reads to the end: a reader that stops early would fail the pipe)
    strip=$( { xwininfo -root -tree 2>/dev/null || true; } | awk '/ 286x31\+/ && !w { w = $1 } END { print w }')
    [ -n "$strip" ] && [[ "$(xwininfo -id "$strip" 2>/dev/null)" == *"Map State: IsViewable"* ]] && break
    strip=""
    sleep 0.1
done
if [ -z "$strip" ]; then
    echo "the strip did not show; the program's windows:" >&2
    xwininfo -root -tree | grep -a goldticker >&2 || true
    tail -n 20 "$work/ticker.log" >&2
    exit 1
fi
read -r sx sy < <(xwininfo -id "$strip" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')
expected_x=$((1920 / 2 - 286 / 2)) expected_y=$((1080 / 2 - 31 / 2))
echo "   strip at ($sx, $sy), centred would be ($expected_x, $expected_y)"
[ "$sx" -eq "$expected_x" ] && [ "$sy" -eq "$expected_y" ] || { echo "the strip is not centred" >&2; exit 1; }

# Wine maps a frameless tool window unmanaged (no window manager frames it, no taskbar lists
# it, above managed windows) or, where the manager takes it, asks for above and skip-taskbar.
if [[ "$(xwininfo -id "$strip")" == *"Override Redirect State: yes"* ]]; then
    echo "   strip: unmanaged (override-redirect): no taskbar entry, above managed windows"
else
    states=$(xprop -id "$strip" _NET_WM_STATE)
    [[ "$states" == *_NET_WM_STATE_ABOVE* && "$states" == *_NET_WM_STATE_SKIP_TASKBAR* ]] \
        || { echo "strip not topmost or on the taskbar: $states" >&2; exit 1; }
    echo "   strip: $states"
fi

gold_win_step "checking the companion program and live quotes"
for _ in $(seq 300); do
    [ -f "$app/ran" ] && break
    sleep 0.1
done
[ "$(cat "$app/ran" 2>/dev/null)" = started ] || { echo "terminal.exe was not started" >&2; exit 1; }
echo "   terminal.exe started"
# The demo portal's quotes move every 3 s: the strip's picture changes while they arrive.
shot() { import -window root -crop "286x31+$sx+$sy" +repage "$1"; }
shot "$work/strip-0.png"
changed=""
for _ in $(seq 30); do
    sleep 1
    shot "$work/strip-1.png"
    if [ "$(compare -metric AE "$work/strip-0.png" "$work/strip-1.png" null: 2>&1 || true)" != 0 ]; then
        changed=yes
        break
    fi
done
[ -n "$changed" ] || { echo "the quotes on the strip did not change in 30 s" >&2; exit 1; }
cp "$work/strip-1.png" "$GOLD_BUILD_WINDOWS/strip-windows.png"
echo "   quotes change on the strip; picture: $GOLD_BUILD_WINDOWS/strip-windows.png"

gold_win_step "ending the program as Windows asks a program to close, and reading its files"
wine taskkill /im goldticker.exe >/dev/null 2>&1 || true
for _ in $(seq 300); do
    kill -0 "$ticker" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$ticker" 2>/dev/null; then
    import -window root "$GOLD_BUILD_WINDOWS/not-ended.png"
    echo "goldticker.exe did not end when asked to close (screen: $GOLD_BUILD_WINDOWS/not-ended.png)" >&2
    exit 1
fi
# The exit command wrote the settings through the system's functions: the box as it was, and
# the strip's place.
ini=$(tr -d '\r' <"$app/GoldCfg.ini")
[[ "$ini" == *"[ShowForm]"*"Show=1"* && "$ini" == *"[Strip]"*"Left=$sx"*"Top=$sy"* ]] \
    || { echo "GoldCfg.ini not as the exit command writes it: $ini" >&2; exit 1; }
# GBK on disk: no UTF-8 mark, and the Chinese line reads back through GBK.
[ "$(head -c 3 "$app/tarvo.txt" | od -An -tx1 | tr -d ' ')" != efbbbf ] \
    && iconv -f GBK -t UTF-8 "$app/tarvo.txt" | grep -q '您的交易计划与备忘录' \
    || { echo "tarvo.txt is not GBK: $(od -An -tx1 "$app/tarvo.txt" | head -n 3)" >&2; exit 1; }
echo "   the program ended; GoldCfg.ini written (the strip at ($sx, $sy)), tarvo.txt in GBK"

stop_wine
trap - EXIT
echo "== Windows stage passed in $((SECONDS - stage_start)) s"
# The suite runs and the program's own check.
echo "windows: $((passed + 1)) passed, 0 failed"
