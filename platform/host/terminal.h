// The terminal on the host (terminal.cpp): what the standard streams are
// and what the terminal understands, its keyboard mode and its colours. For
// the console (console.cpp), the key input (keys.cpp) and the signal
// handlers (signals.cpp), which put the terminal back.
#pragma once

#include <stdint.h>

#include <string>

// Found once, at the first call of terminalKind() (installSignalHandlers
// makes it, before any handler is in place, so that a handler can rely on
// it).
struct TerminalKind {
    bool outputIsTerminal = false;
    bool inputIsTerminal = false;
    bool plainTerminal = false; // a terminal without escape sequences
    bool colorsEnabled = false;
    // Where the report is redirected but a user at a terminal answers the
    // key waits, the prompts (and the progress texts) go to the terminal on
    // standard error, so that a wait never happens unannounced.
    bool transientToStandardError = false;
    int caretFd = 2; // where the "^C" of Ctrl-C is shown
};
const TerminalKind& terminalKind();

// Once, at the first console call or key read: a terminal on standard input
// goes into non-canonical mode without echo (signals stay on, so Ctrl-C is
// SIGINT).
void setUpTerminal();
// The keyboard mode (for Ctrl-Z): whether it is set, left, entered again.
bool keyModeSet();
void restoreKeyboard();
void enterKeyMode();

// Appends the SGR sequence for a console colour code to `out`; false (and
// nothing appended) where no colour is sent or the code is the current one.
bool appendColorChange(std::string& out, uint8_t code);
// The current colour is unknown again (a new console).
void forgetColor();

// Puts the terminal back as it was found (keyboard mode, colours). Safe to
// call more than once, and inside a signal handler.
void restoreConsole();
