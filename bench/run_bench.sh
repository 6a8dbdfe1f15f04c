#!/usr/bin/env bash
# Speed and memory figures of whole runs, beside `cat` of the same dump:
#   bench/run_bench.sh [BUILD_DIR]      (default build; built if needed)
# For each machine: wall time (hyperfine, mean of repeated runs), the ratio
# to `cat DUMP > /dev/null`, the number of write calls of the redirected run
# (strace), the median ratio to cat over alternated runs (the program and
# cat one after the other, the order swapped every round), the instruction
# count (callgrind) and the peak resident memory (/usr/bin/time -v).
# Targets: at most 1.5 times cat by the mean, at most 1.1 by the median of
# the alternated runs, at most 4 write calls, at most 4 MiB resident. Then
# the size of CARDPEEK.COM (target: at most 48 KB).
#   BENCH_ROUNDS=N sets the number of alternated rounds (default 200, at least 40):
#   on a shared machine a median of fewer rounds moves by several hundredths
#   from one run of the script to the next.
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
rounds=${BENCH_ROUNDS:-200}
(( rounds >= 40 )) || rounds=40

mean_seconds() { # command...
    # hyperfine's advice about noisy machines goes to standard error: dropped.
    hyperfine --warmup 5 --min-runs 100 --shell=none --export-json "$work/h.json" "$@" >/dev/null 2>&1
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/h.json"
}

# Write calls of one run with standard output redirected to /dev/null.
write_calls() { # command...
    if command -v strace >/dev/null; then
        strace -o "$work/writes" -e trace=write "$@" >/dev/null 2>&1
        grep -c '^write(' "$work/writes" || true
    else
        echo "n/a"
    fi
}

# Median of the program's time over cat's, each round timing both (spawn
# to exit, standard output to /dev/null), the order swapped every round.
median_ratio() { # dump command...
    python3 - "$rounds" "$@" <<'PY'
import os, shutil, statistics, sys, time
rounds, dump, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
cat = [shutil.which("cat"), dump]
null = os.open(os.devnull, os.O_WRONLY)
actions = [(os.POSIX_SPAWN_DUP2, null, 1)]
def seconds(argv):
    start = time.perf_counter()
    os.waitpid(os.posix_spawn(argv[0], argv, os.environ, file_actions=actions), 0)
    return time.perf_counter() - start
for _ in range(5):  # warm-up
    seconds(command), seconds(cat)
ratios = []
for i in range(rounds):
    if i % 2 == 0:
        run = seconds(command); other = seconds(cat)
    else:
        other = seconds(cat); run = seconds(command)
    ratios.append(run / other)
print(f"{statistics.median(ratios):.2f}")
PY
}

printf '%-32s %8s %8s %6s %7s %12s %13s %9s\n' machine "run ms" "cat ms" ratio writes \
    "median ratio" instructions "peak KiB"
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
    writes=$(cd "$work" && write_calls "${run[@]:1}")
    median=$(cd "$work" && median_ratio "$dump" "${run[@]:1}")
    python3 - "$name" "$run_s" "$cat_s" "$writes" "$median" "$instructions" "$peak" <<'PY'
import sys
name, run, cat, writes, median, instructions, peak = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), *sys.argv[4:]
print(f"{name:32} {run*1000:8.2f} {cat*1000:8.2f} {run/cat:6.2f} {writes:>7} {median:>12} {instructions:>13} {peak:>9}")
PY
done
echo "targets: ratio <= 1.50, writes <= 4, median ratio <= 1.10 ($rounds alternated rounds), peak <= 4096 KiB"

com="$build/CARDPEEK.COM"
if [ -f "$com" ]; then
    size=$(stat -c %s "$com")
    echo "CARDPEEK.COM: $size bytes ($(( (size + 1023) / 1024 )) KB; target <= 48 KB)"
else
    echo "CARDPEEK.COM: not built in $build"
fi
