#!/usr/bin/env bash
# Fails when a source file differs from what clang-format makes of it (.clang-format).
# Usage: tools/check-format.sh   (clang-format -i on the files it names mends them)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "Format check passed: ${#files[@]} files."
