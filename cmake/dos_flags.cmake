# The one set of flags for C++ built for DOS: clang for the MSP430, whose
# assembly tools/msp430_to_8086/translate.py turns into 8086 code. The DOS
# build (cmake/dos.cmake) and the freestanding check of the core
# (tests/check_freestanding.cmake) both use it.
set(CARDPEEK_DOS_CXX_FLAGS
    --target=msp430 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -Os -ffunction-sections -fdata-sections -Wall -Wextra -Wpedantic -Werror)
