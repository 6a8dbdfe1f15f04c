// The start-up test of the program's own data buffers (the passes and the
// buffers' view are in self_test_passes.h).
#include "driver/self_test.h"

#include "driver/self_test_passes.h"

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

bool testDataBuffers() {
    ProgramBuffers buffers;
    return countMismatchedPasses(buffers) == 0;
}
