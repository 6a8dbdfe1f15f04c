#!/usr/bin/env bash
# Speed and memory figures of whole runs, beside `cat` of the same dump:
#   bench/run_bench.sh [BUILD_DIR]      (default build; built if needed)
# For each machine: wall time (hyperfine, mean of repeated runs), the ratio
# to `cat DUMP > /dev/null`, the instruction count (callgrind) and the peak
# resident memory (/usr/bin/time -v). Targets: at most 1.5 times cat, at
# most 4 MiB resident. Then the size of CARDPEEK.COM (target: at most 48 KB).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target cardpeek make_bench_machines >/dev/null
cmake --build "$build" --target cardpeek_com >/dev/null 2>&1 || true # where the DOS build is on

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_bench_machines" "$work"
program=$(realpath "$build/cardpeek")

mean_seconds() { # command...
    # hyperfine's advice about noisy machines goes to standard error: dropped.
    hyperfine --warmup 5 --min-runs 100 --shell=none --export-json "$work/h.json" "$@" >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/h.json"
}

printf '%-32s %10s %10s %7s %14s %10s\n' machine "run ms" "cat ms" ratio instructions "peak KiB"
for dump in "$work"/*.bin; do
    name=$(basename "$dump" .bin)
    cpu=8088
    [[ $name == ibm5170* ]] && cpu=80286
    run=(-- "$program" --from-dump "$dump" --cpu "$cpu" /NOPAUSE)
    run_s=$(cd "$work" && mean_seconds --output=null "$program --from-dump $dump --cpu $cpu /NOPAUSE")
    cat_s=$(mean_seconds --output=null "cat $dump")
    instructions=$(cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
        "${run[@]:1}" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    peak=$( (cd "$work" && /usr/bin/time -v "${run[@]:1}" >/dev/null) 2>&1 |
        sed -n 's/.*Maximum resident set size (kbytes): //p')
    python3 - "$name" "$run_s" "$cat_s" "$instructions" "$peak" <<'PY'
import sys
name, run, cat, instructions, peak = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
print(f"{name:32} {run*1000:10.2f} {cat*1000:10.2f} {run/cat:7.2f} {instructions:>14} {peak:>10}")
PY
done
echo "targets: ratio <= 1.50, peak <= 4096 KiB"

com="$build/CARDPEEK.COM"
if [ -f "$com" ]; then
    size=$(stat -c %s "$com")
    echo "CARDPEEK.COM: $size bytes ($(( (size + 1023) / 1024 )) KB; target <= 48 KB)"
else
    echo "CARDPEEK.COM: not built in $build"
fi
