#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs every test suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

gold_install_packages
gold_build -DGOLD_WERROR=ON

# The suites that need a real X server share one virtual display with a window manager and a
# tray host; the others run on Qt's offscreen platform.
trap gold_stop_all EXIT
gold_start_display
ctest --test-dir "$GOLD_BUILD" --output-on-failure -j2 --timeout 300
