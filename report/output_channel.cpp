// The report output channel. Within one call the screen is written first,
// then the log; the log gets the same bytes with CR LF line ends and never
// a colour, a prompt or a progress text.
#include "report/output_channel.h"

#include "platform/platform.h"
#include "report/run_flags.h"
#include "report/run_outcome.h"

namespace {

// A C string as the Text made of it holds it: at most 255 characters.
struct Chars {
    // Borrowed, not copied: the text must outlive the call that uses it. No terminating zero is
    // needed, as the length travels along.
    const char* chars;
    uint8_t length;
};

Chars charsOf(const char* text) {
    uint16_t length = 0;
    // The zero is looked for before the limit, and a longer text is cut without notice. The limit
    // also keeps the count within the one byte of length.
    while (text[length] != '\0' && length < textCapacity) {
        ++length;
    }
    return Chars{text, static_cast<uint8_t>(length)};
}

Chars charsOf(const Text& text) {
    return Chars{text.chars, text.length};
}

void logText(Chars text) {
    // The flag is tested at each write, so a change of it takes effect with the next piece of
    // text.
    if (copyToFile) {
        logWrite(text.chars, text.length);
    }
}

void logLineEnd() {
    if (copyToFile) {
        logWrite("\r\n", 2);
    }
}

void screenText(Chars text) {
    consoleWrite(text.chars, text.length);
}

void screenLine(Chars text) {
    consoleWrite(text.chars, text.length);
    consoleLineEnd();
}

void outText(Chars text) {
    screenText(text);
    logText(text);
}

void outLine(Chars text) {
    screenLine(text);
    logText(text);
    logLineEnd();
}

// Alert text is what a problem block is written in: the run's outcome
// takes its text from here.
void outAlertText(Chars text) {
    noteAlertText(text.chars, text.length);
    consoleSetColor(colorAlert);
    screenText(text);
    consoleSetColor(colorNormal);
    logText(text);
}

void outAlertLine(Chars text) {
    noteAlertText(text.chars, text.length);
    noteAlertLineEnd();
    consoleSetColor(colorAlert);
    screenLine(text);
    consoleSetColor(colorNormal);
    logText(text);
    logLineEnd();
}

} // namespace

void writeScreen(const char* text) {
    screenText(charsOf(text));
}

void writeLnScreen(const char* text) {
    screenLine(charsOf(text));
}

void writeOut(const Text& text) {
    outText(charsOf(text));
}

void writeOut(const char* text) {
    outText(charsOf(text));
}

void writeLnOut(const Text& text) {
    outLine(charsOf(text));
}

void writeLnOut(const char* text) {
    outLine(charsOf(text));
}

void writeOutAlert(const Text& text) {
    outAlertText(charsOf(text));
}

void writeOutAlert(const char* text) {
    outAlertText(charsOf(text));
}

void writeLnOutAlert(const Text& text) {
    outAlertLine(charsOf(text));
}

void writeLnOutAlert(const char* text) {
    outAlertLine(charsOf(text));
}

void promptAndWaitForKey() {
    const Text prompt("Press a key to continue ");
    consoleWriteTransient(prompt.chars, prompt.length);
    // Polls without a time limit until a key is there.
    while (!keyPressed()) {
    }
    // Takes the key out of the input; left there, it would answer the next prompt at once.
    readKey();
}

void pauseForKey() {
    // Leaves before the prompt is written, so there is nothing to erase either.
    if (noPause) {
        return;
    }
    promptAndWaitForKey();
    // The order matters: clearing runs from the cursor to the end of the line, so the cursor must
    // be at the start to erase the whole prompt.
    consoleReturn();
    consoleClearToLineEnd();
}

void showProgressText(const Text& text) {
    consoleWriteTransient(text.chars, text.length);
}

void showProgressText(const char* text) {
    const Chars chars = charsOf(text);
    consoleWriteTransient(chars.chars, chars.length);
}

void endProgressText(bool clearLine) {
    consoleReturn();
    if (clearLine) {
        consoleClearToLineEnd();
    }
}
