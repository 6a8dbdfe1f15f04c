// Writes to file descriptors: all of the bytes, as a call that may wait, so
// that a Ctrl-C during it ends the run at once.
#include "platform/host/writes.h"

#include <errno.h>
#include <unistd.h>

#include "platform/host/signals.h"

bool writeAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = retryingCall([&] { return write(fd, bytes, count); });
        if (written < 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}
