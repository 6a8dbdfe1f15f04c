#!/usr/bin/env bash
# Builds the report fuzzer with clang (libFuzzer) in BUILD_DIR and runs it
# for SECONDS from its seeds on WORKERS worker processes (libFuzzer's fork
# mode), keeping the corpus in BUILD_DIR/fuzz-corpus between runs.
#
#   tests/fuzz/run_fuzzer.sh [BUILD_DIR [SECONDS [WORKERS]]]
#       defaults: build-fuzz, 60, the number of processors
#
# The fuzzer's own output goes to BUILD_DIR/fuzz.log, findings (crash-*,
# timeout-*, oom-*, leak-*) to BUILD_DIR/fuzz-findings/. The last line
# printed sums the run up; the exit code is 1 when there were findings.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-fuzz}
if [[ $build =~ ^[0-9]+$ ]]; then
    echo "usage: $0 [BUILD_DIR [SECONDS [WORKERS]]] (the build directory comes first)" >&2
    exit 2
fi
seconds=${2:-60}
processors=$(nproc 2>/dev/null || echo 2)
workers=${3:-$processors}
build_jobs=$((processors < 8 ? processors : 8))

CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDPEEK_SANITIZE=ON \
    -DCARDPEEK_FUZZ=ON -DCARDPEEK_TESTS=OFF -DCARDPEEK_DOS=OFF -DCARDPEEK_BENCH=OFF >/dev/null
cmake --build "$build" -j"$build_jobs" --target report_fuzzer make_fuzz_seeds >/dev/null

fuzzer="$build/tests/fuzz/report_fuzzer"
seeds="$build/fuzz-seeds"
corpus="$build/fuzz-corpus"
findings="$build/fuzz-findings"
log="$build/fuzz.log"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$findings"
"$build/tests/fuzz/make_fuzz_seeds" "$seeds" samples
before=$(find "$findings" -type f)

echo "fuzzing for $seconds s on $workers workers; output in $log"
runs_file="$build/fuzz-runs"
: >"$runs_file"
start_ns=$(date +%s%N)
status=0
# -ignore_crashes: a finding is saved and the run goes on to its end.
CARDPEEK_FUZZ_RUNS_FILE="$runs_file" "$fuzzer" -fork="$workers" -ignore_crashes=1 \
    -max_total_time="$seconds" -timeout=10 -dict=tests/fuzz/report.dict \
    -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
elapsed_ms=$((($(date +%s%N) - start_ns) / 1000000))

# Every fuzzer process wrote the number of inputs it ran; fork mode's own
# count leaves out the jobs still running at the end.
executions=$(awk '{ n += $1 } END { print n + 0 }' "$runs_file")
per_second=$((executions * 1000 / (elapsed_ms > 0 ? elapsed_ms : 1)))

# The coverage of the corpus and the seeds as one process sees them: edges
# of the core ("cov") and libFuzzer's finer features ("ft").
inited=$("$fuzzer" -runs=0 -artifact_prefix="$findings/" "$corpus" "$seeds" 2>&1 | grep -E 'INITED' | tail -n 1 || true)
edges=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$inited")
features=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$inited")
corpus_inputs=$(find "$corpus" -type f | wc -l)

# Findings are counted by the files saved: fork mode's own count leaves out
# those of its first pass over the corpus.
count_new() {
    comm -13 <(sort <<<"$before") <(find "$findings" -type f -name "$1-*" | sort) | grep -c . || true
}
crashes=$(($(count_new crash) + $(count_new leak)))
timeouts=$(count_new timeout)
ooms=$(count_new oom)

findings_total=$((crashes + timeouts + ooms))
if [ "$findings_total" -gt 0 ]; then
    echo "findings (each run again below, the first three):"
    new=$(comm -13 <(sort <<<"$before") <(find "$findings" -type f | sort))
    echo "$new"
    head -n 3 <<<"$new" | while IFS= read -r input; do
        echo "--- $input"
        UBSAN_OPTIONS=print_stacktrace=1 "$fuzzer" -timeout=10 "$input" 2>&1 | grep -vE '^(INFO|Running|Executed|MS:)' | tail -n 30 || true
    done
fi
printf 'fuzzing: %s executions in %s s, %s exec/s on %s workers; coverage %s edges, %s features; corpus %s inputs; crashes %s, timeouts %s, out of memory %s\n' \
    "$executions" "$((elapsed_ms / 1000))" "$per_second" "$workers" "${edges:-?}" \
    "${features:-?}" "$corpus_inputs" "$crashes" "$timeouts" "$ooms"
[ "$status" -eq 0 ] && [ "$findings_total" -eq 0 ]
