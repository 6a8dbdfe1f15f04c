// The start-up test of the program's own data buffers (the passes and the
// buffers' view are in self_test_passes.h). CARDPEEK.COM links
// programs/cardpeek_com/self_test_passes.cpp in place of this file: the
// same passes in 8086 code.
#include "driver/self_test.h"

#include "driver/self_test_passes.h"

bool testDataBuffers() {
    ProgramBuffers buffers;
    return countMismatchedPasses(buffers) == 0;
}
