// The output buffer of platform/output_buffer.h, for both builds.
#include "platform/output_buffer.h"

// Gathers appended bytes and hands them to writeOut in pieces no larger than the buffer.
void flushOutputBuffer(OutputBuffer& buffer) {
    if (buffer.used > 0) {
        const uint16_t count = buffer.used;
        buffer.used = 0;
        buffer.writeOut(buffer.bytes, count);
    }
}

void appendToOutputBuffer(OutputBuffer& buffer, const char* chars, uint16_t count) {
    while (count > 0) {
        // Tested before copying, so a buffer filled exactly waits for the next byte or flush. The
        // capacity must be above 0, or no room would ever appear.
        if (buffer.used == buffer.capacity) {
            flushOutputBuffer(buffer);
        }
        uint16_t part = static_cast<uint16_t>(buffer.capacity - buffer.used);
        if (part > count) {
            part = count;
        }
        for (uint16_t i = 0; i < part; ++i) {
            buffer.bytes[buffer.used + i] = chars[i];
        }
        buffer.used = static_cast<uint16_t>(buffer.used + part);
        chars += part;
        count = static_cast<uint16_t>(count - part);
    }
}
