#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a bounded time.
# Exits non-zero when any of them crashes, leaks or finds a broken invariant; the input that
# did it is left in $GOLD_BUILD_FUZZ/artifacts/ (replay: build-fuzz/fuzz/<target> <file>).
#
#   tools/run-fuzzers.sh                      20 s per target
#   FUZZ_SECONDS=600 tools/run-fuzzers.sh     the longer run
#   tools/run-fuzzers.sh fuzz_notescodec           only the targets named
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
GOLD_BUILD_FUZZ="${GOLD_BUILD_FUZZ:-$GOLD_ROOT/build-fuzz}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] \
    || targets=(fuzz_feedtext fuzz_feedresponse fuzz_notescodec fuzz_profile fuzz_iniinteger)

command -v clang++ >/dev/null || gold_install_packages clang libclang-rt-14-dev
# A tree already set up for fuzzing is used as it is (run-tests.sh's sanitizer tree is one).
grep -qs '^GOLD_FUZZ:BOOL=ON' "$GOLD_BUILD_FUZZ/CMakeCache.txt" \
    || CC=clang CXX=clang++ cmake -S "$GOLD_ROOT" -B "$GOLD_BUILD_FUZZ" -G Ninja \
        -DGOLD_FUZZ=ON -DGOLD_BUILD_TESTS=OFF >/dev/null
cmake --build "$GOLD_BUILD_FUZZ" -j"$(nproc)" --target "${targets[@]}"
# The targets reach the logic alone: no widgets or GUI library may come along.
bash "$GOLD_ROOT/tests/check-layers.sh" "$GOLD_ROOT" "${targets[@]/#/$GOLD_BUILD_FUZZ/fuzz/}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:print_stacktrace=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# One target's run; its output goes to its log.
fuzz_one() {
    local target="$1" corpus="$GOLD_BUILD_FUZZ/corpus/$1" dict=()
    # New inputs go to a working corpus in the build tree; the committed seeds stay as they are.
    mkdir -p "$corpus" "$GOLD_BUILD_FUZZ/artifacts"
    [ -f "$GOLD_ROOT/fuzz/$target.dict" ] && dict=(-dict="$GOLD_ROOT/fuzz/$target.dict")
    "$GOLD_BUILD_FUZZ/fuzz/$target" -max_total_time="$FUZZ_SECONDS" -timeout=10 \
        -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" \
        -artifact_prefix="$GOLD_BUILD_FUZZ/artifacts/$target-" \
        "$corpus" "$GOLD_ROOT/fuzz/corpus/$target" >"$GOLD_BUILD_FUZZ/$target.log" 2>&1
}

# As many at a time as there are processors; each is reported as it ends.
declare -A target_of=()
failed=()
reap_one() {
    local pid status=0 target
    wait -n -p pid || status=$?
    target="${target_of[$pid]}"
    unset "target_of[$pid]"
    if [ "$status" -eq 0 ]; then
        echo "== $target: $FUZZ_SECONDS s"
        grep -E '^#[0-9]+[[:space:]]+DONE|stat::(number_of_executed_units|peak_rss_mb)' \
            "$GOLD_BUILD_FUZZ/$target.log" || true
    else
        failed+=("$target")
        # libFuzzer stops at the finding: the log ends with its report and the saved input.
        echo "== $target: finding"
        tail -n 60 "$GOLD_BUILD_FUZZ/$target.log"
    fi
}
for target in "${targets[@]}"; do
    [ ${#target_of[@]} -lt "$(nproc)" ] || reap_one
    fuzz_one "$target" &
    target_of[$!]="$target"
done
while [ ${#target_of[@]} -gt 0 ]; do
    reap_one
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzers with findings: ${failed[*]} (logs in $GOLD_BUILD_FUZZ/<target>.log)" >&2
    exit 1
fi
echo "All fuzzers ran $FUZZ_SECONDS s without a finding."
