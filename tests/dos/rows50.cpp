// ROWS50: switches the VGA text screen to 50 rows (the 8x8 font), clears it
// and puts the cursor at the top left, so that a whole short report stays
// on the screen for SCRDUMP.COM to read.
#include "tests/dos/helper.h"

extern "C" uint8_t dosProgramMain() {
    DosRegisters registers = dosRegisters(0x1112); // load the 8x8 font, rows follow
    callVideoBios(&registers);
    const uint8_t lastRow = peekByte(0x40, 0x84);
    if (lastRow != 49) {
        fail("ROWS50: the screen did not switch to 50 rows", 3);
    }
    registers = dosRegisters(0x0600); // clear the whole screen, light grey on black
    registers.bx = 0x0700;
    registers.cx = 0;
    registers.dx = static_cast<uint16_t>((lastRow << 8) | 79);
    callVideoBios(&registers);
    registers = dosRegisters(0x0200); // cursor to row 0, column 0 of page 0
    callVideoBios(&registers);
    return 0;
}
