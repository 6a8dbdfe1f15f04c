// The redirected report's buffer on the host (report_buffer.cpp): the
// console (console.cpp) collects a redirected report here; the key input
// (keys.cpp) has it written before a wait, the run's end (services.cpp and
// the program's main) at the end, the signal handlers (signals.cpp) on the
// way out.
#pragma once

#include <stdint.h>

// Appends one console call's text; a full buffer is written first.
void bufferReport(const char* bytes, uint16_t count);
// Writes the collected report; an error ends the run, and what was not
// written is dropped rather than tried again on the way out.
void flushReport();
// The report collected for redirected output: written out at the end of a
// run (an error ends it), or, on the way out after an error or a signal,
// as far as it goes. The latter is safe inside a signal handler.
void finishReport();
void flushReportForExit();
