// The start-up test of the program's own data buffers. Every store and
// read goes through a volatile access, so the compiler can neither merge
// them nor answer a read from the value just stored.
#include "driver/self_test.h"

#include "driver/self_test_passes.h"
#include "fdcrom/fdc_rom.h"

uint8_t byteBuffer[byteBufferSize];
uint8_t smallByteBuffer[smallByteBufferSize];

void resetSelfTestState() {
    for (uint8_t& byte : byteBuffer) {
        byte = 0;
    }
    for (uint8_t& byte : smallByteBuffer) {
        byte = 0;
    }
}

namespace {

struct GlobalBuffers {
    volatile uint8_t* bytes = byteBuffer;
    volatile uint16_t* words = fdcHitSegments;
    volatile uint8_t* small = smallByteBuffer;

    void storeByte(uint16_t i, uint8_t b) { bytes[i - 1] = b; }
    uint8_t readByte(uint16_t i) { return bytes[i - 1]; }
    void storeWord(uint16_t i, uint16_t w) { words[i - 1] = w; }
    uint16_t readWord(uint16_t i) { return words[i - 1]; }
    void storeSmall(uint16_t i, uint8_t b) { small[i - 1] = b; }
    uint8_t readSmall(uint16_t i) { return small[i - 1]; }
};

} // namespace

bool testDataBuffers() {
    GlobalBuffers buffers;
    return countMismatchedPasses(buffers) == 0;
}
