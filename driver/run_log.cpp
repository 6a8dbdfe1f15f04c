// The /FILE notice, the creation of CARDPEEK.TXT and its dated header.
#include "driver/run_log.h"
#include "report/report_layout.h"

#include "format/format.h"
#include "platform/platform.h"
#include "report/output_channel.h"

namespace {

// Builds the time stamp and starts the run log. setUpLog shows its notice on the screen and waits
// for a key, then creates the file before the first logLine; the header goes straight to logWrite,
// not through the report's output lines.
Text twoDigits(uint8_t value) {
    Text result;
    // The % 10 keeps the tens to one digit: 7 gives 07, 59 gives 59, and a value of 100 or more
    // loses its hundreds.
    appendChar(result, static_cast<char>('0' + value / 10 % 10));
    appendChar(result, static_cast<char>('0' + value % 10));
    return result;
}

// The year in decimal as the clock gives it, without fill.
Text yearDigits(uint16_t year) {
    return getLongDecString(year);
}

void logLine(const Text& text) {
    logWrite(text.chars, text.length);
    logWrite("\r\n", 2);
}

} // namespace

Text getDateTimeString() {
    const ClockDate date = readClockDate();
    Text stamp =
        twoDigits(date.day) + "/" + twoDigits(date.month) + "/" + yearDigits(date.year) + " ";
    const ClockTime time = readClockTime();
    return stamp + twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" +
           twoDigits(time.second);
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
