// --dump-bin: the composed snapshot written to a new file.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/host/address_space.h"
#include "platform/host/image_files.h"
#include "platform/host/signals.h"
#include "platform/host/snapshot.h"
#include "platform/host/unfinished_file.h"
#include "platform/host/writes.h"

bool dumpAddressSpace(const std::string& file, std::string& error) {
    // Removed if the run ends before it is complete.
    int fd = createUnfinishedFile(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "--dump-bin " + file + ": " + describeErrno(errno);
        if (errno == EEXIST) {
            error += " (an existing file is never overwritten)";
        }
        return false;
    }
    bool written = writeAll(fd, reinterpret_cast<const char*>(snapshot), addressSpaceSize);
    int writeError = errno;
    if (close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        removeUnfinishedFile();
        error = "--dump-bin " + file + ": " + describeErrno(writeError);
        return false;
    }
    checkInterrupt(); // a Ctrl-C during the close: the file is removed, exit 255
    unfinishedFileDone();
    return true;
}
