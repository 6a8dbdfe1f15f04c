// A memory range of the checksums (a segment, a count from offset 0, byte i
// at offset i mod 65536) handed to one of the platform's loops over far
// memory in pieces of at most 32 KB, whose counts fit its 16 bits.
#pragma once

#include <stdint.h>

// One of the platform's loops: sumFarBytes or crc32FarBytes.
using FarBytesLoop = void (*)(uint32_t& value, uint16_t segment, uint16_t offset, uint16_t count);

// loop(value, segment, offset, count) for each piece, in order, over bytes
// start to end - 1 of the range. Out of line (checksum/range_pieces.cpp):
// in 8086 code its 32-bit counting is some 300 bytes, which the sum and the
// CRC-32 share.
void runOverRange(uint32_t& value, uint16_t segment, int32_t start, int32_t end, FarBytesLoop loop);

// The same over bytes 0 to count - 1.
inline void runOverRange(uint32_t& value, uint16_t segment, int32_t count, FarBytesLoop loop) {
    runOverRange(value, segment, 0, count, loop);
}
