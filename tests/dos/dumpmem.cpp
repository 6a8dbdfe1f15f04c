// DUMPMEM FILE: writes the whole 1 MiB real-mode address space, from
// 00000h to FFFFFh, to a new file (the host build examines it with
// --from-dump).
#include "tests/dos/helper.h"

extern "C" uint8_t dosProgramMain() {
    char name[128];
    if (commandParameterCount() != 1) {
        fail("usage: DUMPMEM FILE", 2);
    }
    const uint16_t handle =
        createFileOrFail(parameterText(1, name), "DUMPMEM: cannot create the file");
    // Sixteen segments of 64 KB, each written in two halves straight from
    // the memory (DS:DX is the source of a DOS write).
    for (uint16_t segment = 0; segment < 16; ++segment) {
        for (uint16_t half = 0; half < 2; ++half) {
            DosRegisters registers = dosRegisters(0x4000);
            registers.bx = handle;
            registers.cx = 0x8000;
            registers.ds = static_cast<uint16_t>(segment << 12);
            registers.dx = static_cast<uint16_t>(half * 0x8000);
            if (!dosCall(registers) || registers.ax != 0x8000) {
                fail("DUMPMEM: cannot write the file", 3);
            }
        }
    }
    if (!closeFile(handle)) {
        fail("DUMPMEM: cannot close the file", 3);
    }
    return 0;
}
