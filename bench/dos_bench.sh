#!/usr/bin/env bash
# CARDPEEK.COM at roughly the speed of a 4.77 MHz 8088: DOSBox with
# cycles=fixed 330 (about the instruction rate of such a processor),
# headless. A rough figure: DOSBox's processor has a later one's timing.
# bench/mame_bench.sh times a true 8088 (MAME's IBM PC).
#   bench/dos_bench.sh [BUILD_DIR]      (default build; built if needed)
# Times, from the BIOS timer inside the emulated machine (1/18.2 s steps):
#   typical  a sound Multi-Floppy BIOS found in pass 1 (placed at D0000:
#            DOSBox keeps data of its own in C8000 to CBFFF)
#   longest  nothing found, all three passes
# each with the report on the screen and redirected to a file, all with
# /NOPAUSE. Targets: at most 3 s typical, at most 10 s longest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target dos_programs dos_test_roms >/dev/null
programs="$build/tests/dos/programs"
dosbox=$(command -v dosbox) || { echo "dosbox not found (apt-get install dosbox)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$programs"/*.COM "$build/tests/dos/roms/MFBIOS.BIN" "$work/"
printf 'k' > "$work/KEY.TXT"
printf '[cpu]\ncore=normal\ncycles=fixed 330\n' > "$work/slow.conf"

# Batch lines that time one run of CARDPEEK into T<name>.TXT.
timed() { # name command
    printf 'TICKS > A%s.TXT\r\n%s\r\nTICKS > B%s.TXT\r\n' "$1" "$2" "$1"
}
{
    printf '@ECHO OFF\r\n'
    timed 1 'CARDPEEK /NOPAUSE < KEY.TXT'
    timed 2 'CARDPEEK /NOPAUSE < KEY.TXT > LONGEST.TXT'
    printf 'PLACEROM MFBIOS.BIN D000 > NUL\r\n'
    timed 3 'CARDPEEK /NOPAUSE < KEY.TXT'
    timed 4 'CARDPEEK /NOPAUSE < KEY.TXT > TYPICAL.TXT'
    printf 'EXIT\r\n'
} > "$work/RUN.BAT"
(cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 \
    "$dosbox" -conf "$PWD/tests/dos/dosbox.conf" -conf slow.conf -c "mount c $work" -c c: \
    -c RUN.BAT >dosbox.log 2>&1)

grep -q 'CRC32 of first' "$work/TYPICAL.TXT" || { echo "typical run did not find the ROM" >&2; exit 1; }
grep -q 'cannot locate' "$work/LONGEST.TXT" || { echo "longest run found something" >&2; exit 1; }
seconds() { # run number
    python3 -c 'import sys; a, b = (int(open(f).read()) for f in sys.argv[1:]); print("%.1f" % ((b - a) / 18.2065))' \
        "$work/A$1.TXT" "$work/B$1.TXT"
}
printf '%-10s %12s %12s\n' "8088 run" "screen s" "redirected s"
printf '%-10s %12s %12s   (target <= 3 s)\n' typical "$(seconds 3)" "$(seconds 4)"
printf '%-10s %12s %12s   (target <= 10 s)\n' longest "$(seconds 1)" "$(seconds 2)"
