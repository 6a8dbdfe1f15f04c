// The report output channel. Within one call the screen is written first,
// then the log; the log gets the same bytes with CR LF line ends and never
// a colour, a prompt or a progress text.
#include "report/output_channel.h"

#include "platform/platform.h"
#include "report/run_flags.h"

namespace {

void logText(const Text& text) {
    if (copyToFile) {
        logWrite(text.chars, text.length);
    }
}

void logLineEnd() {
    if (copyToFile) {
        logWrite("\r\n", 2);
    }
}

} // namespace

void writeScreen(const Text& text) {
    consoleWrite(text.chars, text.length);
}

void writeLnScreen(const Text& text) {
    consoleWrite(text.chars, text.length);
    consoleLineEnd();
}

void writeOut(const Text& text) {
    writeScreen(text);
    logText(text);
}

void writeLnOut(const Text& text) {
    writeLnScreen(text);
    logText(text);
    logLineEnd();
}

void writeOutAlert(const Text& text) {
    consoleSetColor(colorAlert);
    writeScreen(text);
    consoleSetColor(colorNormal);
    logText(text);
}

void writeLnOutAlert(const Text& text) {
    consoleSetColor(colorAlert);
    writeLnScreen(text);
    consoleSetColor(colorNormal);
    logText(text);
    logLineEnd();
}

void promptAndWaitForKey() {
    const Text prompt("Press a key to continue ");
    consoleWriteTransient(prompt.chars, prompt.length);
    while (!keyPressed()) {
    }
    readKey();
}

void pauseForKey() {
    if (noPause) {
        return;
    }
    promptAndWaitForKey();
    consoleReturn();
    consoleClearToLineEnd();
}

void showProgressText(const Text& text) {
    consoleWriteTransient(text.chars, text.length);
}

void endProgressText(bool clearLine) {
    consoleReturn();
    if (clearLine) {
        consoleClearToLineEnd();
    }
}
