// CARDPEEK.COM's main function, called by the start-up code.
#include "driver/cardpeek.h"
#include "platform/dos.h"

extern "C" uint8_t dosProgramMain() {
    installDosHandlers();
    return runCardpeek();
}
