// The store-and-read-back passes of the start-up buffer test, written once
// over any set of buffers: the program runs them over its real globals, and
// the tests over buffers with a stuck bit.
#pragma once

#include <stdint.h>

// Buffers gives storeByte/readByte and storeWord/readWord for positions
// 1..512, and storeSmall/readSmall for positions 1..10.
template <class Buffers> uint16_t countBufferMismatches(Buffers& buffers) {
    uint16_t mismatches = 0;
    uint16_t randomState = 0x2A5Du;
    for (uint8_t pass = 1; pass <= 6; ++pass) {
        for (uint16_t i = 1; i <= 512; ++i) {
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
            if (i <= 10) {
                buffers.storeSmall(i, b);
            }
            if (buffers.readByte(i) != b) {
                ++mismatches;
            }
            if (buffers.readWord(i) != w) {
                ++mismatches;
            }
            if (i <= 10 && buffers.readSmall(i) != b) {
                ++mismatches;
            }
        }
    }
    return mismatches;
}
