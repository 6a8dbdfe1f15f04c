// The text console and the keyboard on the host: a terminal driven with
// ANSI sequences, or plain bytes where standard output is a pipe or file.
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
// at all) gets no colour and no clear-line sequence either: a line is
// cleared by writing blanks over what it holds. Prompts and pauses stay.
//
// Text bytes outside 32..126 are shown as their code page 437 glyph in
// UTF-8 (0 as a blank), as a PC screen shows them, so no control byte read
// from an image reaches the terminal. Where standard output is no terminal
// the bytes go out as they are, without escape sequences, collected into
// few large writes, and the transient output (pause prompts, progress texts
// and their erasure) is left out of it: it goes to standard error when a
// user at a terminal answers the key waits there (a carriage return there
// also clears the line, which no report line will cover), and nowhere
// otherwise.
//
// Keyboard: a terminal on standard input is put into non-canonical mode
// without echo (signals stay on, so Ctrl-C is SIGINT); a cursor or function
// key's escape sequence and a UTF-8 character are read as one key. Any
// other standard input gives one key per byte, and its end (or a closed
// standard input) counts as a key that is always waiting.
//
// Ctrl-C only sets a flag; the next console call or key read shows "^C"
// and a line end (on standard error where standard output is redirected)
// and ends the process with exit code 255. During a system call that may
// wait, Ctrl-C does so at once. Every other signal whose default action
// ends the process puts the terminal back and removes an unfinished file
// before it takes its usual effect.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

