#!/usr/bin/env bash
# Builds the program and runs every test: once in a plain build (which also
# builds CARDPEEK.COM and runs the DOS tests), once under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the host program's tests once more
# built with clang++.
#
# The last line sums up every test of both builds: "N passed, M failed,
# K skipped". A step that stops the run before its tests (the format check,
# a configure or a build) counts as one failure there, so M is 0 only when
# everything ran and passed; the exit code is 0 exactly then. A test that
# cannot run here (the MAME tests without their ROM folder) is skipped:
# counted in K, never as passed.
set -uo pipefail
cd "$(dirname "$0")/.."
# CARDPEEK_JOBS caps the parallel jobs on a shared machine.
jobs=${CARDPEEK_JOBS:-$(nproc 2>/dev/null || echo 2)}

passed=0
failed=0
skipped=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

summary() {
    echo "$passed passed, $failed failed, $skipped skipped"
    [ "$failed" -eq 0 ]
}

# A step that must succeed for the run to go on.
step() { # description command...
    local description=$1
    shift
    if ! "$@"; then
        echo "tests/run_all.sh: $description failed; the run stops here" >&2
        failed=$((failed + 1))
        summary
        exit 1
    fi
}

# Runs ctest on a build tree and adds its counts. ctest's own summary line
# ("...tests passed, F tests failed out of T") gives them; T includes the
# skipped tests, which ctest lists as "(Skipped)" under "The following
# tests did not run:".
run_tests() { # build directory
    ctest --test-dir "$1" --output-on-failure -j"$jobs" 2>&1 | tee "$log"
    local counts
    counts=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n 1)
    if [ -z "$counts" ]; then
        echo "tests/run_all.sh: ctest in $1 gave no summary" >&2
        failed=$((failed + 1))
        return
    fi
    local failedHere total skippedHere
    read -r failedHere total <<<"$counts"
    skippedHere=$(sed -n '/^The following tests did not run:/,$p' "$log" | grep -c '(Skipped)$')
    passed=$((passed + total - failedHere - skippedHere))
    failed=$((failed + failedHere))
    skipped=$((skipped + skippedHere))
}

# Every C++ source keeps the project's clang-format style.
check_format() {
    if ! command -v clang-format >/dev/null; then
        echo "clang-format not found: sudo apt-get install clang-format" >&2
        return 1
    fi
    if git rev-parse --git-dir >/dev/null 2>&1; then
        git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
    else
        find . -path ./build -prune -o -path ./build-sanitize -prune -o -path ./build-clang -prune -o \
            \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror
    fi
}
step "the format check" check_format

# The test libraries are required here (the program alone builds without).
step "configuring build" cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCARDPEEK_REQUIRE_TEST_LIBRARIES=ON
step "building build" cmake --build build -j"$jobs"
run_tests build

step "configuring build-sanitize" cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug \
    -DCARDPEEK_SANITIZE=ON -DCARDPEEK_DOS=OFF -DCARDPEEK_REQUIRE_TEST_LIBRARIES=ON
step "building build-sanitize" cmake --build build-sanitize -j"$jobs"
run_tests build-sanitize

# The host program and its tests once more with clang++ (the DOS build
# already uses clang, and its tests and the MAME tests run once, above).
if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: sudo apt-get install clang" >&2
    failed=$((failed + 1))
else
    step "configuring build-clang" env CXX=clang++ CC=clang cmake -S . -B build-clang \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDPEEK_DOS=OFF -DCARDPEEK_REQUIRE_TEST_LIBRARIES=ON
    step "building build-clang" cmake --build build-clang -j"$jobs"
    run_tests build-clang
fi

summary
