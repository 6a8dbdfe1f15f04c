// The terminal: what the standard streams are, the keyboard mode and the
// colours.
//
// Colours: the console's colour codes use the CGA numbering (0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 to 15 their
// bright variants); each code becomes one SGR sequence that first resets the
// attributes (the background thus stays the terminal's own), then adds 5
// (blink) for codes 16 and above, then the foreground 30..37 or, for the
// bright half, 90..97. Code 7, the normal text, is the terminal's own
// foreground instead, so that it reads well on a light background too: the
// reset alone, "\x1b[0m". Code 12 is "\x1b[0;91m", 140 "\x1b[0;5;91m".
// With NO_COLOR set and not empty no colour is sent. Attributes are reset
// ("\x1b[0m") when the process ends.
//
// A terminal that understands no escape sequences (TERM=dumb, or no TERM
// at all) gets no colour and no clear-line sequence either.
//
// Keyboard: a terminal on standard input is put into non-canonical mode
// without echo (signals stay on, so Ctrl-C is SIGINT).
#include "platform/host/terminal.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/exit_write.h"

namespace {

// CGA colour number (0..7) to ANSI colour number.
constexpr char ansiColor[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
// Light grey without blink: the report's normal text.
constexpr uint8_t colorNormalCode = 7;

bool kindDetected = false;
TerminalKind kind;

bool terminalReady = false;
int currentColor = -1; // unknown until the first colour is set
volatile sig_atomic_t colorsSent = 0;

struct termios savedTerminal;
volatile sig_atomic_t keyboardModeSet = 0;

bool isSet(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0';
}

} // namespace

const TerminalKind& terminalKind() {
    if (kindDetected) {
        return kind;
    }
    kindDetected = true;
    kind.outputIsTerminal = isatty(STDOUT_FILENO) == 1;
    kind.inputIsTerminal = isatty(STDIN_FILENO) == 1;
    const char* term = getenv("TERM");
    kind.plainTerminal = !isSet("TERM") || strcmp(term, "dumb") == 0;
    kind.colorsEnabled = kind.outputIsTerminal && !kind.plainTerminal && !isSet("NO_COLOR");
    kind.transientToStandardError =
        !kind.outputIsTerminal && kind.inputIsTerminal && isatty(STDERR_FILENO) == 1;
    kind.caretFd = kind.outputIsTerminal ? STDOUT_FILENO : STDERR_FILENO;
    return kind;
}

void setUpTerminal() {
    if (terminalReady) {
        return;
    }
    terminalReady = true;
    if (terminalKind().inputIsTerminal && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        enterKeyMode();
    }
}

bool keyModeSet() {
    return keyboardModeSet != 0;
}

// One key at a time, no echo; signals stay on.
void enterKeyMode() {
    struct termios keyboard = savedTerminal;
    keyboard.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keyboard.c_cc[VMIN] = 1;
    keyboard.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keyboard) == 0) {
        keyboardModeSet = 1;
    }
}

void restoreKeyboard() {
    if (keyboardModeSet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        keyboardModeSet = 0;
    }
}

bool appendColorChange(std::string& out, uint8_t code) {
    if (!terminalKind().colorsEnabled || code == currentColor) {
        return false;
    }
    currentColor = code;
    uint8_t foreground = code & 0x0F;
    if (code == colorNormalCode) {
        out += "\x1b[0m";
    } else {
        out += "\x1b[0;";
        if (code >= 16) {
            out += "5;";
        }
        out += foreground < 8 ? '3' : '9';
        out += ansiColor[foreground & 7];
        out += 'm';
    }
    colorsSent = 1;
    return true;
}

void forgetColor() {
    currentColor = -1;
}

void restoreConsole() {
    restoreKeyboard();
    if (colorsSent) {
        static const char reset[] = "\x1b[0m";
        colorsSent = 0;
        writeForExit(STDOUT_FILENO, reset, sizeof reset - 1);
    }
}
