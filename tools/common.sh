# Shared by run-ticker.sh and run-tests.sh: the Debian packages, the build, a virtual display.
# shellcheck shell=bash

GOLD_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GOLD_BUILD="${GOLD_BUILD:-$GOLD_ROOT/build}"

# What building and running the program needs, a virtual display with a window manager and a
# tray host included (for a machine without a display) and the screenshot tool.
GOLD_RUN_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-webengine-dev libcurl4-openssl-dev libsqlite3-dev libxcb1-dev libxcb-randr0-dev libxcb-shape0-dev
    libgl1-mesa-dri fonts-wqy-microhei
    xvfb xauth openbox trayer x11-utils imagemagick
)
# What the tests and checks add: pointer and key events, more window managers, an X server of
# two monitors, a private session bus, the fuzzing, formatting and cross compilers, the
# benchmarks' tools; real proxies and their network (tools/proxy-rig.sh), a secret store.
GOLD_TEST_PACKAGES=(
    xdotool icewm fluxbox curl bc dbus-daemon
    tinyproxy microsocks socat iproute2 gnome-keyring
    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
    clang libclang-rt-14-dev clang-format g++-mingw-w64-x86-64-posix ccache
)

# The compiler cache (used where installed, see CMakeLists.txt) takes paths inside the clone as
# relative to its root, so every clone of the project shares what it holds; the precompiled
# headers of the suites are cached too.
export CCACHE_BASEDIR="$GOLD_ROOT" CCACHE_NOHASHDIR=true \
    CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

# Installs the packages given that are missing (apt-get; as root, or through sudo).
gold_install_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    # Another install on the machine holds the lock for a while; wait for it.
    "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# Configures $GOLD_BUILD with the cmake options given; then gold_make builds targets in it.
gold_configure() {
    cmake -S "$GOLD_ROOT" -B "$GOLD_BUILD" -G Ninja "$@" >/dev/null
}

# Builds the targets given (all when none) in $GOLD_BUILD.
gold_make() {
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake --build "$GOLD_BUILD" -j"$(nproc)" "${targets[@]}"
}

# Waits until something listens on 127.0.0.1:$1, at most 20 s.
gold_wait_for_port() {
    local _
    for _ in $(seq 200); do
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
        sleep 0.1
    done
    echo "nothing listens on 127.0.0.1:$1" >&2
    return 1
}

GOLD_PIDS=()
GOLD_TMPDIRS=()

# Ends process $1: asked first, then told after 5 s. A window manager whose X server has gone
# can sleep through the request, and waiting on it for ever would hang the script.
gold_stop_pid() {
    local pid="$1" _
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        # Ended once it is gone or a zombie (kill -0 still reaches a zombie).
        case "$(ps -o stat= -p "$pid" 2>/dev/null)" in "" | Z*) break ;; esac
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

