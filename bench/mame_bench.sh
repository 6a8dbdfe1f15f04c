#!/usr/bin/env bash
# CARDPEEK.COM on a true 8088: MAME's IBM PC (5150, 4.77 MHz, IBM's own
# BIOS), FreeDOS from its floppy, in emulated seconds, which are the same on
# every run and every host.
#   bench/mame_bench.sh [BUILD_DIR [MACHINE]]
# (default build, built if needed; MACHINE one of tests/mame/mame_boot.py's,
# default ibm5150: pcv20 is the NEC V20 PC, ibm5170_rev1 the IBM AT.)
# The folder of the IBM ROM sets and the FreeDOS floppy: CARDPEEK_MAME_DIR,
# or ../shared/mame seen from the repository root.
# For the typical run (a sound Multi-Floppy BIOS at C8000, found in pass 1)
# and the longest (nothing found, all three passes), each with /NOPAUSE,
# the report on the screen and redirected to a file: the load (Enter until
# the program's first instruction), the run (from there to the prompt),
# Enter to prompt, and the margin before FreeDOS would read the idle
# floppy's boot sector again (bench/mame_runs.py says how it is counted). Targets: typical run at most 2.5 s, longest at most
# 3.5 s, Enter to prompt at most 6 s.
set -euo pipefail
source "$(dirname "$0")/mame_setup.sh"
MTOOLS_SKIP_CHECK=1 python3 bench/mame_runs.py bench "$build" "$mameDir" "${2:-ibm5150}"
