// The redirected report's buffer on the host (report_buffer.cpp): the
// console (console.cpp) collects a redirected report here; the key input
// (keys.cpp) has it written before a wait, the run's end (services.cpp and
// the program's main) at the end, the signal handlers (signals.cpp) on the
// way out.
#pragma once

#include <stdint.h>

// Appends one console call's text; a full buffer is written first.
void bufferReport(const char* bytes, uint16_t count);
// Writes the collected report, at the end of a run too; an error ends the
// run, and what was not written is dropped rather than tried again on the
// way out.
void flushReport();
// On the way out after an error or a signal: the collected report as far
// as it goes. Safe inside a signal handler.
void flushReportForExit();