// Code page 437 as Unicode code points; 00h is shown as a blank.
// clang-format off
constexpr uint16_t codePage437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 00:   ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, // 08: ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 10: ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, // 18: ↑ ↓ → ← ∟ ↔ ▲ ▼
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 20:   ! " # $ % & '
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, // 28: ( ) * + , - . /
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 30: 0 1 2 3 4 5 6 7
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, // 38: 8 9 : ; < = > ?
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 40: @ A B C D E F G
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, // 48: H I J K L M N O
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 50: P Q R S T U V W
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, // 58: X Y Z [ \ ] ^ _
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 60: ` a b c d e f g
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, // 68: h i j k l m n o
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 70: p q r s t u v w
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, // 78: x y z { | } ~ ⌂
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80: Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88: ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90: É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98: ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0: á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8: ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0: ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8: ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0: └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8: ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0: ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8: ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0: α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8: Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8: ° ∙ · √ ⁿ ² ■ nbsp
};
// clang-format on

// CGA colour number (0..7) to ANSI colour number.
constexpr char ansiColor[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
// Light grey without blink: the report's normal text.
constexpr uint8_t colorNormalCode = 7;

// Found once, when the signal handlers are installed (or at the first
// console call), so that a signal handler can rely on them.
bool consoleDetected = false;
bool outputIsTerminal = false;
bool plainTerminal = false; // a terminal without escape sequences
bool colorsEnabled = false;
bool transientToStandardError = false;
volatile sig_atomic_t caretFd = STDERR_FILENO;

bool consoleReady = false;
int currentColor = -1; // unknown until the first colour is set
volatile sig_atomic_t colorsSent = 0;

bool inputIsTerminal = false;
struct termios savedTerminal;
volatile sig_atomic_t keyboardModeSet = 0;

volatile sig_atomic_t interruptRequested = 0;
volatile sig_atomic_t inWaitingCall = 0;

// Keyboard input not yet taken as keys.
unsigned char input[4096];
size_t inputStart = 0;
size_t inputEnd = 0;
bool inputEnded = false;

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
    if (!plainTerminal) {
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

void appendUtf8(std::string& out, uint16_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Text for the terminal: one glyph per byte.
void appendScreenText(const char* chars, uint16_t count) {
    noteText(screenLine, count);
    appendTerminalText(screen, chars, count);
}

// A redirected report is collected here and written in as few calls as
// it takes: when the buffer is full, before every key wait, before
// anything goes to standard error, and when the run ends, by itself, by an
// error, by Ctrl-C or by a signal. On a terminal every call's text is
// written at once instead.
constexpr size_t reportBufferSize = 64 * 1024;
char reportBuffer[reportBufferSize];
// Read by signal handlers: the bytes below `reportBuffered` are complete,
// and none are written from a handler while `reportFlushing` is set (they
// might be written twice).
volatile sig_atomic_t reportBuffered = 0;
volatile sig_atomic_t reportFlushing = 0;

// Writes the collected report; an error ends the run, and what was not
// written is dropped rather than tried again on the way out.
void flushReport() {
    size_t count = static_cast<size_t>(reportBuffered);
    if (count == 0) {
        return;
    }
    reportFlushing = 1;
    bool written = writeAll(STDOUT_FILENO, reportBuffer, count);
    int writeError = errno;
    reportBuffered = 0;
    reportFlushing = 0;
    if (!written) {
        runtimeError(writeError);
    }
}

// One console call's text, which always fits the empty buffer.
static_assert(reportBufferSize > UINT16_MAX);

void bufferReport(const char* bytes, uint16_t count) {
    if (count > reportBufferSize - static_cast<size_t>(reportBuffered)) {
        flushReport();
    }
    memcpy(reportBuffer + reportBuffered, bytes, count);
    std::atomic_signal_fence(std::memory_order_release); // the bytes before the count
    reportBuffered = static_cast<sig_atomic_t>(reportBuffered + static_cast<sig_atomic_t>(count));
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

bool isSet(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0';
}

// What the standard streams are and what the terminal understands.
void detectConsole() {
    if (consoleDetected) {
        return;
    }
    consoleDetected = true;
    outputIsTerminal = isatty(STDOUT_FILENO) == 1;
    inputIsTerminal = isatty(STDIN_FILENO) == 1;
    const char* term = getenv("TERM");
    plainTerminal = !isSet("TERM") || strcmp(term, "dumb") == 0;
    colorsEnabled = outputIsTerminal && !plainTerminal && !isSet("NO_COLOR");
    // Where the report is redirected but a user at a terminal answers the
    // key waits, the prompts (and the progress texts) go to the terminal on
    // standard error, so that a wait never happens unannounced.
    transientToStandardError = !outputIsTerminal && inputIsTerminal && isatty(STDERR_FILENO) == 1;
    caretFd = outputIsTerminal ? STDOUT_FILENO : STDERR_FILENO;
}

void setUpConsole() {
    if (consoleReady) {
        return;
    }
    consoleReady = true;
    detectConsole();
    if (inputIsTerminal && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        enterKeyMode();
    }
}

// Waits up to `timeoutMs` (-1: no limit) for keyboard input and takes what
// has arrived. End of input, a closed standard input and a read error all
// end the input for good.
void takeInput(int timeoutMs) {
    if (inputEnded) {
        return;
    }
    if (inputStart == inputEnd) {
        inputStart = 0;
        inputEnd = 0;
    } else if (inputEnd == sizeof input) {
        memmove(input, input + inputStart, inputEnd - inputStart);
        inputEnd -= inputStart;
        inputStart = 0;
    }
    if (inputEnd == sizeof input) {
        return;
    }
    struct pollfd waiting {};
    waiting.fd = STDIN_FILENO;
    waiting.events = POLLIN;
    int ready = waitingCall([&] { return poll(&waiting, 1, timeoutMs); });
    if (ready < 0) {
        if (errno != EINTR) {
            inputEnded = true;
        }
        return;
    }
    if (ready == 0) {
        return;
    }
    if ((waiting.revents & POLLNVAL) != 0) {
        inputEnded = true;
        return;
    }
    ssize_t got =
        waitingCall([] { return read(STDIN_FILENO, input + inputEnd, sizeof input - inputEnd); });
    if (got > 0) {
        inputEnd += static_cast<size_t>(got);
    } else if (got == 0 || errno != EINTR) {
        inputEnded = true;
    }
}

size_t inputWaiting() {
    return inputEnd - inputStart;
}

// The input byte at `index` from the current key's start, waiting briefly
// for it: the rest of an escape sequence follows the first byte at once.
bool inputByteAt(size_t index, unsigned char& byte) {
    for (int tries = 0; inputWaiting() <= index && !inputEnded && tries < 5; ++tries) {
        takeInput(10);
        checkInterrupt();
    }
    if (inputWaiting() <= index) {
        return false;
    }
    byte = input[inputStart + index];
    return true;
}

// How many bytes the key at the start of the input takes on a terminal.
size_t terminalKeyLength() {
    unsigned char first = input[inputStart];
    unsigned char next = 0;
    if (first == 0x1B) {
        if (!inputByteAt(1, next)) {
            return 1; // the Esc key itself
        }
        if (next == 'O') {
            return inputByteAt(2, next) ? 3 : 2; // SS3: one final byte
        }
        if (next != '[') {
            return 2; // Alt with a key
        }
        size_t length = 2;
        if (inputByteAt(2, next) && next == '[') {
            return inputByteAt(3, next) ? 4 : 3; // Linux console F1..F5: ESC [ [ A
        }
        // CSI: parameter and intermediate bytes, then one final byte.
        while (length < 32 && inputByteAt(length, next)) {
            ++length;
            if (next >= 0x40 && next <= 0x7E) {
                break;
            }
        }
        return length;
    }
    size_t continuation = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
    size_t length = 1;
    while (continuation > 0 && inputByteAt(length, next) && (next & 0xC0) == 0x80) {
        ++length;
        --continuation;
    }
    return length;
}

void restoreKeyboard() {
    if (keyboardModeSet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        keyboardModeSet = 0;
    }
}

// Ctrl-C: "^C" and a line end where the user sees it, everything put back,
// exit code 255. Safe inside a signal handler.
[[noreturn]] void endByInterrupt() {
    static const char caret[] = "^C\n";
    removeUnfinishedFile();
    flushReportForExit();
    writeForExit(caretFd, caret, sizeof caret - 1);
    restoreConsole();
    _exit(255);
}

void onInterrupt(int) {
    interruptRequested = 1;
    if (inWaitingCall) {
        endByInterrupt();
    }
}

// What the ending signals did before the program took them over.
struct sigaction previousActions[NSIG];

// Ending signals: terminal back, then the signal's earlier effect (the
// default, or a handler already installed, such as a sanitizer's). A fault
// of the processor is left to happen again once the handler returns.
void onEndingSignal(int signal, siginfo_t* info, void*) {
    int savedErrno = errno;
    removeUnfinishedFile();
    flushReportForExit();
    restoreConsole();
    sigaction(signal, &previousActions[signal], nullptr);
    bool fault = (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL) &&
                 info != nullptr && info->si_code > 0;
    if (!fault) {
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, signal);
        sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        raise(signal);
    }
    errno = savedErrno;
}

// Ctrl-Z: terminal back while stopped, keyboard mode again on return.
void onStop(int) {
    int savedErrno = errno;
    bool hadKeyMode = keyboardModeSet != 0;
    restoreKeyboard();
    signal(SIGTSTP, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(SIGTSTP);
    // Continued: the handler's own mask comes back when it returns.
    struct sigaction stop {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    if (hadKeyMode) {
        enterKeyMode();
    }
    errno = savedErrno;
}

// Installs a handler for `signal`; a signal that was ignored when the
// program started (as under nohup) stays ignored when `keepIgnored`.
void handle(int signal, void (*handler)(int), bool keepIgnored) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (keepIgnored && previous.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a key wait returns to notice Ctrl-C
    sigaction(signal, &action, nullptr);
}

enum class Takeover {
    Always,        // even from a handler found installed (a sanitizer's)
    UnlessIgnored, // unless ignored, as under nohup
    OnlyDefault,   // only where the default action is in force
};

// One call in the common case: the handler goes in, and where the action
// found should have stayed it is put back (a signal in between gets that
// action through the handler all the same).
void handleEnding(int signal, Takeover takeover) {
    struct sigaction action {};
    action.sa_sigaction = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    struct sigaction& found = previousActions[signal];
    if (sigaction(signal, &action, &found) != 0) {
        return; // a signal reserved by the C library
    }
    bool ignored = found.sa_handler == SIG_IGN;
    bool byDefault = found.sa_handler == SIG_DFL;
    if ((takeover == Takeover::UnlessIgnored && ignored) ||
        (takeover == Takeover::OnlyDefault && !byDefault)) {
        sigaction(signal, &found, nullptr);
    }
}

// Signals whose default action does not end the process (they stop it,
// continue it or are ignored), and those that get handlers of their own.
bool endsTheProcess(int signal) {
    switch (signal) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
    case SIGKILL:
    case SIGINT:
    case SIGPIPE:
    case SIGXFSZ:
        return false;
    default:
        return true;
    }
}

void beginCall() {
    checkInterrupt();
    setUpConsole();
}

} // namespace

void appendTerminalText(std::string& out, const char* chars, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        unsigned char byte = static_cast<unsigned char>(chars[i]);
        if (byte >= 32 && byte <= 126) {
            out += static_cast<char>(byte);
        } else {
            appendUtf8(out, codePage437[byte]);
        }
    }
}

void beginWaitingCall() {
    inWaitingCall = 1;
    checkInterrupt(); // a Ctrl-C noted just before the call
}

void endWaitingCall() {
    inWaitingCall = 0;
}

bool writeAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = waitingCall([&] { return write(fd, bytes, count); });
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

void writeForExit(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written <= 0) {
            return;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

void installSignalHandlers() {
    detectConsole();
    handle(SIGINT, onInterrupt, true);
    handle(SIGTSTP, onStop, true);
    struct EndingSignal {
        int signal;
        Takeover takeover;
    };
    static constexpr EndingSignal named[] = {
        {SIGHUP, Takeover::UnlessIgnored}, {SIGQUIT, Takeover::UnlessIgnored},
        {SIGTERM, Takeover::Always},       {SIGABRT, Takeover::Always},
        {SIGSEGV, Takeover::Always},       {SIGBUS, Takeover::Always},
        {SIGFPE, Takeover::Always},        {SIGILL, Takeover::Always},
    };
    for (const EndingSignal& ending : named) {
        handleEnding(ending.signal, ending.takeover);
    }
    // The rest, real-time signals included: where nothing else handles them.
    for (int signal = 1; signal < NSIG; ++signal) {
        bool handledAbove = false;
        for (const EndingSignal& ending : named) {
            handledAbove = handledAbove || ending.signal == signal;
        }
        if (endsTheProcess(signal) && !handledAbove) {
            handleEnding(signal, Takeover::OnlyDefault);
        }
    }
}

void flushReportForExit() {
    if (!reportFlushing) {
        size_t count = static_cast<size_t>(reportBuffered);
        std::atomic_signal_fence(std::memory_order_acquire);
        reportBuffered = 0;
        writeForExit(STDOUT_FILENO, reportBuffer, count);
    }
}

void finishReport() {
    flushReport();
}

void restoreConsole() {
    restoreKeyboard();
    if (colorsSent) {
        static const char reset[] = "\x1b[0m";
        colorsSent = 0;
        writeForExit(STDOUT_FILENO, reset, sizeof reset - 1);
    }
}

void checkInterrupt() {
    if (interruptRequested) {
        detectConsole();
        endByInterrupt();
    }
}

void consoleInit() {
    beginCall();
    currentColor = -1;
}

void consoleWrite(const char* chars, uint16_t count) {
    beginCall();
    noteReportText(chars, count);
    if (!outputIsTerminal) {
        // Redirected text is taken unchanged: straight into the report buffer.
        bufferReport(chars, count);
        return;
    }
    appendScreenText(chars, count);
    flushScreen();
}

void consoleLineEnd() {
    beginCall();
    noteReportLineEnd();
    if (!outputIsTerminal) {
        bufferReport("\n", 1);
        return;
    }
    screen += '\n';
    screenLine = LineState{};
    flushScreen();
}

void consoleSetColor(uint8_t code) {
    beginCall();
    noteReportColor(code);
    if (!colorsEnabled || code == currentColor) {
        return;
    }
    currentColor = code;
    uint8_t foreground = code & 0x0F;
    if (code == colorNormalCode) {
        screen += "\x1b[0m";
    } else {
        screen += "\x1b[0;";
        if (code >= 16) {
            screen += "5;";
        }
        screen += foreground < 8 ? '3' : '9';
        screen += ansiColor[foreground & 7];
        screen += 'm';
    }
    colorsSent = 1;
    flushScreen();
}

namespace {

// Transient output that is no glyph text: the carriage return and the
// clearing of the line.
enum class Control { Return, ClearToLineEnd };

void writeTransientControl(Control control) {
    if (!outputIsTerminal && !transientToStandardError) {
        return;
    }
    LineState& line = outputIsTerminal ? screenLine : errorLine;
    std::string out;
    if (control == Control::Return) {
        out = "\r";
        line.column = 0;
        // On standard error no report line will cover the transient text:
        // the return takes it off, and a clearing after it has nothing left
        // to do.
        if (!outputIsTerminal && line.width > 0) {
            clearToLineEnd(line, out);
        }
    } else if (outputIsTerminal || line.width > line.column) {
        clearToLineEnd(line, out);
    }
    if (outputIsTerminal) {
        screen += out;
        flushScreen();
    } else {
        writeStandardError(out.data(), out.size());
    }
}

} // namespace

void consoleWriteTransient(const char* chars, uint16_t count) {
    beginCall();
    if (outputIsTerminal) {
        appendScreenText(chars, count);
        flushScreen();
    } else if (transientToStandardError) {
        noteText(errorLine, count);
        writeStandardError(chars, count);
    }
}

void consoleReturn() {
    beginCall();
    writeTransientControl(Control::Return);
}

void consoleClearToLineEnd() {
    beginCall();
    writeTransientControl(Control::ClearToLineEnd);
}

bool keyPressed() {
    beginCall();
    flushReport(); // all of the report so far is there before a wait
    if (inputWaiting() == 0 && !inputEnded) {
        takeInput(50); // a short wait, so that a polling loop does not spin
        checkInterrupt();
    }
    return inputWaiting() > 0 || inputEnded;
}

void readKey() {
    beginCall();
    flushReport();
    while (inputWaiting() == 0 && !inputEnded) {
        takeInput(100);
        checkInterrupt();
    }
    if (inputWaiting() == 0) {
        return;
    }
    size_t length = inputIsTerminal ? terminalKeyLength() : 1;
    inputStart += length < inputWaiting() ? length : inputWaiting();
}
