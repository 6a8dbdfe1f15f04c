// The program's run, from the banner to the closing step.
#pragma once

#include <stdint.h>

// Runs the whole program against the platform services and gives the exit
// code of every run that the program ends itself (0). I/O errors and
// Ctrl-Break end the process inside the platform layer instead.
uint8_t runCardpeek();

// Closes the log under /FILE and writes one blank to the screen.
void finishRun();
