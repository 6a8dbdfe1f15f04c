// Command line, clock, run-time error and process exit on the host.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/exit_write.h"
#include "platform/host/log_file.h"
#include "platform/host/report_buffer.h"
#include "platform/host/services.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/host/unfinished_file.h"
#include "platform/platform.h"
#include "platform/split_parameters.h"

namespace {

// Keeps the program's parameters, reads the local date and time, and ends the process in two ways.
// setProgramParameters fills the list that paramCount and paramString read, so it has to run
// before them. exitProgram is the orderly end and runtimeError the failing one, which the first
// can turn into when its last write fails.
std::vector<std::string> parameters;

} // namespace

void setProgramParameters(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        // The arguments "a b" and "c" join to "a b c " and yield three parameters.
        line += arg;
        line += ' ';
    }
    parameters.clear();
    splitParameters(line.data(), line.size(), [&line](size_t start, size_t length) {
        parameters.push_back(line.substr(start, length));
    });
}

uint16_t paramCount() {
    // Capped, since a bare cast would turn 65536 into 0.
    return parameters.size() > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(parameters.size());
}

Text paramString(uint16_t position) {
    Text text;
    // Positions count from 1; position 0 or one beyond the list adds no characters.
    if (position >= 1 && position <= parameters.size()) {
        for (char c : parameters[position - 1]) {
            appendChar(text, c);
        }
    }
    return text;
}

ClockDate readClockDate() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give 2024 and 1.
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

[[noreturn]] void runtimeError(int errorNumber) {
    removeUnfinishedFile();
    flushReportForExit(); // the report so far comes before the error
    restoreConsole();
    char message[160];
    int length = snprintf(message, sizeof message, "Runtime error %d (%s)\n", errorNumber,
                          strerror(errorNumber));
    if (length > 0) {
        // snprintf returns the untruncated length, so a longer message is cut to the 159
        // characters stored before the terminating null.
        size_t count = static_cast<size_t>(length) < sizeof message ? static_cast<size_t>(length)
                                                                    : sizeof message - 1;
        writeForExit(STDERR_FILENO, message, count);
    }
    // An exit status keeps eight bits: 256 would read as 0, success.
    _exit(errorNumber > 0 && errorNumber < 256 ? errorNumber : 255);
}

// The host's stack ends in a guard page of the operating system's.
void checkStack() {}

[[noreturn]] void exitProgram(uint8_t code) {
    flushReport();
    nameFinishedLog();
    // A Ctrl-C that comes before the end ends the run with 255, even when
    // nothing waits any more (the close of a dump, the log's rename).
    checkInterrupt();
    removeUnfinishedFile();
    restoreConsole();
    _exit(code);
}
