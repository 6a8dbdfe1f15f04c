// The start-up test of the program's own data buffers (the passes and the
// buffers' view are in self_test_passes.h). CARDPEEK.COM links
// programs/cardpeek_com/self_test_passes.cpp in place of this file: the
// same passes in 8086 code.
#include "driver/self_test.h"

#include "driver/self_test_passes.h"

namespace {

// The program's buffers under a type of this file alone: the passes are
// then this file's own functions, which the compiler folds into
// testDataBuffers.
struct OwnBuffers : ProgramBuffers {};

} // namespace

bool testDataBuffers() {
    OwnBuffers buffers;
    return countMismatchedPasses(buffers) == 0;
}
