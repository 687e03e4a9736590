#!/usr/bin/env bash
# Holds the code to its layers: which folder's files may include which others' headers, no two
# files that include each other, no widgets or GUI library in the programs that need none, and
# no feed client (libcurl) in those built on the portal window alone.
# Usage: tests/check-layers.sh SOURCE_DIR [BINARY ...] [--portal BINARY ...]
set -euo pipefail
root="$1"
shift
cd "$root"

# Each folder is one library; a file may include headers of its own folder and of these.
declare -A allowed=(
    [platform/system]=""
    [platform/desktop]="platform/system"
    [resources]=""
    [ticker/core]="platform/system settings"
    [portal/core]="platform/system"
    [settings]="platform/system"
    [portal]="platform/system platform/desktop resources portal/core settings"
    [portal/browser]=""
    [ticker]="platform/system platform/desktop resources ticker/core settings"
    [app]="platform/system platform/desktop resources ticker/core portal/core settings portal ticker"
    [tools/feedcheck]="platform/system ticker/core"
    [tools/demoportal]=""
    [tools/makeimages]=""
    [testsupport]="platform/system ticker/core"
)

status=0
declare -A includes=() # "unit" -> units it includes, for the cycle check
for folder in "${!allowed[@]}"; do
    for file in "$folder"/*.h "$folder"/*.cpp; do
        [ -e "$file" ] || continue
        unit="${file%.*}"
        while IFS= read -r header; do
            [ -e "$header" ] || continue # generated or system headers
            target="$(dirname "$header")"
            if [ "$target" != "$folder" ] && [[ " ${allowed[$folder]} " != *" $target "* ]]; then
                echo "layers: $file includes $header ($folder may not depend on $target)"
                status=1
            fi
            includes[$unit]+=" ${header%.*}"
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    done
done

for unit in "${!includes[@]}"; do
    for other in ${includes[$unit]}; do
        if [ "$other" != "$unit" ] && [[ " ${includes[$other]:-} " == *" $unit "* ]]; then
            echo "layers: $unit and $other include each other"
            status=1
        fi
    done
done

portal=false
for binary in "$@"; do
    if [ "$binary" = --portal ]; then
        portal=true
    elif $portal; then
        if ldd "$binary" | grep -E 'libcurl'; then
            echo "layers: $binary links the feed client, though the portal window has no use for it"
            status=1
        fi
    elif ldd "$binary" | grep -E 'libQt6(Gui|Widgets|OpenGL|DBus)|libxcb\.so'; then
        echo "layers: $binary links window-system libraries it has no use for"
        status=1
    fi
done

[ "$status" -eq 0 ] && echo "layers: all dependencies point one way"
exit "$status"
