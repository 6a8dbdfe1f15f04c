// The start-up test of the program's own data buffers on DOS, in place of
// driver/self_test_passes.cpp: the same six passes over the same buffers,
// in the 8086 code of platform/dos/buffer_test.S. Translated from C++ they
// cost an 8088 at 4.77 MHz 0.3 s of every run.
#include "driver/self_test.h"
#include "fdcrom/fdc_rom.h"
#include "platform/dos/dos.h"

static_assert(byteBufferSize == BUFFER_TEST_POSITIONS && fdcHitCapacity == BUFFER_TEST_POSITIONS,
              "the byte buffer and the hit list have the positions that the 8086 passes visit");
static_assert(smallByteBufferSize == BUFFER_TEST_SMALL_POSITIONS,
              "the small buffer has the positions that the 8086 passes visit");

bool testDataBuffers() {
    return dosCountMismatchedPasses(byteBuffer, fdcHitSegments, smallByteBuffer) == 0;
}
