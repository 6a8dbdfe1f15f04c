// PLACEROM FILE SEGMENT: copies a ROM image file (at most 64 KB) into the
// emulated machine's memory from SEGMENT:0000 and reads every byte back,
// so that CARDPEEK.COM, run next, finds the image there. Fails with exit
// code 3 where the memory does not keep what was written.
#include "tests/dos/helper.h"

namespace {

constexpr uint16_t chunkSize = 4096;
uint8_t chunk[chunkSize];

} // namespace

extern "C" uint8_t dosProgramMain() {
    char name[128];
    char segmentText[128];
    uint16_t segment = 0;
    if (commandParameterCount() != 2 || !parseHex16(parameterText(2, segmentText), segment)) {
        fail("usage: PLACEROM FILE SEGMENT (hex)", 2);
    }
    const uint16_t handle =
        openFileOrFail(parameterText(1, name), "PLACEROM: cannot open the image file");
    uint32_t placed = 0;
    for (;;) {
        DosRegisters registers = dosRegisters(0x3F00);
        registers.bx = handle;
        registers.cx = chunkSize;
        registers.dx = nearAddress(chunk);
        if (!dosCall(registers)) {
            fail("PLACEROM: cannot read the image file", 2);
        }
        const uint16_t got = registers.ax;
        if (got == 0) {
            break;
        }
        if (placed + got > 0x10000u) {
            fail("PLACEROM: the image is larger than 64 KB", 2);
        }
        for (uint16_t i = 0; i < got; ++i) {
            const uint16_t offset = static_cast<uint16_t>(placed + i);
            pokeByte(segment, offset, chunk[i]);
            if (peekByte(segment, offset) != chunk[i]) {
                char where[5];
                hex4(offset, where);
                say("PLACEROM: memory does not keep what was written at offset ");
                fail(where, 3);
            }
        }
        placed += got;
    }
    char where[5];
    hex4(segment, where);
    say("PLACEROM: image placed at ");
    say(where);
    say("0\r\n");
    return 0;
}
