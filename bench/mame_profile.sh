#!/usr/bin/env bash
# Where CARDPEEK.COM spends its time on a true 8088: MAME's IBM PC (5150),
# FreeDOS from its floppy, /NOPAUSE with the report on the screen, for the
# typical run (a sound Multi-Floppy BIOS at C8000) and the longest (nothing
# found). The emulated time from the program's first instruction to the
# prompt goes to the function whose instruction made the 8088's last memory
# read (every read is watched), mapped through BUILD_DIR/cardpeek_dos.elf's
# symbols, and the unpacker's time before the image is entered apart;
# a function's time includes the BIOS and DOS services it calls (also shown
# on their own), not the program's functions it calls.
#   bench/mame_profile.sh [BUILD_DIR [COUNT]]   (default build, the top 10)
# The folder of the IBM ROM sets and the FreeDOS floppy: CARDPEEK_MAME_DIR,
# or ../shared/mame seen from the repository root. Watching every read
# makes MAME slow: about five minutes; the emulated times stay those of
# bench/mame_bench.sh.
set -euo pipefail
source "$(dirname "$0")/mame_setup.sh"
objdump=$(grep -m1 '^CARDPEEK_DOS_OBJDUMP:' "$build/CMakeCache.txt" | cut -d= -f2-)
nm=$(grep -m1 '^CARDPEEK_DOS_NM:' "$build/CMakeCache.txt" | cut -d= -f2-)
MTOOLS_SKIP_CHECK=1 OBJDUMP=${objdump:-objdump} NM=${nm:-nm} \
    python3 bench/mame_runs.py profile "$build" "$mameDir" "${2:-10}"
