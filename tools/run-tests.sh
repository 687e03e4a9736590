#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs every test suite (those of the
# X server under each window manager); checks the Windows files and the format; builds the
# suites again with clang under the sanitizers, runs them, and runs the fuzzers.
#
# The suites wait on the X server and on their own servers more than they compute, so the second
# build and the Windows check run beside them at low priority, and the fuzzers beside the
# sanitizer run; each of those writes to a log of its own, shown when it ends.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

gold_install_packages "${GOLD_RUN_PACKAGES[@]}" "${GOLD_TEST_PACKAGES[@]}"
# Line tables are all the debug information a failing test's stack trace needs, and they
# make the compiler a fifth faster than full debug information.
gold_configure -DGOLD_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
gold_make

# Runs "$@" in the background, its output in a log; gold_join waits for it and shows the log.
GOLD_LOGS=$(mktemp -d)
declare -A gold_job_log=()
gold_beside() {
    local name="$1"
    shift
    "$@" >"$GOLD_LOGS/$name.log" 2>&1 &
    gold_job_log[$name]=$!
}
gold_join() {
    local name="$1" status=0
    wait "${gold_job_log[$name]}" || status=$?
    echo "== $name"
    cat "$GOLD_LOGS/$name.log"
    [ "$status" -eq 0 ] || { echo "$name failed (exit $status)" >&2; exit 1; }
}
gold_stop_jobs() {
    local pid
    for pid in "${gold_job_log[@]}"; do
        kill -- "-$pid" 2>/dev/null || true
    done
    gold_stop_all
    rm -rf "$GOLD_LOGS"
}
trap gold_stop_jobs EXIT
# Each job leads a process group of its own, so stopping it stops its compilers too.
set -m

# The sanitizer build: ASan and UBSan over the libraries and the suites, and the fuzzers (which
# steer by coverage of the same libraries) in the same tree. Then the Windows files.
GOLD_BUILD_ASAN="${GOLD_BUILD_ASAN:-$GOLD_ROOT/build-asan}"
sanitizer_build() {
    # Below the suites, which must not be starved of the processor.
    renice -n 19 "$BASHPID" >/dev/null
    CC=clang CXX=clang++ cmake -S "$GOLD_ROOT" -B "$GOLD_BUILD_ASAN" -G Ninja \
        -DGOLD_SANITIZE=ON -DGOLD_FUZZ=ON -DGOLD_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" >/dev/null
    cmake --build "$GOLD_BUILD_ASAN" -j"$(nproc)" --target gold_suites gold_fuzzers
    # Nothing here builds the Windows implementation of the platform layer; this compiles it.
    "$GOLD_ROOT/tools/check-windows.sh"
}
gold_beside sanitizer-build sanitizer_build

# The suites on Qt's offscreen platform; then those that need a real X server, under each
# window manager in turn (they place and stack windows differently), on a virtual display.
ctest --test-dir "$GOLD_BUILD" --output-on-failure -j2 --timeout 300 -LE 'x11|twoscreens|proxyrig'
# The program behind real proxies, in network namespaces where the feed is reachable only
# through them.
"$GOLD_ROOT/tools/proxy-rig.sh" "$GOLD_BUILD"
for wm in ${GOLD_WINDOW_MANAGERS:-openbox icewm fluxbox}; do
    echo "== X server suites under $wm"
    gold_start_display "$wm"
    ctest --test-dir "$GOLD_BUILD" --output-on-failure --timeout 300 -L x11
    gold_stop_all
done
# The strip on two monitors, on an X server of its own (Xorg's dummy driver): unscaled, with
# each screen's scale as Plasma on X11 exports it (QT_SCREEN_SCALE_FACTORS), and with GNOME's one
# scale for all (Xft.dpi, last: it stays on the server).
echo "== Two monitors under openbox"
gold_start_two_screens openbox
for scales in "" "DUMMY0=1.5;DUMMY1=1" "DUMMY0=1.5;DUMMY1=1.5" "DUMMY0=1;DUMMY1=1.5" \
    "DUMMY0=1.25;DUMMY1=1.75" "Xft.dpi: 144"; do
    echo "   scales: ${scales:-none}"
    if [[ "$scales" == Xft* ]]; then
        echo "$scales" | xrdb -merge
        scales=""
    fi
    QT_SCREEN_SCALE_FACTORS="$scales" \
        ctest --test-dir "$GOLD_BUILD" --output-on-failure --timeout 300 -L twoscreens
done
gold_stop_all

# Every source as clang-format makes it.
"$GOLD_ROOT/tools/check-format.sh"

gold_join sanitizer-build

# A short fuzzing pass beside the sanitizer run; tools/run-fuzzers.sh alone runs longer
# (FUZZ_SECONDS=600).
gold_beside fuzzers env GOLD_BUILD_FUZZ="$GOLD_BUILD_ASAN" FUZZ_SECONDS="${FUZZ_SECONDS:-10}" \
    "$GOLD_ROOT/tools/run-fuzzers.sh"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:print_stacktrace=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$GOLD_ROOT/tests/lsan.supp:print_suppressions=0"
# LeakSanitizer reports at each suite's exit. tst_browser and tst_browserproxy are left out: the browser engine's
# Chromium is not built with ASan and trips it inside its own code (a new/delete size mismatch
# in QtWebEngineCore).
ctest --test-dir "$GOLD_BUILD_ASAN" --output-on-failure -j2 --timeout 300 -LE 'x11|twoscreens|proxyrig'
gold_start_display openbox
ctest --test-dir "$GOLD_BUILD_ASAN" --output-on-failure --timeout 300 -L x11 -E '^tst_browser(proxy)?$'
gold_stop_all

gold_join fuzzers
