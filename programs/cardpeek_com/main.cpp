// CARDPEEK.COM's main function, called by the start-up code.
#include "driver/cardpeek.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"

// Room for a whole report: it goes to a redirected file in one write.
namespace {
char redirectedOutput[3072];
}

extern "C" uint8_t dosProgramMain() {
    bindRedirectedOutput(redirectedOutput, sizeof(redirectedOutput));
    installDosHandlers();
    // exitProgram writes out buffered output before the process ends.
    exitProgram(runCardpeek());
}
