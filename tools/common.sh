# Shared by run-ticker.sh and run-tests.sh: the Debian packages, the build, a virtual display.
# shellcheck shell=bash

GOLD_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GOLD_BUILD="${GOLD_BUILD:-$GOLD_ROOT/build}"

# What building and running the program needs, a virtual display with a window manager and a
# tray host included (for a machine without a display) and the screenshot tool.
GOLD_RUN_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-webengine-dev libcurl4-openssl-dev libxcb1-dev
    libgl1-mesa-dri fonts-wqy-microhei
    xvfb xauth openbox trayer x11-utils imagemagick
)
# What the tests and checks add: pointer and key events, a second window manager, the
# fuzzing, formatting and cross compilers, the benchmarks' tools.
GOLD_TEST_PACKAGES=(
    xdotool icewm fluxbox curl bc
    clang libclang-rt-14-dev clang-format g++-mingw-w64-x86-64
)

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
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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
gold_stop_all() {
    local pid
    for ((i = ${#GOLD_PIDS[@]} - 1; i >= 0; i--)); do
        pid="${GOLD_PIDS[i]}"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    GOLD_PIDS=()
    [ ${#GOLD_TMPDIRS[@]} -eq 0 ] || rm -rf "${GOLD_TMPDIRS[@]}"
    GOLD_TMPDIRS=()
}

# Starts Xvfb on a free display with the window manager $1 (openbox, icewm or fluxbox; openbox
# when none is named) and a tray host, and exports DISPLAY. The window manager keeps its files in
# a folder of its own, not in the user's home. Each is waited for up to 30 s: a loaded machine
# can take a while to start them.
gold_start_display() {
    local wm="${1:-openbox}" n home _
    n=$((90 + RANDOM % 400))
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    GOLD_PIDS+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 300); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    home=$(mktemp -d)
    GOLD_TMPDIRS+=("$home")
    case "$wm" in
    openbox)
        HOME="$home" openbox >/dev/null 2>&1 &
        GOLD_PIDS+=($!)
        trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel \
            --height 24 --transparent false --tint 0x303030 >/dev/null 2>&1 &
        GOLD_PIDS+=($!)
        ;;
    icewm | fluxbox) # each has a tray in its own bar
        HOME="$home" "$wm" >/dev/null 2>&1 &
        GOLD_PIDS+=($!)
        ;;
    *)
        echo "unknown window manager: $wm" >&2
        return 1
        ;;
    esac
    # The window manager is there once it announces itself on the root window.
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "$wm did not start" >&2
    return 1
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
