// The run's flags, kept with the output channel that reads them; the driver
// zeroes them at the start of a run.
#include "report/run_flags.h"

uint8_t abortRun;
uint8_t noPause;
uint8_t copyToFile;
uint8_t noMbCheck;
