// The store-and-read-back passes of the start-up buffer test, written once
// over any set of buffers: the host program runs them over its real
// globals, and the tests over buffers with a stuck bit. CARDPEEK.COM runs
// the same passes in 8086 code (platform/dos/buffer_test.S).
#pragma once

#include <stdint.h>

#include "driver/self_test.h"
#include "fdcrom/fdc_rom.h"

namespace selftest {

// Position i: b stored into the byte buffer, w into the word buffer and,
// for the small buffer's positions (withSmall), b into it; then
// each read back in the same order. Gives the bits in which a value read
// back differs from the one stored (0: all came back).
template <class Buffers>
uint16_t storeAndReadBack(Buffers& buffers, uint16_t i, uint8_t b, uint16_t w, bool withSmall) {
    buffers.storeByte(i, b);
    buffers.storeWord(i, w);
    if (withSmall) {
        buffers.storeSmall(i, b);
    }
    uint16_t differing = static_cast<uint16_t>(buffers.readByte(i) ^ b);
    differing |= static_cast<uint16_t>(buffers.readWord(i) ^ w);
    if (withSmall) {
        differing |= static_cast<uint16_t>(buffers.readSmall(i) ^ b);
    }
    return differing;
}

// One pass over positions 1..Buffers::positions with the values value(i)
// gives for b and w.
template <class Buffers, class Values> bool passMatches(Buffers& buffers, Values value) {
    static_assert(Buffers::smallPositions <= Buffers::positions,
                  "the small buffer's positions are visited with the others");
    uint16_t differing = 0;
    for (uint16_t i = 1; i <= Buffers::positions; ++i) {
        uint8_t b = 0;
        uint16_t w = 0;
        value(i, b, w);
        differing |= storeAndReadBack(buffers, i, b, w, i <= Buffers::smallPositions);
    }
    return differing == 0;
}

} // namespace selftest

// Buffers gives storeByte/readByte and storeWord/readWord for positions
// 1..Buffers::positions, and storeSmall/readSmall for positions
// 1..Buffers::smallPositions; each visit of a position stores into all the
// buffers that have it. Six passes, each
// over the positions in ascending order; gives the number of passes in
// which some value read back differed from the one just stored (0: the
// buffers are sound).
template <class Buffers> uint16_t countMismatchedPasses(Buffers& buffers) {
    uint16_t mismatched = 0;
    // Passes 1 to 4: w holds b in its high byte and the complement of b in
    // its low byte.
    static constexpr uint8_t fixedBytes[] = {0x00, 0xFF, 0x55, 0xAA};
    for (const uint8_t fixed : fixedBytes) {
        const uint16_t word = static_cast<uint16_t>(fixed << 8 | (fixed ^ 0xFF));
        if (!selftest::passMatches(buffers, [fixed, word](uint16_t, uint8_t& b, uint16_t& w) {
                b = fixed;
                w = word;
            })) {
            ++mismatched;
        }
    }
    // Pass 5: 0 to 255 for positions 1 to 256, and again from 257 on.
    if (!selftest::passMatches(buffers, [](uint16_t i, uint8_t& b, uint16_t& w) {
            b = static_cast<uint8_t>((i - 1) % 256);
            w = b;
        })) {
        ++mismatched;
    }
    // Pass 6: a linear congruential generator; any sequence of values from
    // 0 to 254 serves.
    uint16_t randomState = 0x2A5Du;
    if (!selftest::passMatches(buffers, [&randomState](uint16_t, uint8_t& b, uint16_t& w) {
            randomState = static_cast<uint16_t>(randomState * 25173u + 13849u);
            b = static_cast<uint8_t>((randomState >> 8) % 255);
            w = b;
        })) {
        ++mismatched;
    }
    return mismatched;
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
    static_assert(fdcHitCapacity == positions,
                  "the hit list has a word for each position of the byte buffer");

    // The globals themselves, not pointers to them: their addresses are
    // constants in the code of the passes.
    static volatile uint8_t* bytes() { return byteBuffer; }
    static volatile uint16_t* words() { return fdcHitSegments; }
    static volatile uint8_t* small() { return smallByteBuffer; }

    void storeByte(uint16_t i, uint8_t b) { bytes()[i - 1] = b; }
    uint8_t readByte(uint16_t i) { return bytes()[i - 1]; }
    void storeWord(uint16_t i, uint16_t w) { words()[i - 1] = w; }
    uint16_t readWord(uint16_t i) { return words()[i - 1]; }
    void storeSmall(uint16_t i, uint8_t b) { small()[i - 1] = b; }
    uint8_t readSmall(uint16_t i) { return small()[i - 1]; }
};
