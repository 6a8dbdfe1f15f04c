// Signals on the host (signals.cpp): Ctrl-C, Ctrl-Z and the signals that
// end the process. Installed by the program's main; checkInterrupt and the
// waiting-call brackets are for every file of the host platform that
// writes, reads or waits.
#pragma once

#include <errno.h>

// Ctrl-C is noted for the next console write or key read, or acts at once
// during a call that waits (see `waitingCall`); other ending signals put the
// terminal back before they take effect. (SIGPIPE and SIGXFSZ are ignored
// from the start of main, before any output, so that their causes come back
// as write errors.)
void installSignalHandlers();
// Acts on a noted Ctrl-C: "^C" and a line end, terminal put back, exit 255.
void checkInterrupt();
// Opens every console write and key read: a noted Ctrl-C acts, and the
// terminal is set up the first time.
void beginConsoleCall();
// Brackets a system call that may wait (open, read, write, poll, fsync): a
// Ctrl-C noted before it or arriving during it ends the run at once, as at
// a key wait, so that no wait outlasts a Ctrl-C.
void beginWaitingCall();
void endWaitingCall();
template <typename Call> auto waitingCall(Call call) {
    beginWaitingCall();
    auto result = call();
    endWaitingCall();
    return result;
}
// The same call made again while a signal other than Ctrl-C interrupts it
// (EINTR): the one retry of the host platform's reads, writes, opens and
// syncs. Its result, or -1 with errno for another error.
template <typename Call> auto retryingCall(Call call) {
    for (;;) {
        auto result = waitingCall(call);
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}
