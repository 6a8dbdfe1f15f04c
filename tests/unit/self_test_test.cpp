#include <gtest/gtest.h>

#include <array>

#include "driver/self_test.h"
#include "driver/self_test_passes.h"
#include "fdcrom/fdc_rom.h"
#include "support/fake_platform.h"

namespace {

enum class Buffer { bytes, words, small };

// Buffers whose one bit at one position always reads as a fixed value.
struct FaultyBuffers {
    static constexpr uint16_t positions = byteBufferSize;
    static constexpr uint16_t smallPositions = smallByteBufferSize;
    Buffer faulty;
    uint16_t position;
    uint16_t bitMask;
    bool stuckAtOne;
    // Positions run from 1, so the arrays have one extra element and index 0 stays unused.
    std::array<uint8_t, positions + 1> bytes{};
    std::array<uint16_t, positions + 1> words{};
    std::array<uint8_t, smallPositions + 1> small{};

    // The fault is applied on reading, and the stored value stays intact. With mask 02h stuck at
    // one, a stored 05h reads as 07h; with mask 04h stuck at zero, it reads as 01h. The cast
    // brings the promoted int back to the buffer's width.
    template <class T> T read(Buffer which, uint16_t i, T value) const {
        if (which != faulty || i != position) {
            return value;
        }
        return T(stuckAtOne ? value | bitMask : value & ~bitMask);
    }
    void storeByte(uint16_t i, uint8_t b) { bytes[i] = b; }
    uint8_t readByte(uint16_t i) { return read(Buffer::bytes, i, bytes[i]); }
    void storeWord(uint16_t i, uint16_t w) { words[i] = w; }
    uint16_t readWord(uint16_t i) { return read(Buffer::words, i, words[i]); }
    void storeSmall(uint16_t i, uint8_t b) { small[i] = b; }
    uint8_t readSmall(uint16_t i) { return read(Buffer::small, i, small[i]); }
};

// Buffers of any size: how often each position was stored and read, and
// whether any access fell outside the positions the type declares.
template <uint16_t Positions, uint16_t SmallPositions> struct CountingBuffers {
    static constexpr uint16_t positions = Positions;
    static constexpr uint16_t smallPositions = SmallPositions;
    // Two elements more than there are positions: index 0 and the last index lie just outside the
    // valid range.
    std::array<int, Positions + 2> byteAccesses{};
    std::array<int, Positions + 2> wordAccesses{};
    std::array<int, SmallPositions + 2> smallAccesses{};
    bool outside = false;

    template <size_t N> void count(std::array<int, N>& accesses, uint16_t i) {
        // N is the array length, so N - 2 is the last valid position: 7 positions give N = 9 and a
        // valid range of 1 to 7. An access outside it only sets the flag, so the run continues and
        // the test can report it.
        if (i < 1 || i > N - 2) {
            outside = true;
            return;
        }
        ++accesses[i];
    }
    void storeByte(uint16_t i, uint8_t) { count(byteAccesses, i); }
    // The comma operator counts the access and then yields 0. Stored values are dropped, so the
    // mismatch result of such a run has no meaning and the tests ignore it.
    uint8_t readByte(uint16_t i) { return count(byteAccesses, i), 0; }
    void storeWord(uint16_t i, uint16_t) { count(wordAccesses, i); }
    uint16_t readWord(uint16_t i) { return count(wordAccesses, i), 0; }
    void storeSmall(uint16_t i, uint8_t) { count(smallAccesses, i); }
    uint8_t readSmall(uint16_t i) { return count(smallAccesses, i), 0; }
};

// The passes take their sizes from the buffers they are given: six stores
// and six reads at every position, none beyond.
TEST(SelfTest, VisitsExactlyThePositionsItsBuffersDeclare) {
    // Small, unequal sizes show that both limits come from the type: a pass using a fixed size or
    // the wrong limit would miss positions or set the outside flag.
    CountingBuffers<7, 3> buffers;
    countMismatchedPasses(buffers);
    EXPECT_FALSE(buffers.outside);
    for (uint16_t i = 1; i <= 7; ++i) {
        // Six stores and six reads make 12 accesses.
        EXPECT_EQ(buffers.byteAccesses[i], 12) << i;
        EXPECT_EQ(buffers.wordAccesses[i], 12) << i;
    }
    for (uint16_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(buffers.smallAccesses[i], 12) << i;
    }
    CountingBuffers<byteBufferSize, smallByteBufferSize> program;
    countMismatchedPasses(program);
    EXPECT_FALSE(program.outside);
    EXPECT_EQ(program.byteAccesses[byteBufferSize], 12);
    EXPECT_EQ(program.smallAccesses[smallByteBufferSize], 12);
}

TEST(SelfTest, PassesOnSoundMemoryAndLeavesThePass6Values) {
    fake::reset();
    // Repeated runs show that the values left by one run do not disturb the next.
    for (int run = 0; run < 3; ++run) {
        EXPECT_TRUE(testDataBuffers());
    }
    bool varied = false;
    for (int i = 0; i < byteBufferSize; ++i) {
        EXPECT_LE(byteBuffer[i], 254);
        // The program's arrays are indexed from 0 here. The word equals a byte of at most 254, so
        // its upper half must be zero after the last pass.
        EXPECT_EQ(fdcHitSegments[i], byteBuffer[i]);
        if (i < smallByteBufferSize) {
            EXPECT_EQ(smallByteBuffer[i], byteBuffer[i]);
        }
        // Guards against a constant fill, which would satisfy the comparisons above just as well.
        varied = varied || byteBuffer[i] != byteBuffer[0];
    }
    EXPECT_TRUE(varied);
}

TEST(SelfTest, AnyStuckBitInAnyBufferFails) {
    struct Case {
        Buffer buffer;
        uint16_t position;
    };
    const Case places[] = {{Buffer::bytes, 1},   {Buffer::bytes, 512}, {Buffer::words, 11},
                           {Buffer::words, 512}, {Buffer::small, 1},   {Buffer::small, 10}};
    for (const Case& place : places) {
        // Word buffers have 16 bits to try and byte buffers 8, so every mask fits the width of the
        // buffer it is applied to.
        const int bits = place.buffer == Buffer::words ? 16 : 8;
        for (int bit = 0; bit < bits; ++bit) {
            for (bool stuckAtOne : {false, true}) {
                FaultyBuffers buffers{place.buffer, place.position, uint16_t(1u << bit),
                                      stuckAtOne};
                // A stuck bit shows only when a pass stores the opposite value. Catching both
                // kinds of fault therefore requires the passes to store a 0 and a 1 in each bit
                // tried.
                EXPECT_GT(countMismatchedPasses(buffers), 0)
                    << int(place.buffer) << " position " << place.position << " bit " << bit;
            }
        }
    }
    // Position 11 of the small buffer does not exist, so a fault there is never seen.
    FaultyBuffers beyond{Buffer::small, 11, 1, true};
    EXPECT_EQ(countMismatchedPasses(beyond), 0);
}

} // namespace
