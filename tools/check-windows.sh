#!/usr/bin/env bash
# Compiles the Windows platform files and every portable source the Windows build compiles
# with the MinGW-w64 cross compiler, syntax only, so a mistake shows on this machine although
# nothing here links or runs them.
# Usage: tools/check-windows.sh [file.cpp ...]   (default: all of them)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The POSIX threads flavour, as the Windows build uses: the other has no std::thread or mutex.
CXX_WIN="${CXX_WIN:-x86_64-w64-mingw32-g++-posix}"
QT_INCLUDE="${QT_INCLUDE:-/usr/include/x86_64-linux-gnu/qt6}"

command -v "$CXX_WIN" >/dev/null || gold_install_packages g++-mingw-w64-x86-64-posix

# Qt's headers come from the Linux packages: qsystemdetection.h derives Q_OS_WIN from the
# compiler's own _WIN32 and the Linux qconfig.h only names optional features, so no extra
# defines are needed. They are system headers (-isystem) as in a real build, which also keeps
# GCC's dllimport notes about Qt's friend declarations out of -Werror.
# -Wmissing-declarations catches a definition whose signature drifted from its header, which
# compiles alone but would not link.
# curl's headers live in the multiarch folder; only they are taken from there, not the Linux
# system headers beside them.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s /usr/include/x86_64-linux-gnu/curl "$work/curl"
# SQLite's header is Debian's, as the Windows build's (built from the same source).
ln -s /usr/include/sqlite3.h "$work/sqlite3.h"

flags=(
    -std=c++20
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-qual -Werror
    -Wmissing-declarations
    -DQT_NO_KEYWORDS -DQT_USE_QSTRINGBUILDER -DQT_NO_CAST_FROM_ASCII
    -I"$GOLD_ROOT" -I"$GOLD_BUILD/generated"
    -isystem "$QT_INCLUDE" -isystem "$QT_INCLUDE/QtCore" -isystem "$QT_INCLUDE/QtGui"
    -isystem "$QT_INCLUDE/QtWidgets" -isystem "$work"
)
# The moc output the sources include comes from the Linux build (moc writes the same code for
# either system).
while IFS= read -r -d '' dir; do
    flags+=(-iquote "$dir")
done < <(find "$GOLD_BUILD" -path "$GOLD_BUILD/tests" -prune -o -type d -path '*_autogen/include' -print0)

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    files=("$GOLD_ROOT"/platform/system/system_win.cpp "$GOLD_ROOT"/platform/system/autostart_win.cpp "$GOLD_ROOT"/platform/system/executablefolder.cpp
        "$GOLD_ROOT"/platform/system/gb18030.cpp "$GOLD_ROOT"/platform/system/textencoding.cpp
        "$GOLD_ROOT"/platform/system/switchtimer.cpp
        "$GOLD_ROOT"/platform/desktop/desktop_win.cpp "$GOLD_ROOT"/platform/desktop/errorbox.cpp
        "$GOLD_ROOT"/platform/desktop/hotkey_win.cpp "$GOLD_ROOT"/platform/desktop/sound_win.cpp
        "$GOLD_ROOT"/platform/desktop/clickthrough_win.cpp
        "$GOLD_ROOT"/platform/desktop/placement.cpp "$GOLD_ROOT"/platform/desktop/placekeeper.cpp
        "$GOLD_ROOT"/resources/pictures.cpp
        "$GOLD_ROOT"/ticker/core/*.cpp "$GOLD_ROOT"/portal/core/*.cpp "$GOLD_ROOT"/settings/*.cpp
        "$GOLD_ROOT"/ticker/*.cpp "$GOLD_ROOT"/portal/*.cpp "$GOLD_ROOT"/app/*.cpp)
fi
# The Qt headers most files read, compiled once. The Windows files go without them, so that a
# missing include there shows although no Windows build runs here; the others are built on
# Linux as well, where a missing include shows.
printf '#include <%s>\n' QObject QString QApplication QWidget >"$work/common.h"
"$CXX_WIN" "${flags[@]}" -x c++-header "$work/common.h" -o "$work/common.h.gch"

# Two at a time: each file is a compiler run of its own.
export CXX_WIN GOLD_ROOT work
printf '%s\0' "${files[@]}" | xargs -0 -n1 -P2 bash -c '
    file="${*: -1}" pch=(-Winvalid-pch -include "$work/common.h")
    [[ "$file" != *_win.cpp ]] || pch=()
    "$CXX_WIN" -fsyntax-only "${pch[@]}" "$@" && echo "Windows compile check passed: ${file#"$GOLD_ROOT"/}"
' check "${flags[@]}"
