#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a bounded time.
# Exits non-zero when any of them crashes, leaks or finds a broken invariant; the input that
# did it is left in $GOLD_BUILD_FUZZ/artifacts/ (replay: build-fuzz/fuzz/<target> <file>).
#
#   tools/run-fuzzers.sh                      20 s per target
#   FUZZ_SECONDS=600 tools/run-fuzzers.sh     the longer run
#   tools/run-fuzzers.sh fuzz_notes           only the targets named
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
GOLD_BUILD_FUZZ="${GOLD_BUILD_FUZZ:-$GOLD_ROOT/build-fuzz}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] \
    || targets=(fuzz_feedtext fuzz_feedresponse fuzz_notes fuzz_profile fuzz_flag)

command -v clang++ >/dev/null || gold_install_packages clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S "$GOLD_ROOT" -B "$GOLD_BUILD_FUZZ" -G Ninja \
    -DGOLD_FUZZ=ON -DGOLD_BUILD_TESTS=OFF >/dev/null
cmake --build "$GOLD_BUILD_FUZZ" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:print_stacktrace=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

failed=()
for target in "${targets[@]}"; do
    # New inputs go to a working corpus in the build tree; the committed seeds stay as they are.
    corpus="$GOLD_BUILD_FUZZ/corpus/$target"
    mkdir -p "$corpus" "$GOLD_BUILD_FUZZ/artifacts"
    dict=()
    [ -f "$GOLD_ROOT/fuzz/$target.dict" ] && dict=(-dict="$GOLD_ROOT/fuzz/$target.dict")
    echo "== $target: $FUZZ_SECONDS s"
    log="$GOLD_BUILD_FUZZ/$target.log"
    if "$GOLD_BUILD_FUZZ/fuzz/$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 \
        -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" \
        -artifact_prefix="$GOLD_BUILD_FUZZ/artifacts/$target-" \
        "$corpus" "$GOLD_ROOT/fuzz/corpus/$target" >"$log" 2>&1; then
        grep -E '^#[0-9]+[[:space:]]+DONE|stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
    else
        failed+=("$target")
        # libFuzzer stops at the finding: the log ends with its report and the saved input.
        tail -n 60 "$log"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzers with findings: ${failed[*]} (logs in $GOLD_BUILD_FUZZ/<target>.log)" >&2
    exit 1
fi
echo "All fuzzers ran $FUZZ_SECONDS s without a finding."
