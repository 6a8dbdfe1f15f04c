// CARDPEEK.COM's main function, called by the start-up code.
#include "driver/cardpeek.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"

extern "C" uint8_t dosProgramMain() {
    installDosHandlers();
    // exitProgram writes out buffered output before the process ends.
    exitProgram(runCardpeek());
}
