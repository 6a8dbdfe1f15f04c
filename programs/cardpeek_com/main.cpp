// CARDPEEK.COM's main function, called by the start-up code.
#include "driver/cardpeek.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"

// Room for a whole report: it goes to a redirected file in one write. 16
// gathered rows of the screen: half as many moves of the whole screen as 8.
namespace {
char redirectedOutput[3072];
constexpr uint8_t gatheredRowCount = 16;
uint16_t gatheredRows[gatheredRowCount * directColumnsLimit];
} // namespace

extern "C" uint8_t dosProgramMain() {
    bindRedirectedOutput(redirectedOutput, sizeof(redirectedOutput));
    bindGatheredRows(gatheredRows, gatheredRowCount);
    installDosHandlers();
    // exitProgram writes out buffered output before the process ends.
    exitProgram(runCardpeek());
}
