// Signals on the host. Ctrl-C only sets a flag; the next console call or
// key read shows "^C" and a line end (on standard error where standard
// output is redirected) and ends the process with exit code 255. During a
// system call that may wait, Ctrl-C does so at once. Ctrl-Z puts the
// terminal back while the process is stopped. Every other signal whose
// default action ends the process puts the terminal back and removes an
// unfinished file before it takes its usual effect.
#include "platform/host/signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "platform/host/exit_write.h"
#include "platform/host/report_buffer.h"
#include "platform/host/terminal.h"
#include "platform/host/unfinished_file.h"

namespace {

volatile sig_atomic_t interruptRequested = 0;
volatile sig_atomic_t inWaitingCall = 0;

// Ctrl-C: "^C" and a line end where the user sees it, everything put back,
// exit code 255. Safe inside a signal handler.
[[noreturn]] void endByInterrupt() {
    static const char caret[] = "^C\n";
    removeUnfinishedFile();
    flushReportForExit();
    writeForExit(terminalKind().caretFd, caret, sizeof caret - 1);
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
    bool hadKeyMode = keyModeSet();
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

} // namespace

void beginWaitingCall() {
    inWaitingCall = 1;
    checkInterrupt(); // a Ctrl-C noted just before the call
}

void endWaitingCall() {
    inWaitingCall = 0;
}

void installSignalHandlers() {
    terminalKind(); // found before any handler can need it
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

void checkInterrupt() {
    if (interruptRequested) {
        endByInterrupt();
    }
}

void beginConsoleCall() {
    checkInterrupt();
    setUpTerminal();
}
