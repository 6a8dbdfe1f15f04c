// Start-up test of the program's own data buffers.
#pragma once

#include <stdint.h>

constexpr uint16_t byteBufferSize = 512;
constexpr uint16_t smallByteBufferSize = 10;

// The data buffers of the start-up test, positions 1..N at index 0..N-1:
// written and read by the test (self_test_passes.cpp) alone; the tests read them
// after it.
extern uint8_t byteBuffer[byteBufferSize];
extern uint8_t smallByteBuffer[smallByteBufferSize];
void resetSelfTestState(); // both buffers zeroed

// Six passes of store-and-read-back over byteBuffer, fdcHitSegments and
// smallByteBuffer; true when every value read back equalled the one stored.
bool testDataBuffers();
