// A program that only says that it started: linked behind the start-up code
// (as built normally, or with the processor test forced to see an 8086 or
// an 80286) it shows whether the start-up let it run.
#include "tests/dos/helper.h"

extern "C" uint8_t dosProgramMain() {
    say("processor guard passed\r\n");
    return 0;
}
