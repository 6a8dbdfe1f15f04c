// --dump-bin: the composed snapshot written to a new file; the writing of
// a new file that --extract uses too.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/host/address_space.h"
#include "platform/host/image_files.h"
#include "platform/host/signals.h"
#include "platform/host/snapshot.h"
#include "platform/host/unfinished_file.h"
#include "platform/host/writes.h"

bool writeNewFile(const std::string& file, const char* bytes, size_t count, std::string& reason) {
    // Removed if the run ends before it is complete.
    int fd = createUnfinishedFile(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = describeErrno(errno);
        if (errno == EEXIST) {
            reason += " (an existing file is never overwritten)";
        }
        return false;
    }
    bool written = writeAll(fd, bytes, count);
    int writeError = errno;
    if (close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        removeUnfinishedFile();
        reason = describeErrno(writeError);
        return false;
    }
    checkInterrupt(); // a Ctrl-C during the close: the file is removed, exit 255
    unfinishedFileDone();
    return true;
}

bool dumpAddressSpace(const std::string& file, std::string& error) {
    std::string reason;
    if (!writeNewFile(file, reinterpret_cast<const char*>(snapshot), addressSpaceSize, reason)) {
        error = "--dump-bin " + file + ": " + reason;
        return false;
    }
    return true;
}
