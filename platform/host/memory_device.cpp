// The live first MiB, copied from a memory device (/dev/mem, or a file
// given with --dev-mem) into the snapshot.
#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/image_files.h"
#include "platform/host/memory_device.h"
#include "platform/host/snapshot.h"

namespace {

// A memory device may answer a read of an unbacked page with a bus error;
// while the mapping is copied such a fault ends the copy with a message
// instead of the process.
sigjmp_buf copyFault;
volatile sig_atomic_t copyFaultSignal = 0;

void onCopyFault(int signal) {
    copyFaultSignal = signal;
    siglongjmp(copyFault, 1);
}

// Copies the first MiB of a memory device (or of a file standing in for
// one) into the snapshot through a read-only mapping; plain read() of
// /dev/mem gives zeros on some kernels.
bool readDevice(const std::string& file, std::string& reason, bool& regularFile) {
    int fd = openForReading(file);
    if (fd < 0) {
        reason = describeErrno(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        reason = describeErrno(errno);
        close(fd);
        return false;
    }
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) < addressSpaceSize) {
        // A mapping past the end of a file would fault on first touch.
        reason = "file is shorter than 1 MiB (" + sizeText(static_cast<uint64_t>(info.st_size)) +
                 "); a shorter image goes with --from-dump";
        close(fd);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = describeErrno(EISDIR);
        close(fd);
        return false;
    }
    regularFile = S_ISREG(info.st_mode);
    void* mapping = mmap(nullptr, addressSpaceSize, PROT_READ, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        reason = "cannot map it: " + describeErrno(errno);
        close(fd);
        return false;
    }
    struct sigaction fault {};
    struct sigaction oldBus {};
    struct sigaction oldSegv {};
    fault.sa_handler = onCopyFault;
    sigemptyset(&fault.sa_mask);
    sigaction(SIGBUS, &fault, &oldBus);
    sigaction(SIGSEGV, &fault, &oldSegv);
    bool copied = false;
    if (sigsetjmp(copyFault, 1) == 0) {
        memcpy(snapshot, mapping, addressSpaceSize);
        copied = true;
    }
    sigaction(SIGBUS, &oldBus, nullptr);
    sigaction(SIGSEGV, &oldSegv, nullptr);
    munmap(mapping, addressSpaceSize);
    close(fd);
    if (!copied) {
        reason = std::string("reading the mapping failed (") + strsignal(copyFaultSignal) + ")";
        return false;
    }
    return true;
}

bool liveHostIsX86() {
#if defined(__x86_64__) || defined(__i386__)
    return true;
#else
    return false;
#endif
}

const char* dumpHint = "; to examine a dump made with --dump-bin instead: "
                       "cardpeek --from-dump FILE --cpu TYPE";

} // namespace

bool readLive(const MachineOptions& options, std::string& error,
              std::vector<std::string>& notices) {
    const std::string& file = options.devMemFile;
    if (options.source == SourceKind::LiveDefault && !liveHostIsX86()) {
        error = file + ": this computer is not an x86 PC, its memory holds no PC address space" +
                dumpHint;
        return false;
    }
    if (options.cpu == CpuModel::Live && !liveHostIsX86()) {
        error = file + ": this computer is not an x86 PC, so its processor cannot be tested; "
                       "give --cpu TYPE";
        return false;
    }
    std::string reason;
    bool regularFile = false;
    if (readDevice(file, reason, regularFile)) {
        // A file saved from a memory device (or any dump) says nothing of
        // the processor of the machine it came from, yet the report would
        // judge it by this computer's own. (The ROM map and --dump-bin need
        // no processor.)
        if (regularFile && options.cpu == CpuModel::Live && !options.romMap &&
            options.dumpBinFile.empty()) {
            notices.push_back("--dev-mem " + file +
                              ": a regular file: the CPU class is this computer's; give --cpu, "
                              "or use --from-dump");
        }
        return true;
    }
    std::string subject = options.source == SourceKind::DevMem ? "--dev-mem " + file : file;
    error = subject + ": " + reason;
    if (options.source == SourceKind::LiveDefault) {
        int uid = static_cast<int>(geteuid());
        if (access(file.c_str(), F_OK) != 0) {
            error += " (this system has no memory device)";
        } else if (uid != 0) {
            error += " (reading it needs root)";
        }
        error += dumpHint;
    }
    return false;
}
