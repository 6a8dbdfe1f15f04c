// The run's four flags, one byte each, 0 or 1, zero at program start.
// abortRun is set by the report sections that stop the run and read by
// them and by the driver between sections; the switches
// (driver/switches.cpp) set the other three, which the output channel
// (noPause, copyToFile), the driver and report section 2 (noMbCheck) read.
#pragma once

#include <stdint.h>

extern uint8_t abortRun;   // stop after the current report section
extern uint8_t noPause;    // /NOPAUSE: pauses are skipped
extern uint8_t copyToFile; // /FILE: channel output is copied to the log
extern uint8_t noMbCheck;  // /NOMBCHECK: the motherboard BIOS is not identified
