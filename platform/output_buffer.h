// A buffer that gathers output and writes it out in whole pieces: when it
// is full and when it is flushed. Both platforms write their log through
// one; the DOS program its redirected report too. Plain C++ for both
// builds.
#pragma once

#include <stdint.h>

struct OutputBuffer {
    char* bytes;
    uint16_t capacity;
    uint16_t used;
    // Writes all of the bytes, or ends the run with the run-time error.
    void (*writeOut)(const char* bytes, uint16_t count);
};

// Writes out what the buffer holds. The buffer is emptied before the
// write, so that a write that fails, and so ends the run, is not tried
// again on the way out.
void flushOutputBuffer(OutputBuffer& buffer);
// Adds the bytes, writing out each time the buffer is full.
void appendToOutputBuffer(OutputBuffer& buffer, const char* chars, uint16_t count);
