// The start-up buffer test on a machine with bad RAM: this executable links
// this file in place of driver/self_test_passes.cpp. The buffers are the
// program's own (driver/self_test.cpp), and the passes are the program's own
// (driver/self_test_passes.h), but bit 0 of byteBuffer at position 200
// always reads 1, as a failed memory chip would give. As this file defines
// testDataBuffers, the linker never takes the core library's own.
#include "driver/self_test.h"

#include "driver/self_test_passes.h"

namespace {

constexpr uint16_t badPosition = 200;
constexpr uint8_t stuckAtOne = 0x01;

struct BadRamBuffers : ProgramBuffers {
    uint8_t readByte(uint16_t i) {
        const uint8_t value = ProgramBuffers::readByte(i);
        return i == badPosition ? uint8_t(value | stuckAtOne) : value;
    }
};

} // namespace

bool testDataBuffers() {
    BadRamBuffers buffers;
    return countMismatchedPasses(buffers) == 0;
}
