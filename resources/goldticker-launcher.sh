#!/bin/sh
# Starts the gold ticker from a copy of its own in the user's data folder.
#
# The program keeps its settings (GoldCfg.ini) and notes (tarvo.txt) beside its executable,
# found through the executable's real path, so neither a symbolic link nor the installed
# program in /usr/lib/goldticker, which users cannot write to, will do. Each user therefore
# runs a copy in ${XDG_DATA_HOME:-$HOME/.local/share}/goldticker/, and their two files live
# beside it. The copy is refreshed whenever the installed files differ from it (after an
# upgrade); the user's files are never touched.
set -eu

installed=/usr/lib/goldticker
# The XDG rules say a relative XDG_DATA_HOME is to be ignored.
case "${XDG_DATA_HOME:-}" in
/*) data="$XDG_DATA_HOME" ;;
*) data="$HOME/.local/share" ;;
esac
copy="$data/goldticker"

mkdir -p "$copy"
for file in goldticker goldbrowser.so; do
    [ -f "$installed/$file" ] || continue
    if ! cmp -s "$installed/$file" "$copy/$file"; then
        # Written beside and renamed over: a copy that is running keeps its old file, and a
        # half-written file is never started.
        cp "$installed/$file" "$copy/$file.new.$$"
        chmod 755 "$copy/$file.new.$$"
        mv -f "$copy/$file.new.$$" "$copy/$file"
    fi
done

exec "$copy/goldticker" "$@"
