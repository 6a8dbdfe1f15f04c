// The program's run, from the banner to the closing step.
#pragma once

#include <stdint.h>

// Runs the whole program against the platform services and gives the exit
// code of every run that the program ends itself (0). What the run found is
// in runOutcome (report/run_outcome.h) afterwards. I/O errors and
// Ctrl-Break end the process inside the platform layer instead.
uint8_t runCardpeek();

// Whether a run with the current parameters reaches the report sections and
// so reads the examined machine: false for a help request and for more than
// three parameters, which end the run after the banner and the self-test.
// The host composes its address space only when this is true.
bool runExaminesMachine();

// Closes the log under /FILE and writes one blank to the screen.
void finishRun();

// Puts every global value of the report back to what it is at program
// start (zero, empty, false), as a fresh run finds it. Each module's reset
// stands next to its globals, so that a new global is reset with them.
// (The ROM map of the host program resets its own state on every call.)
void resetProgramState();
