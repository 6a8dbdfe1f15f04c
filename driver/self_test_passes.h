// The store-and-read-back passes of the start-up buffer test, written once
// over any set of buffers: the program runs them over its real globals, and
// the tests over buffers with a stuck bit.
#pragma once

#include <stdint.h>

#include "driver/self_test.h"
#include "fdcrom/fdc_rom.h"

// Buffers gives storeByte/readByte and storeWord/readWord for positions
// 1..Buffers::positions, and storeSmall/readSmall for positions
// 1..Buffers::smallPositions; each visit of a position stores into all
// the buffers that have it.
template <class Buffers> uint16_t countBufferMismatches(Buffers& buffers) {
    static_assert(Buffers::smallPositions <= Buffers::positions,
                  "the small buffer's positions are visited with the others");
    uint16_t mismatches = 0;
    uint16_t randomState = 0x2A5Du;
    for (uint8_t pass = 1; pass <= 6; ++pass) {
        for (uint16_t i = 1; i <= Buffers::positions; ++i) {
            uint8_t b = 0;
            uint16_t w = 0;
            switch (pass) {
            case 1:
                b = 0x00;
                w = 0x00FF;
                break;
            case 2:
                b = 0xFF;
                w = 0xFF00;
                break;
            case 3:
                b = 0x55;
                w = 0x55AA;
                break;
            case 4:
                b = 0xAA;
                w = 0xAA55;
                break;
            case 5:
                b = static_cast<uint8_t>((i - 1) % 256);
                w = b;
                break;
            default:
                // A linear congruential generator; any sequence of values
                // from 0 to 254 serves.
                randomState = static_cast<uint16_t>(randomState * 25173u + 13849u);
                b = static_cast<uint8_t>((randomState >> 8) % 255);
                w = b;
                break;
            }
            buffers.storeByte(i, b);
            buffers.storeWord(i, w);
            if (i <= Buffers::smallPositions) {
                buffers.storeSmall(i, b);
            }
            if (buffers.readByte(i) != b) {
                ++mismatches;
            }
            if (buffers.readWord(i) != w) {
                ++mismatches;
            }
            if (i <= Buffers::smallPositions && buffers.readSmall(i) != b) {
                ++mismatches;
            }
        }
    }
    return mismatches;
}

// The program's own three buffers as the passes see them: byteBuffer,
// fdcHitSegments (the Multi-Floppy BIOS search's hit list, which the
// search fills only later) and smallByteBuffer, each with as many
// positions as its declaration gives. Every access is volatile, so the
// compiler can neither merge them nor answer a read from the value just
// stored.
struct ProgramBuffers {
    static constexpr uint16_t positions = byteBufferSize;
    static constexpr uint16_t smallPositions = smallByteBufferSize;
    static_assert(sizeof byteBuffer / sizeof byteBuffer[0] == positions);
    static_assert(sizeof fdcHitSegments / sizeof fdcHitSegments[0] == positions,
                  "the hit list has a word for each position of the byte buffer");
    static_assert(sizeof smallByteBuffer / sizeof smallByteBuffer[0] == smallPositions);

    volatile uint8_t (&bytes)[positions] = byteBuffer;
    volatile uint16_t (&words)[positions] = fdcHitSegments;
    volatile uint8_t (&small)[smallPositions] = smallByteBuffer;

    void storeByte(uint16_t i, uint8_t b) { bytes[i - 1] = b; }
    uint8_t readByte(uint16_t i) { return bytes[i - 1]; }
    void storeWord(uint16_t i, uint16_t w) { words[i - 1] = w; }
    uint16_t readWord(uint16_t i) { return words[i - 1]; }
    void storeSmall(uint16_t i, uint8_t b) { small[i - 1] = b; }
    uint8_t readSmall(uint16_t i) { return small[i - 1]; }
};
