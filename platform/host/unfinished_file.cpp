// The file that a failed run must not leave behind (the new log, the
// address-space dump): known to the signal handlers from the moment it
// exists, removed by a run-time error, Ctrl-C or an ending signal.
#include "platform/host/unfinished_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/host/signals.h"

namespace {

// The file that a failed run removes; read by signal handlers.
const char* volatile unfinishedFile = nullptr;

} // namespace

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        sigdelset(&held, fault);
    }
    sigprocmask(SIG_BLOCK, &held, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    int savedErrno = errno;
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
    errno = savedErrno;
}

int createUnfinishedFile(const char* name, int flags) {
    // A signal in between would leave the file behind; one that came
    // meanwhile is taken as the signals are let through again, still inside
    // the waiting call, so a Ctrl-C then ends the run at once, the file
    // removed.
    return waitingCall([&] {
        EndingSignalsHeld held;
        int fd = open(name, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            unfinishedFile = name;
        }
        return fd;
    });
}

void unfinishedFileDone() {
    unfinishedFile = nullptr;
}

void removeUnfinishedFile() {
    const char* name = unfinishedFile;
    unfinishedFile = nullptr;
    if (name != nullptr) {
        unlink(name);
    }
}
