// The driver's four flags, one byte each, 0 or 1, zero at program start.
#pragma once

#include <stdint.h>

extern uint8_t abortRun;   // stop after the current report section
extern uint8_t noPause;    // /NOPAUSE: pauses are skipped
extern uint8_t copyToFile; // /FILE: channel output is copied to the log
extern uint8_t noMbCheck;  // /NOMBCHECK: the motherboard BIOS is not identified
