// The /FILE notice, the creation of CARDPEEK.TXT and its dated header.
#include "driver/run_log.h"
#include "report/report_layout.h"

#include "format/format.h"
#include "platform/platform.h"
#include "report/output_channel.h"

namespace {

// Two decimal digits and the character after them (none for 0), appended
// to the stamp in place: a chain of + would make a 256-byte text per step.
void appendTwoDigits(Text& stamp, uint8_t value, char after) {
    appendChar(stamp, static_cast<char>('0' + value / 10 % 10));
    appendChar(stamp, static_cast<char>('0' + value % 10));
    if (after != '\0') {
        appendChar(stamp, after);
    }
}

void logLine(const Text& text) {
    logWrite(text.chars, text.length);
    logWrite("\r\n", 2);
}

} // namespace

Text getDateTimeString() {
    const ClockDate date = readClockDate();
    Text stamp;
    appendTwoDigits(stamp, date.day, '/');
    appendTwoDigits(stamp, date.month, '/');
    // The year in decimal as the clock gives it, without fill.
    appendText(stamp, getLongDecString(date.year));
    appendChar(stamp, ' ');
    const ClockTime time = readClockTime();
    appendTwoDigits(stamp, time.hour, ':');
    appendTwoDigits(stamp, time.minute, ':');
    appendTwoDigits(stamp, time.second, '\0');
    return stamp;
}

void setUpLog() {
    writeLnScreen("Because you used the /FILE switch, I will copy all program output");
    writeLnScreen("to a file named CARDPEEK.TXT");
    writeLnScreen("");
    promptAndWaitForKey();
    // Blanks the first 24 columns of the prompt's line, then returns so that later output starts
    // at its left edge.
    const Text blanks = getSpacesString(24);
    consoleReturn();
    consoleWriteTransient(blanks.chars, blanks.length);
    consoleReturn();

    logCreate();
    logLine("");
    logLine(asteriskLine);
    logLine("*  CARDPEEK version 1.9");
    logLine(Text("*  Executed: ") + getDateTimeString() + "  (dd/mm/yyyy hh:mm:ss)");
    logLine(asteriskLine);
    logLine("");
}
