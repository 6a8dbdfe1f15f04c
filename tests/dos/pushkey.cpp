// PUSHKEY WORD...: puts keystrokes into the BIOS keyboard buffer (INT 16h
// function 05h), each as a hex word of scan code and character (2E03 is
// Ctrl-C), as if they had been typed before the next program starts.
#include "tests/dos/helper.h"

extern "C" uint8_t dosProgramMain() {
    const uint16_t count = commandParameterCount();
    if (count == 0) {
        fail("usage: PUSHKEY WORD...", 2);
    }
    for (uint16_t position = 1; position <= count; ++position) {
        char text[128];
        uint16_t key = 0;
        if (!parseHex16(parameterText(position, text), key)) {
            fail("PUSHKEY: a key is a hex word of scan code and character", 2);
        }
        DosRegisters registers = dosRegisters(0x0500);
        registers.cx = key;
        callKeyboardBios(&registers);
        if ((registers.ax & 0xFF) != 0) {
            fail("PUSHKEY: the keyboard buffer is full", 3);
        }
    }
    return 0;
}
