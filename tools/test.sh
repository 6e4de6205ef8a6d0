#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test headless in two configurations:
#   build/debug    Debug with AddressSanitizer and UndefinedBehaviorSanitizer
#   build/release  Release (-O2), where the optimiser changes what the code does at run time
#                  (inlining, tail calls) in ways the Debug build never shows
# Extra arguments go to both ctest runs (e.g. -L platform). Both configurations always run;
# the script fails when either fails. STEWARD_BUILD_DIR and STEWARD_RELEASE_BUILD_DIR move
# the build folders.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh

debug_build=${STEWARD_BUILD_DIR:-build/debug}
release_build=${STEWARD_RELEASE_BUILD_DIR:-build/release}
jobs=$(nproc)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}

# build_and_test <folder> <configure arguments>... ; the ctest arguments come from "$@" of
# the script (ctest_args).
build_and_test() {
    local build=$1
    shift
    echo "== $build"
    cmake -S . -B "$build" "$@" >/dev/null &&
        cmake --build "$build" -j "$jobs" &&
        ctest --test-dir "$build" --output-on-failure -j "$jobs" "${ctest_args[@]}"
}

ctest_args=("$@")
failed=()
build_and_test "$debug_build" -DCMAKE_BUILD_TYPE=Debug -DSTEWARD_SANITIZE=ON ||
    failed+=("$debug_build")
build_and_test "$release_build" -DCMAKE_BUILD_TYPE=Release || failed+=("$release_build")

if [ ${#failed[@]} -ne 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
