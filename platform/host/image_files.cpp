// Image files read whole: dumps and ROM images, from regular files, pipes
// and FIFOs, and the texts of the messages about them.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/image_files.h"
#include "platform/host/signals.h"

std::string describeErrno(int errorNumber) {
    return strerror(errorNumber);
}

std::string sizeText(uint64_t bytes) {
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// read(), retried when a signal other than Ctrl-C interrupts it; -1 with
// errno on an error.
ssize_t readRetrying(int fd, void* buffer, size_t count) {
    return retryingCall([&] { return read(fd, buffer, count); });
}

// open() for reading the same way: a FIFO waits for its writer.
int openForReading(const std::string& file) {
    return retryingCall([&] { return open(file.c_str(), O_RDONLY | O_CLOEXEC); });
}

// Reads a whole image file of at most `limit` bytes into `target` in large
// reads. Works for pipes too; a regular file's size is checked first so the
// message can give it. On failure `reason` holds the system's or our reason.
bool readImage(const std::string& file, uint8_t* target, uint32_t limit, uint32_t& length,
               std::string& reason) {
    int fd = openForReading(file);
    if (fd < 0) {
        reason = describeErrno(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) > limit) {
        reason =
            "file is larger than 1 MiB (" + sizeText(static_cast<uint64_t>(info.st_size)) + ")";
        close(fd);
        return false;
    }
    length = 0;
    for (;;) {
        // Once the target is full, one more byte means the file is too large.
        const bool full = length == limit;
        uint8_t extra;
        ssize_t got =
            full ? readRetrying(fd, &extra, 1) : readRetrying(fd, target + length, limit - length);
        if (got < 0) {
            reason = describeErrno(errno);
            close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        if (full) {
            reason = "file is larger than 1 MiB";
            close(fd);
            return false;
        }
        length += static_cast<uint32_t>(got);
    }
    close(fd);
    if (length == 0) {
        // Nothing at all is a failed transfer, not a machine without ROMs.
        reason = "file is empty";
        return false;
    }
    return true;
}
