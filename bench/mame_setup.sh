# Sourced by bench/mame_bench.sh and bench/mame_profile.sh: from the
# repository root, the build directory (first parameter, default build)
# configured and CARDPEEK.COM built in it, and the folder of the IBM ROM
# sets and the FreeDOS floppy (CARDPEEK_MAME_DIR, or ../shared/mame) as an
# absolute path, since MAME runs in a scratch folder.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build}
mameDir=$(realpath "${CARDPEEK_MAME_DIR:-../shared/mame}")
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"${CARDPEEK_JOBS:-4}" --target cardpeek_com >/dev/null
