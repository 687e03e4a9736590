#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs every test suite (those of the
# X server under each window manager); then checks the Windows files and the format, runs the
# suites again under the sanitizers and runs the fuzzers.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

gold_install_packages "${GOLD_RUN_PACKAGES[@]}" "${GOLD_TEST_PACKAGES[@]}"
# Line tables are all the debug information a failing test's stack trace needs, and they
# make the compiler a fifth faster than full debug information.
gold_configure -DGOLD_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
gold_make

# The suites on Qt's offscreen platform; then those that need a real X server, under each
# window manager in turn (they place and stack windows differently), on a virtual display.
trap gold_stop_all EXIT
ctest --test-dir "$GOLD_BUILD" --output-on-failure -j2 --timeout 300 -LE x11
for wm in ${GOLD_WINDOW_MANAGERS:-openbox icewm fluxbox}; do
    echo "== X server suites under $wm"
    gold_start_display "$wm"
    ctest --test-dir "$GOLD_BUILD" --output-on-failure --timeout 300 -L x11
    gold_stop_all
done

# Nothing here builds the Windows implementation of the platform layer; this at least compiles it.
"$GOLD_ROOT/tools/check-windows.sh"

# Every source as clang-format makes it.
"$GOLD_ROOT/tools/check-format.sh"

# The same suites built with ASan and UBSan; LeakSanitizer reports at each suite's exit.
GOLD_BUILD_ASAN="${GOLD_BUILD_ASAN:-$GOLD_ROOT/build-asan}"
cmake -S "$GOLD_ROOT" -B "$GOLD_BUILD_ASAN" -G Ninja -DGOLD_SANITIZE=ON -DGOLD_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build "$GOLD_BUILD_ASAN" -j"$(nproc)" --target gold_suites
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:print_stacktrace=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$GOLD_ROOT/tests/lsan.supp:print_suppressions=0"
# tst_browser is left out: the browser engine's Chromium is not built with ASan and trips it
# inside its own code (a new/delete size mismatch in QtWebEngineCore).
ctest --test-dir "$GOLD_BUILD_ASAN" --output-on-failure -j2 --timeout 300 -LE x11
gold_start_display openbox
ctest --test-dir "$GOLD_BUILD_ASAN" --output-on-failure --timeout 300 -L x11 -E '^tst_browser$'
gold_stop_all

# A short fuzzing pass; tools/run-fuzzers.sh alone runs longer (FUZZ_SECONDS=600).
FUZZ_SECONDS="${FUZZ_SECONDS:-10}" "$GOLD_ROOT/tools/run-fuzzers.sh"
