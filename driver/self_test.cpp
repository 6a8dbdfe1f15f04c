// The buffers of the start-up test of the program's own data buffers (the
// test itself is in self_test_passes.cpp).
#include "driver/self_test.h"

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
