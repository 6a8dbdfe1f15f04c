// Command line, processor test, clock, log file and process exit on the host.
//
// The log: CARDPEEK.TXT in the current directory is replaced only by a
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
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/options.h"
#include "platform/host/report_buffer.h"
#include "platform/host/services.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/host/writes.h"
#include "platform/output_buffer.h"
#include "platform/platform.h"
#include "platform/split_parameters.h"

namespace {

std::vector<std::string> parameters;

CpuModel cpuModel = CpuModel::Live;
// The simulated processor's FLAGS register; bit 1 always reads 1 on x86.
uint16_t simulatedFlags = 0x0002;

uint16_t loadSimulatedFlags(uint16_t value) {
    switch (cpuModel) {
    case CpuModel::Class8086:
        value = static_cast<uint16_t>(value | 0xF000); // bits 12 to 15 always read 1
        break;
    case CpuModel::Class80286:
        value = static_cast<uint16_t>(value & 0x0FFF); // always 0 in real mode
        break;
    case CpuModel::Class80386:
    case CpuModel::Live:
        value = static_cast<uint16_t>(value & 0x7FFF); // bits 12 to 14 kept, 15 reads 0
        break;
    }
    simulatedFlags = value;
    return simulatedFlags;
}

// The FLAGS test on this computer's own processor; FLAGS is put back as it
// was found. In user mode the I/O privilege bits (12, 13)
// do not change, the nested-task bit (14) does, so an x86-64 host counts as
// "80386 or later".
uint16_t probeLiveFlags(bool setHighBits) {
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's own FLAGS builtins: each is a PUSHF or POPF that the
    // compiler knows of, so that nothing is pushed below the stack pointer
    // behind its back (into the red zone of a function that keeps locals
    // there).
#if defined(__x86_64__)
    const uint64_t saved = __builtin_ia32_readeflags_u64();
    __builtin_ia32_writeeflags_u64((saved & ~uint64_t(0xF000)) | (setHighBits ? 0xF000 : 0));
    const uint64_t result = __builtin_ia32_readeflags_u64();
    __builtin_ia32_writeeflags_u64(saved);
#else
    const uint32_t saved = __builtin_ia32_readeflags_u32();
    __builtin_ia32_writeeflags_u32((saved & ~uint32_t(0xF000)) | (setHighBits ? 0xF000 : 0));
    const uint32_t result = __builtin_ia32_readeflags_u32();
    __builtin_ia32_writeeflags_u32(saved);
#endif
    return static_cast<uint16_t>(result);
#else
    // Not reached: without an x86 processor every run that tests the
    // processor has --cpu (an image needs it, and readLive insists on it).
    return loadSimulatedFlags(setHighBits ? 0xF002 : 0x0002);
#endif
}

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

// The file that a failed run removes; read by signal handlers.
const char* volatile unfinishedFile = nullptr;

// The closed temporary log waits for the end of the report to take the
// log's name.
bool logAwaitsItsName = false;

// Every signal that could end the run waits while this lives: from just
// before a file comes into being or changes its name until the handlers
// know of it. Faults of the processor are left out: they cannot wait.
// errno is kept.
class EndingSignalsHeld {
  public:
    EndingSignalsHeld() {
        sigset_t held;
        sigfillset(&held);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
            sigdelset(&held, fault);
        }
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~EndingSignalsHeld() {
        int savedErrno = errno;
        sigprocmask(SIG_SETMASK, &previous_, nullptr);
        errno = savedErrno;
    }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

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

void setProgramParameters(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        line += arg;
        line += ' ';
    }
    parameters.clear();
    splitParameters(line.data(), line.size(), [&line](size_t start, size_t length) {
        parameters.push_back(line.substr(start, length));
    });
}

uint16_t paramCount() {
    return parameters.size() > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(parameters.size());
}

Text paramString(uint16_t position) {
    Text text;
    if (position >= 1 && position <= parameters.size()) {
        for (char c : parameters[position - 1]) {
            appendChar(text, c);
        }
    }
    return text;
}

void setCpuModel(CpuModel model) {
    cpuModel = model;
}

uint16_t probeFlags(bool setHighBits) {
    if (cpuModel == CpuModel::Live) {
        return probeLiveFlags(setHighBits);
    }
    uint16_t read = simulatedFlags;
    uint16_t value =
        setHighBits ? static_cast<uint16_t>(read | 0xF000) : static_cast<uint16_t>(read & 0x0FFF);
    return loadSimulatedFlags(value);
}

ClockDate readClockDate() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return ClockDate{static_cast<uint16_t>(local.tm_year + 1900),
                     static_cast<uint8_t>(local.tm_mon + 1), static_cast<uint8_t>(local.tm_mday)};
}

ClockTime readClockTime() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // A leap second (60) is shown as 59, keeping the time stamp's two digits valid.
    uint8_t second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    return ClockTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                     second};
}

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
    int synced;
    do {
        synced = waitingCall([fd] { return fsync(fd); });
    } while (synced != 0 && errno == EINTR);
    if (synced != 0 && errno != EINVAL) {
        runtimeError(errno);
    }
    if (close(fd) != 0) {
        runtimeError(errno);
    }
    logAwaitsItsName = true; // renamed by exitProgram, after the report
}

[[noreturn]] void runtimeError(int errorNumber) {
    removeUnfinishedFile();
    flushReportForExit(); // the report so far comes before the error
    restoreConsole();
    char message[160];
    int length = snprintf(message, sizeof message, "Runtime error %d (%s)\n", errorNumber,
                          strerror(errorNumber));
    if (length > 0) {
        size_t count = static_cast<size_t>(length) < sizeof message ? static_cast<size_t>(length)
                                                                    : sizeof message - 1;
        writeForExit(STDERR_FILENO, message, count);
    }
    _exit(errorNumber > 0 && errorNumber < 256 ? errorNumber : 255);
}

// The host's stack ends in a guard page of the operating system's.
void checkStack() {}

[[noreturn]] void exitProgram(uint8_t code) {
    finishReport();
    if (logAwaitsItsName) {
        // The whole report is out: the new log may replace the earlier one.
        logAwaitsItsName = false;
        int renamed;
        {
            EndingSignalsHeld held; // no handler removes a name that has gone
            renamed = rename(temporaryLogName, logName);
            if (renamed == 0) {
                unfinishedFileDone();
            }
        }
        if (renamed != 0) {
            runtimeError(errno);
        }
    }
    removeUnfinishedFile();
    restoreConsole();
    _exit(code);
}
