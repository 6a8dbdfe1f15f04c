// A memory range of the checksums (a segment, a count from offset 0, byte i
// at offset i mod 65536) handed to one of the platform's loops over far
// memory in pieces of at most 32 KB, whose counts fit its 16 bits.
#pragma once

#include <stdint.h>

// loop(value, segment, offset, count) for each piece, in order, over bytes
// start to end - 1 of the range.
template <typename Value, typename Loop>
void runOverRange(Value& value, uint16_t segment, int32_t start, int32_t end, Loop loop) {
    for (int32_t done = start; done < end;) {
        const int32_t left = end - done;
        const uint16_t piece = left > 0x8000 ? 0x8000 : static_cast<uint16_t>(left);
        loop(value, segment, static_cast<uint16_t>(done), piece);
        done += piece;
    }
}

// The same over bytes 0 to count - 1.
template <typename Value, typename Loop>
void runOverRange(Value& value, uint16_t segment, int32_t count, Loop loop) {
    runOverRange(value, segment, 0, count, loop);
}
