// The program driver: banner, buffer self-test, command line, log set-up,
// start-up warning, the four report sections and the closing step.
#include "driver/cardpeek.h"

#include "board/bios_identity.h"
#include "board/cpu_class.h"
#include "driver/run_log.h"
#include "driver/self_test.h"
#include "driver/switches.h"
#include "fdcrom/fdc_rom.h"
#include "platform/platform.h"
#include "report/output_channel.h"
#include "report/report_layout.h"
#include "report/run_flags.h"
#include "report/run_outcome.h"

// Drives a whole run: runCardpeek shows the banner, tests the buffers, turns away help requests
// and overlong command lines, then reads the switches and runs the four report sections in order.
// Global flags tie the steps together: a section sets abortRun to stop those after it, and
// copyToFile decides whether the log is opened and closed. resetProgramState puts these globals
// and each module's state back, so that a further run in the same process begins like the first.
void resetProgramState() {
    abortRun = noPause = copyToFile = noMbCheck = 0;
    resetSelfTestState();
    resetCpuClassState();
    resetBiosIdentityState();
    resetFdcSearchState();
    resetFdcCheckState();
    resetRunOutcome();
}

namespace {

void writeBanner() {
    writeLnOut("");
    writeLnOut(asteriskLine);
    writeLnOut("*  CARDPEEK, version 1.9   (January 2016)             *");
    writeLnOut("*  Does some XT-FDC card discovery.                   *");
    writeLnOut(asteriskLine);
    writeLnOut("");
}

// Runs the buffer test and shows it, its verdict on the line of "Testing
// this program's data buffers"; true when it passed.
bool runShownSelfTest() {
    writeScreen("Testing this program's data buffers ... ");
    if (testDataBuffers()) {
        writeLnScreen("PASSED");
        return true;
    }
    consoleSetColor(colorAlert);
    writeLnScreen("FAILED");
    consoleSetColor(colorNormal);
    writeLnScreen("Bad RAM in computer?");
    writeLnScreen("Aborting ...");
    return false;
}

void writeStartUpWarning() {
    consoleSetColor(colorBlinkAlert);
    writeLnOut(" W A R N I N G  -  Version 1.x of this software. I.e. Not widely tested.");
    writeLnScreen("");
    consoleSetColor(colorNormal);
}

void runReportSections() {
    void (*const sections[])() = {sectionMotherboardClass, sectionBiosId, sectionFdcRom,
                                  sectionIbm5170};
    uint8_t number = 0;
    for (auto section : sections) {
        // Tested before each section, so an abort in section 2 skips 3 and 4, yet runCardpeek
        // still reaches finishRun and the log is closed.
        if (abortRun) {
            return;
        }
        noteReportSection(++number);
        section();
        checkStack();
    }
}

// A run takes at most three parameters; with more it only says so.
bool hasTooManyParameters() {
    return paramCount() > 3;
}

} // namespace

void finishRun() {
    if (copyToFile) {
        logClose();
    }
    writeScreen(" ");
}

bool runExaminesMachine() {
    // Keep this in step with the early returns of runCardpeek, which test the same two conditions.
    return !hasTooManyParameters() && !isHelpRequest();
}

uint8_t runCardpeek() {
    consoleInit();
    abortRun = 0;
    resetRunOutcome();
    writeBanner();
    if (!runShownSelfTest()) {
        runOutcome.kind = outcomeSelfTestFailed;
        return 0;
    }
    if (hasTooManyParameters() || isHelpRequest()) {
        runOutcome.kind = outcomeNoReport;
    }
    // Tested before the help request, so four parameters give this message even if help was asked
    // for too.
    if (hasTooManyParameters()) {
        writeLnScreen("");
        writeLnScreen("More than 3 parameters in command line.");
        writeLnScreen("Aborting ...");
        return 0;
    }
    if (isHelpRequest()) {
        showHelp();
        return 0;
    }
    readSwitches();
    writeLnScreen("");
    // The log has to exist before the warning below, the first report text written after the
    // switches are read.
    if (copyToFile) {
        setUpLog();
    }
    writeStartUpWarning();
    pauseForKey();
    runReportSections();
    finishRun();
    return 0;
}
