#!/usr/bin/env bash
# Compiles the Windows platform file with the MinGW-w64 cross compiler, syntax only, so a
# mistake in it shows on this machine although nothing here links or runs it.
# Usage: tools/check-windows.sh [file.cpp ...]   (default: platform/platform_win.cpp)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

CXX_WIN="${CXX_WIN:-x86_64-w64-mingw32-g++}"
QT_INCLUDE="${QT_INCLUDE:-/usr/include/x86_64-linux-gnu/qt6}"

command -v "$CXX_WIN" >/dev/null || gold_install_packages g++-mingw-w64-x86-64

# Qt's headers come from the Linux packages: qsystemdetection.h derives Q_OS_WIN from the
# compiler's own _WIN32 and the Linux qconfig.h only names optional features, so no extra
# defines are needed. They are system headers (-isystem) as in a real build, which also keeps
# GCC's dllimport notes about Qt's friend declarations out of -Werror.
# -Wmissing-declarations catches a definition whose signature drifted from platform.h, which
# compiles alone but would not link.
# curl's headers live in the multiarch folder; only they are taken from there, not the Linux
# system headers beside them.
curl_shim=$(mktemp -d)
trap 'rm -rf "$curl_shim"' EXIT
ln -s /usr/include/x86_64-linux-gnu/curl "$curl_shim/curl"

flags=(
    -std=c++20 -fsyntax-only
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-qual -Werror
    -Wmissing-declarations
    -DQT_NO_KEYWORDS -DQT_USE_QSTRINGBUILDER -DQT_NO_CAST_FROM_ASCII
    -I"$GOLD_ROOT" -I"$GOLD_BUILD/generated"
    -isystem "$QT_INCLUDE" -isystem "$QT_INCLUDE/QtCore" -isystem "$QT_INCLUDE/QtGui"
    -isystem "$QT_INCLUDE/QtWidgets" -isystem "$curl_shim"
)

files=("$@")
# The Windows platform file, and every portable source the Windows build compiles.
[ ${#files[@]} -gt 0 ] || files=("$GOLD_ROOT/platform/platform_win.cpp" "$GOLD_ROOT"/ticker/*.cpp
    "$GOLD_ROOT"/portal/*.cpp "$GOLD_ROOT/app/main.cpp")
for file in "${files[@]}"; do
    "$CXX_WIN" "${flags[@]}" "$file"
    echo "Windows compile check passed: ${file#"$GOLD_ROOT"/}"
done
