// TICKS: prints the BIOS timer count (ticks of 1/18.2 s since midnight, the
// double word at 0040:006C) in decimal, for the DOS benchmark.
#include "tests/dos/helper.h"

extern "C" uint8_t dosProgramMain() {
    uint32_t ticks = peekWord(0x40, 0x6C) | (static_cast<uint32_t>(peekWord(0x40, 0x6E)) << 16);
    char digits[12];
    uint16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + ticks % 10);
        ticks /= 10;
    } while (ticks != 0);
    char text[14];
    uint16_t length = 0;
    while (count > 0) {
        text[length++] = digits[--count];
    }
    text[length++] = '\r';
    text[length++] = '\n';
    text[length] = '\0';
    say(text);
    return 0;
}
