#!/usr/bin/env bash
# A fuzzing campaign on one target:  tools/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a fuzz/<TARGET>_fuzz.cpp (ini, mask, ...). Builds build/fuzz with clang,
# AddressSanitizer, UndefinedBehaviorSanitizer, libstdc++ assertions and libFuzzer, then
# fuzzes from the target's seed corpus. New inputs collect in build/fuzz/corpus/TARGET (the
# committed seeds stay as they are); a fault leaves its input in build/fuzz/findings/TARGET.
# Replay one input: build/fuzz/bin/TARGET_fuzz FILE
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 2 ]]; then
    echo "usage: tools/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2
if [[ ! -f fuzz/${target}_fuzz.cpp ]]; then
    echo "no fuzz target fuzz/${target}_fuzz.cpp" >&2
    exit 2
fi

build=${STEWARD_FUZZ_BUILD_DIR:-build/fuzz}
sanitizers=address,undefined
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=$sanitizers,fuzzer-no-link"
flags+=" -fno-sanitize-recover=undefined -D_GLIBCXX_ASSERTIONS"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Fuzz -DSTEWARD_SANITIZE=OFF -DSTEWARD_FUZZ=ON \
    -DSTEWARD_BUILD_TESTS=OFF -DSTEWARD_BUILD_BENCH=OFF \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$sanitizers" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=$sanitizers" "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${STEWARD_FUZZ_JOBS:-2}" --target "${target}_fuzz"

corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
dict=()
if [[ -f fuzz/dict/$target.dict ]]; then
    dict=(-dict="fuzz/dict/$target.dict")
fi
exec "$build/bin/${target}_fuzz" "$corpus" "fuzz/corpus/$target" "${dict[@]}" \
    -max_total_time="$seconds" -artifact_prefix="$findings/" -timeout=10 -rss_limit_mb=4096 "$@"
