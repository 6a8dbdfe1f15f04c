// A redirected report is collected here and written in as few calls as
// it takes: when the buffer is full, before every key wait, before
// anything goes to standard error, and when the run ends, by itself, by an
// error, by Ctrl-C or by a signal. (On a terminal the console writes every
// call's text at once instead.)
#include "platform/host/report_buffer.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "platform/host/exit_write.h"
#include "platform/host/services.h"
#include "platform/host/writes.h"

namespace {

constexpr size_t reportBufferSize = 64 * 1024;
char reportBuffer[reportBufferSize];
// Read by signal handlers: the bytes below `reportBuffered` are complete,
// and none are written from a handler while `reportFlushing` is set (they
// might be written twice).
volatile sig_atomic_t reportBuffered = 0;
volatile sig_atomic_t reportFlushing = 0;

// One console call's text, which always fits the empty buffer.
static_assert(reportBufferSize > UINT16_MAX);

} // namespace

void flushReport() {
    size_t count = static_cast<size_t>(reportBuffered);
    if (count == 0) {
        return;
    }
    reportFlushing = 1;
    bool written = writeAll(STDOUT_FILENO, reportBuffer, count);
    int writeError = errno;
    reportBuffered = 0;
    reportFlushing = 0;
    if (!written) {
        runtimeError(writeError);
    }
}

void bufferReport(const char* bytes, uint16_t count) {
    if (count > reportBufferSize - static_cast<size_t>(reportBuffered)) {
        flushReport();
    }
    memcpy(reportBuffer + reportBuffered, bytes, count);
    std::atomic_signal_fence(std::memory_order_release); // the bytes before the count
    reportBuffered = static_cast<sig_atomic_t>(reportBuffered + static_cast<sig_atomic_t>(count));
}

void flushReportForExit() {
    if (!reportFlushing) {
        size_t count = static_cast<size_t>(reportBuffered);
        std::atomic_signal_fence(std::memory_order_acquire);
        reportBuffered = 0;
        writeForExit(STDOUT_FILENO, reportBuffer, count);
    }
}
