#!/usr/bin/env bash
# Makes the installer from the portable folder: makensis PAYLOAD VERSION_NSH OUTFILE
#   PAYLOAD      the folder the zip is made of (its files are the installer's)
#   VERSION_NSH  version.nsh, written by CMake into the Windows build folder
#   OUTFILE      the installer to write
# The list of the folder's files becomes two macros, one that installs them and one that
# removes exactly them, so the uninstaller touches nothing else.
set -euo pipefail
payload=$(cd "$1" && pwd)
version_nsh=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
outfile=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

files=$(mktemp --suffix=.nsh)
trap 'rm -f "$files"' EXIT
# NSIS takes "$" for its variables: a file name with one, or with a quote, is refused here.
if (cd "$payload" && find . -name '*[$"`]*' | grep -q .); then
    echo "a file name in $payload has a character the installer script cannot hold" >&2
    exit 1
fi
{
    echo '!macro GOLD_INSTALL_FILES'
    (cd "$payload" && find . -type d | sort) | while read -r dir; do
        dir=${dir#.}
        echo "    SetOutPath \"\$INSTDIR${dir//\//\\}\""
        (cd "$payload/.$dir" && find . -maxdepth 1 -type f | sort) | while read -r file; do
            echo "    File \"\${GOLD_PAYLOAD}$dir/${file#./}\""
        done
    done
    echo '!macroend'
    echo '!macro GOLD_REMOVE_FILES'
    (cd "$payload" && find . -type f | sort) | while read -r file; do
        file=${file#.}
        echo "    Delete \"\$INSTDIR${file//\//\\}\""
    done
    # The deepest folders first; each goes only when empty.
    (cd "$payload" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
        dir=${dir#.}
        echo "    RMDir \"\$INSTDIR${dir//\//\\}\""
    done
    echo '!macroend'
} >"$files"

makensis -V2 -INPUTCHARSET UTF8 -DGOLD_PAYLOAD="$payload" -DGOLD_FILES="$files" \
    -DGOLD_VERSION_NSH="$version_nsh" -DGOLD_OUTFILE="$outfile" \
    -DGOLD_ICON="$here/../../../resources/goldticker.ico" "$here/goldticker.nsi"
