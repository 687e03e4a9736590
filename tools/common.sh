# Shared by run-ticker.sh and run-tests.sh: the Debian packages, the build, a virtual display.
# shellcheck shell=bash

GOLD_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GOLD_BUILD="${GOLD_BUILD:-$GOLD_ROOT/build}"

GOLD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-webengine-dev libcurl4-openssl-dev libxcb1-dev
    libgl1-mesa-dri fonts-wqy-microhei
    xvfb xauth openbox trayer xdotool x11-utils imagemagick curl bc
    clang libclang-rt-14-dev g++-mingw-w64-x86-64
)

# Installs the packages that are missing (apt-get; as root, or through sudo).
gold_install_packages() {
    local missing=()
    for pkg in "${GOLD_PACKAGES[@]}" "$@"; do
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

# Configures and builds into $GOLD_BUILD; extra arguments go to cmake's configure step.
gold_build() {
    cmake -S "$GOLD_ROOT" -B "$GOLD_BUILD" -G Ninja "$@" >/dev/null
    cmake --build "$GOLD_BUILD" -j"$(nproc)"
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

# Starts Xvfb on a free display with a window manager and a tray host; exports DISPLAY.
gold_start_display() {
    local n=$((90 + RANDOM % 400))
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    GOLD_PIDS+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    openbox >/dev/null 2>&1 &
    GOLD_PIDS+=($!)
    trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel \
        --height 24 --transparent false --tint 0x303030 >/dev/null 2>&1 &
    GOLD_PIDS+=($!)
    sleep 1
}

# For the benchmarks: the demo portal, then a copy of the ticker from build folder $1 in a
# folder of its own, with the box "不自动弹出此窗口" ticked so the portal does not open by itself
# after 20 s. Sets TICKER to the ticker's process id.
gold_start_demo_and_ticker() {
    local build="$1" workdir
    "$build/demoportal" >/dev/null &
    GOLD_PIDS+=($!)
    workdir=$(mktemp -d)
    GOLD_TMPDIRS+=("$workdir")
    printf '[ShowForm]\r\nShow=1\r\n' > "$workdir/GoldCfg.ini"
    cp "$build/goldticker" "$build/goldbrowser.so" "$workdir/"
    "$workdir/goldticker" >/dev/null 2>&1 &
    TICKER=$!
    GOLD_PIDS+=($TICKER)
}
