#!/usr/bin/env bash
# Builds the report fuzzer with clang and runs it from the test machines.
#   tests/fuzz/run_fuzzer.sh [SECONDS]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=build-fuzz

CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDPEEK_SANITIZE=ON \
    -DCARDPEEK_FUZZ=ON -DCARDPEEK_TESTS=OFF -DCARDPEEK_DOS=OFF -DCARDPEEK_BENCH=OFF
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target report_fuzzer make_fuzz_seeds

mkdir -p "$build/seeds" "$build/corpus"
"$build/tests/fuzz/make_fuzz_seeds" "$build/seeds"
"$build/tests/fuzz/report_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -dict=tests/fuzz/report.dict -artifact_prefix="$build/" "$build/corpus" "$build/seeds"
