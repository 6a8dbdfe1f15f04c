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

namespace {

// The program's buffers under a type of this file alone: the passes are
// then this file's own functions, which the compiler folds into
// testDataBuffers (on an 8088 a call per position would cost as much
// again as the position's work).
struct OwnBuffers : ProgramBuffers {};

} // namespace

bool testDataBuffers() {
    OwnBuffers buffers;
    return countMismatchedPasses(buffers) == 0;
}
