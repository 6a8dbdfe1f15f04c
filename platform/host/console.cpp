// The text console on the host: a terminal driven with ANSI sequences
// (terminal.cpp), or plain bytes where standard output is a pipe or file.
//
// On a terminal, text bytes are shown as glyphs (glyphs.cpp) and every
// call's output is written at once; a terminal without escape sequences
// has a line cleared by writing blanks over what it holds. Prompts and
// pauses stay. Where standard output is no terminal the bytes go out as
// they are, without escape sequences, collected into few large writes
// (report_buffer.cpp), and the transient output (pause prompts, progress
// texts and their erasure) is left out of it: it goes to standard error
// when a user at a terminal answers the key waits there (a carriage return
// there also clears the line, which no report line will cover), and nowhere
// otherwise.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "platform/host/glyphs.h"
#include "platform/host/report_buffer.h"
#include "platform/host/services.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/host/writes.h"
#include "platform/platform.h"

namespace {

std::string screen; // one call's output, written at the end of the call

// What the current line of a terminal holds, so that a terminal without
// escape sequences can have it cleared with blanks.
struct LineState {
    size_t width = 0;  // columns written since the last line end or clearing
    size_t column = 0; // the cursor's column
};
LineState screenLine;
LineState errorLine; // standard error, where the transient output goes there

void noteText(LineState& line, size_t columns) {
    line.column += columns;
    if (line.column > line.width) {
        line.width = line.column;
    }
}

// Clears from the cursor to the end of the line into `out`.
void clearToLineEnd(LineState& line, std::string& out) {
    if (!terminalKind().plainTerminal) {
        out += "\x1b[K";
    } else if (line.width > line.column) {
        size_t count = line.width - line.column;
        out.append(count, ' ');
        if (line.column == 0) {
            out += '\r';
        } else {
            out.append(count, '\b');
        }
    }
    line.width = line.column;
}

// Text for the terminal: one glyph per byte.
void appendScreenText(const char* chars, uint16_t count) {
    noteText(screenLine, count);
    appendTerminalText(screen, chars, count);
}

// Sends what the call collected to the terminal at once; an error ends the
// run. (Redirected text goes into the report buffer instead, unchanged.)
void flushScreen() {
    if (screen.empty()) {
        return;
    }
    bool written = writeAll(STDOUT_FILENO, screen.data(), screen.size());
    screen.clear();
    if (!written) {
        runtimeError(errno);
    }
}

// Standard error gets transient output: the report so far goes first.
void writeStandardError(const char* bytes, size_t count) {
    flushReport();
    if (!writeAll(STDERR_FILENO, bytes, count)) {
        runtimeError(errno);
    }
}

} // namespace

void consoleInit() {
    beginConsoleCall();
    forgetColor();
}

void consoleWrite(const char* chars, uint16_t count) {
    beginConsoleCall();
    if (!terminalKind().outputIsTerminal) {
        // Redirected text is taken unchanged: straight into the report buffer.
        bufferReport(chars, count);
        return;
    }
    appendScreenText(chars, count);
    flushScreen();
}

void consoleLineEnd() {
    beginConsoleCall();
    if (!terminalKind().outputIsTerminal) {
        bufferReport("\n", 1);
        return;
    }
    screen += '\n';
    screenLine = LineState{};
    flushScreen();
}

void consoleSetColor(uint8_t code) {
    beginConsoleCall();
    if (appendColorChange(screen, code)) {
        flushScreen();
    }
}

namespace {

// Transient output that is no glyph text: the carriage return and the
// clearing of the line.
enum class Control { Return, ClearToLineEnd };

void writeTransientControl(Control control) {
    const TerminalKind& kind = terminalKind();
    if (!kind.outputIsTerminal && !kind.transientToStandardError) {
        return;
    }
    LineState& line = kind.outputIsTerminal ? screenLine : errorLine;
    std::string out;
    if (control == Control::Return) {
        out = "\r";
        line.column = 0;
        // On standard error no report line will cover the transient text:
        // the return takes it off, and a clearing after it has nothing left
        // to do.
        if (!kind.outputIsTerminal && line.width > 0) {
            clearToLineEnd(line, out);
        }
    } else if (kind.outputIsTerminal || line.width > line.column) {
        clearToLineEnd(line, out);
    }
    if (kind.outputIsTerminal) {
        screen += out;
        flushScreen();
    } else {
        writeStandardError(out.data(), out.size());
    }
}

} // namespace

void consoleWriteTransient(const char* chars, uint16_t count) {
    beginConsoleCall();
    const TerminalKind& kind = terminalKind();
    if (kind.outputIsTerminal) {
        appendScreenText(chars, count);
        flushScreen();
    } else if (kind.transientToStandardError) {
        noteText(errorLine, count);
        writeStandardError(chars, count);
    }
}

void consoleReturn() {
    beginConsoleCall();
    writeTransientControl(Control::Return);
}

void consoleClearToLineEnd() {
    beginConsoleCall();
    writeTransientControl(Control::ClearToLineEnd);
}
