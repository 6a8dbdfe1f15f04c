// The log on the host: CARDPEEK.TXT in the current directory is replaced only by a
// complete log of a run whose whole report has been written. The new log
// is written to a temporary file next to it (".CARDPEEK.TXT." and six
// random characters), made durable and closed when the run closes it, and
// renamed over CARDPEEK.TXT when the program ends, once the rest of the
// report has reached standard output; a run that ends before that (an
// error, a signal, a write to standard output that fails) removes the
// temporary file and leaves an earlier CARDPEEK.TXT as it was. The name is
// never followed: what it holds must be nothing or a writable regular file
// with no other name. Anything else ends the run with a run-time error: a
// symbolic link with ELOOP (as opening it without following gives), a
// directory with EISDIR (as opening it for writing gives), any other kind
// of file (FIFO, socket, device) and a regular file with further hard links
// with EEXIST (the name is taken by something the log may not replace).
#include "platform/host/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/services.h"
#include "platform/host/signals.h"
#include "platform/host/unfinished_file.h"
#include "platform/host/writes.h"
#include "platform/output_buffer.h"
#include "platform/platform.h"

namespace {

// The log: written through a buffer, flushed when full and when closed.
int logFd = -1;
constexpr uint16_t logBufferSize = 32 * 1024;
char logBytes[logBufferSize];

void writeLogOrFail(const char* bytes, uint16_t count) {
    if (!writeAll(logFd, bytes, count)) {
        runtimeError(errno);
    }
}

OutputBuffer logBuffer{logBytes, logBufferSize, 0, writeLogOrFail};

constexpr char logName[] = "CARDPEEK.TXT";
char temporaryLogName[] = ".CARDPEEK.TXT.XXXXXX";

// The closed temporary log waits for the end of the report to take the
// log's name.
bool logAwaitsItsName = false;

// What is under the log's name now. The permission bits and the owner of a
// file that is replaced go over to the new log.
struct ExistingLog {
    bool exists = false;
    struct stat info {};
};

// Whether what is under the log's name may be replaced: 0 when it may,
// otherwise the error number the run ends with.
int checkExistingLog(ExistingLog& existing) {
    if (lstat(logName, &existing.info) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    existing.exists = true;
    mode_t kind = existing.info.st_mode & S_IFMT;
    if (kind == S_IFLNK) {
        return ELOOP;
    }
    if (kind == S_IFDIR) {
        return EISDIR;
    }
    if (kind != S_IFREG || existing.info.st_nlink > 1) {
        return EEXIST;
    }
    // A file that this user may not write is not replaced either.
    if (faccessat(AT_FDCWD, logName, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    return 0;
}

// Six characters from [0-9A-Za-z] after the name's last dot.
void pickTemporaryName() {
    static const char letters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    unsigned char random[6];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^
                       (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_sec);
        for (unsigned char& byte : random) {
            mix = mix * 6364136223846793005u + 1442695040888963407u;
            byte = static_cast<unsigned char>(mix >> 56);
        }
    }
    char* tail = temporaryLogName + sizeof temporaryLogName - 1 - sizeof random;
    for (size_t i = 0; i < sizeof random; ++i) {
        tail[i] = letters[random[i] % (sizeof letters - 1)];
    }
}

// A new temporary file, never an existing one or a link; its descriptor.
int createTemporaryLog() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        pickTemporaryName();
        int fd = createUnfinishedFile(temporaryLogName, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST && errno != EINTR) {
            runtimeError(errno);
        }
    }
    runtimeError(EEXIST);
}

} // namespace

void logCreate() {
    checkInterrupt();
    ExistingLog existing;
    int refused = checkExistingLog(existing);
    if (refused != 0) {
        runtimeError(refused);
    }
    logFd = createTemporaryLog();
    if (logFd <= STDERR_FILENO) {
        // A closed standard stream must stay closed, not become the log.
        int moved = fcntl(logFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) {
            runtimeError(errno);
        }
        close(logFd);
        logFd = moved;
    }
    if (existing.exists) {
        // Owner and group as the earlier file had them, as far as this user
        // may give them; what may not be given stays this user's.
        if (fchown(logFd, existing.info.st_uid, existing.info.st_gid) != 0) {
            int groupOnly = fchown(logFd, static_cast<uid_t>(-1), existing.info.st_gid);
            (void)groupOnly;
        }
        // The permission bits likewise, where the file system keeps them:
        // one without them (FAT through FUSE) refuses, and the new log has
        // the mode that the file system gives it.
        if (fchmod(logFd, existing.info.st_mode & 0777) != 0 && errno != ENOSYS && errno != EPERM &&
            errno != EOPNOTSUPP) {
            runtimeError(errno);
        }
    }
    logBuffer.used = 0;
}

void logWrite(const char* chars, uint16_t count) {
    appendToOutputBuffer(logBuffer, chars, count);
}

void logClose() {
    flushOutputBuffer(logBuffer);
    int fd = logFd;
    logFd = -1;
    // Complete on disk before it takes the log's name.
    const int synced = retryingCall([fd] { return fsync(fd); });
    if (synced != 0 && errno != EINVAL) {
        runtimeError(errno);
    }
    if (close(fd) != 0) {
        runtimeError(errno);
    }
    logAwaitsItsName = true; // renamed by exitProgram, after the report
}

void nameFinishedLog() {
    if (!logAwaitsItsName) {
        return;
    }
    checkInterrupt(); // a Ctrl-C noted after the last waiting call ends the run here
    // The whole report is out: the new log may replace the earlier one.
    logAwaitsItsName = false;
    int renamed = 0;
    {
        EndingSignalsHeld held; // no handler removes a name that has gone
        // A Ctrl-C that came just now waits in the held signals: the log
        // then keeps its temporary name, and the check below ends the run.
        sigset_t pending;
        sigemptyset(&pending);
        if (sigpending(&pending) != 0 || !sigismember(&pending, SIGINT)) {
            renamed = rename(temporaryLogName, logName);
            if (renamed == 0) {
                unfinishedFileDone();
            }
        }
    }
    if (renamed != 0) {
        runtimeError(errno);
    }
    checkInterrupt(); // the temporary file removed, if it is still there; exit 255
}