gold_stop_all() {
    local i
    for ((i = ${#GOLD_PIDS[@]} - 1; i >= 0; i--)); do
        gold_stop_pid "${GOLD_PIDS[i]}"
    done
    GOLD_PIDS=()
    [ ${#GOLD_TMPDIRS[@]} -eq 0 ] || rm -rf "${GOLD_TMPDIRS[@]}"
    GOLD_TMPDIRS=()
}

# Waits up to 30 s for "$@" to succeed while process $GOLD_WAIT_PID lives; false when it ended
# or the time ran out.
gold_wait_while_alive() {
    local _
    for _ in $(seq 300); do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$GOLD_WAIT_PID" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Starts an X server ("$@": its program and options) on a display it picks itself and exports
# DISPLAY. Letting the server pick, rather than guessing a free number, leaves no race with
# another server starting or ending at the same moment. Its output goes to a log in $1's folder
# of logs, shown when it does not start.
gold_start_x_server() {
    local logs="$1" number _
    shift
    "$@" -displayfd 3 -nolisten tcp 3>"$logs/display" >"$logs/xserver.log" 2>&1 &
    GOLD_PIDS+=($!)
    GOLD_WAIT_PID=$!
    if ! gold_wait_while_alive test -s "$logs/display"; then
        echo "the X server ($1) did not start:" >&2
        tail -n 20 "$logs/xserver.log" >&2
        return 1
    fi
    number=$(head -n 1 "$logs/display")
    export DISPLAY=":$number"
    if ! gold_wait_while_alive xdpyinfo; then
        echo "the X server ($1) on $DISPLAY does not answer:" >&2
        tail -n 20 "$logs/xserver.log" >&2
        return 1
    fi
}

# Starts the window manager $1 (openbox, icewm or fluxbox) and a tray host on $DISPLAY, with
# its files in folder $2 rather than the user's home; waits until it has announced itself.
gold_start_window_manager() {
    local wm="$1" home="$2"
    case "$wm" in
    openbox)
        HOME="$home" openbox >"$home/wm.log" 2>&1 &
        GOLD_PIDS+=($!)
        GOLD_WAIT_PID=$!
        trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel \
            --height 24 --transparent false --tint 0x303030 >/dev/null 2>&1 &
        GOLD_PIDS+=($!)
        ;;
    icewm) # a tray in its own bar
        HOME="$home" icewm >"$home/wm.log" 2>&1 &
        GOLD_PIDS+=($!)
        GOLD_WAIT_PID=$!
        ;;
    fluxbox) # a tray in its own bar
        # Without a background of its own: otherwise fluxbox has fbsetbg paint the root with
        # whatever image program it finds (ImageMagick's display here) and pop up xmessage
        # tips, processes that load the machine and outlive the display. The config version
        # spares it its update script.
        mkdir -p "$home/.fluxbox"
        printf 'background: none\n' >"$home/.fluxbox/overlay"
        printf 'session.styleOverlay: %s\nsession.configVersion: 13\n' \
            "$home/.fluxbox/overlay" >"$home/.fluxbox/init"
        HOME="$home" fluxbox >"$home/wm.log" 2>&1 &
        GOLD_PIDS+=($!)
        GOLD_WAIT_PID=$!
        ;;
    *)
        echo "unknown window manager: $wm" >&2
        return 1
        ;;
    esac
    # The window manager is there once it announces itself on the root window.
    if ! gold_wait_while_alive gold_window_manager_announced; then
        if kill -0 "$GOLD_WAIT_PID" 2>/dev/null; then
            echo "$wm did not announce itself on $DISPLAY within 30 s:" >&2
        else
            wait "$GOLD_WAIT_PID" 2>/dev/null
            echo "$wm ended (status $?) before it announced itself on $DISPLAY:" >&2
        fi
        tail -n 20 "$home/wm.log" >&2
        kill -0 "${GOLD_PIDS[0]}" 2>/dev/null || echo "(its X server had ended)" >&2
        tail -n 5 "$home/xserver.log" >&2
        return 1
    fi
}

gold_window_manager_announced() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# Starts Xvfb (one 1920 x 1080 screen) with the window manager $1 (openbox, icewm or fluxbox;
# openbox when none is named) and a tray host, and exports DISPLAY. Each is waited for up to
# 30 s: a loaded machine can take a while to start them.
gold_start_display() {
    local wm="${1:-openbox}" home
    home=$(mktemp -d)
    GOLD_TMPDIRS+=("$home")
    # -noreset: otherwise the server starts over when its last client (the readiness check)
    # disconnects, and a window manager that connects just then fails to open the display.
    gold_start_x_server "$home" Xvfb -screen 0 1920x1080x24 -noreset || return 1
    gold_start_window_manager "$wm" "$home"
}

# As gold_start_display, with two monitors side by side: a 1920 x 1080 primary screen and a
# 1280 x 1024 one right of it (RandR output DUMMY1, mode "1280x1024_gold"), on Xorg's dummy
# driver, which has RandR outputs that Qt takes for screens (Xvfb's have none).
gold_start_two_screens() {
    local wm="${1:-openbox}" home
    home=$(mktemp -d)
    GOLD_TMPDIRS+=("$home")
    mkdir -p "$home/xorg.conf.d"
    cat >"$home/xorg.conf" <<'XORG'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 3200 1080
        Modes "1920x1080"
    EndSubSection
EndSection
XORG
    gold_start_x_server "$home" Xorg -config "$home/xorg.conf" -configdir "$home/xorg.conf.d" \
        -noreset -logfile "$home/Xorg.log" || return 1
    xrandr --newmode 1280x1024_gold 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync &&
        xrandr --addmode DUMMY1 1280x1024_gold &&
        xrandr --output DUMMY1 --mode 1280x1024_gold --pos 1920x0 || {
        echo "xrandr could not add the second monitor on $DISPLAY" >&2
        return 1
    }
    # The server's record of which outputs are connected, which clients that do not probe read
    # (Wine), names the second one only after a probe: without this one Wine sees one monitor.
    xrandr >/dev/null
    gold_start_window_manager "$wm" "$home"
}

# For the benchmarks: the demo portal on its default ports, and a copy of the ticker from build
# folder $1 in a folder of its own, with the box "不自动弹出此窗口" ticked so the portal does not
# open by itself after 20 s. Sets TICKER_COPY to that copy.
gold_start_demo_and_copy_ticker() {
    local build="$1" workdir
    "$build/demoportal" >/dev/null &
    GOLD_PIDS+=($!)
    gold_wait_for_port 8066
    workdir=$(mktemp -d)
    GOLD_TMPDIRS+=("$workdir")
    printf '[ShowForm]\r\nShow=1\r\n' > "$workdir/GoldCfg.ini"
    cp "$build/goldticker" "$build/goldbrowser.so" "$workdir/"
    TICKER_COPY="$workdir/goldticker"
}

# As gold_start_demo_and_copy_ticker, and starts that copy. Sets TICKER to its process id.
gold_start_demo_and_ticker() {
    gold_start_demo_and_copy_ticker "$1"
    "$TICKER_COPY" >/dev/null 2>&1 &
    TICKER=$!
    GOLD_PIDS+=($TICKER)
}
