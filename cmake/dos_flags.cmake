# The one set of flags for C++ built for DOS: clang for the MSP430, whose
# assembly tools/msp430_to_8086/translate.py turns into 8086 code. The DOS
# build (cmake/dos.cmake) and the freestanding check of the core
# (tests/check_freestanding.cmake) both use it.
#
# The optimisation: for size, with the inliner's threshold at 15 in place
# of the 75 of -Os. At 75 clang copies middling functions into their
# callers, above all the text's constructor from a string (Text(const
# char*)), called from some 70 places; at 15 they stay one function each,
# and CARDPEEK.COM's image is 14% smaller, packed 8%, CARDMAP.COM 18%,
# while the IBM PC runs the program as fast (the loops that take its time
# are the same code). Every threshold from 5 to 25 gives about the same
# sizes; from 30 on the copies come back. -Oz, smaller by another 1%, runs
# the typical report a third slower, and it rotates loops without copying
# their header, the shape in which clang 14's MSP430 code loses a byte's
# zero extension (tests/csmith/cases/lost_zero_extension.c); -Os copies
# them, at any threshold.
# The random-program test (tests/csmith/run_campaign.py) builds its
# programs at this level with these options, and at its other levels
# without them.
set(CARDPEEK_DOS_OPT_FLAGS -Os -mllvm -inline-threshold=15)
set(CARDPEEK_DOS_CXX_FLAGS
    --target=msp430 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
    ${CARDPEEK_DOS_OPT_FLAGS} -ffunction-sections -fdata-sections -Wall -Wextra -Wpedantic -Werror)
