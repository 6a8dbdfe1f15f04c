# The one set of flags for C++ built for DOS: clang for the MSP430, whose
# assembly tools/msp430_to_8086/translate.py turns into 8086 code. The DOS
# build (cmake/dos.cmake) and the freestanding check of the core
# (tests/check_freestanding.cmake) both use it.
#
# The optimisation: the level and any options that tune it. The
# random-program test (tests/csmith/run_campaign.py) builds its programs at
# this level with these options, and at its other levels without them.
set(CARDPEEK_DOS_OPT_FLAGS -Os)
set(CARDPEEK_DOS_CXX_FLAGS
    --target=msp430 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
    ${CARDPEEK_DOS_OPT_FLAGS} -ffunction-sections -fdata-sections -Wall -Wextra -Wpedantic -Werror)
