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
    Buffer faulty;
    uint16_t position;
    uint16_t bitMask;
    bool stuckAtOne;
    std::array<uint8_t, 513> bytes{};
    std::array<uint16_t, 513> words{};
    std::array<uint8_t, 11> small{};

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

TEST(SelfTest, PassesOnSoundMemoryAndLeavesThePass6Values) {
    fake::reset();
    for (int run = 0; run < 3; ++run) {
        EXPECT_TRUE(testDataBuffers());
    }
    bool varied = false;
    for (int i = 0; i < 512; ++i) {
        EXPECT_LE(byteBuffer[i], 254);
        EXPECT_EQ(fdcHitSegments[i], byteBuffer[i]);
        if (i < 10) {
            EXPECT_EQ(smallByteBuffer[i], byteBuffer[i]);
        }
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
        const int bits = place.buffer == Buffer::words ? 16 : 8;
        for (int bit = 0; bit < bits; ++bit) {
            for (bool stuckAtOne : {false, true}) {
                FaultyBuffers buffers{place.buffer, place.position, uint16_t(1u << bit),
                                      stuckAtOne};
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
