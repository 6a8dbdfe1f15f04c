// The program on the host: machine options first, then the snapshot of the
// examined address space, then the run itself.
#include <errno.h>
#include <signal.h>
#include <stdio.h>

#include "driver/cardpeek.h"
#include "platform/host/address_space.h"
#include "platform/host/extract.h"
#include "platform/host/options.h"
#include "platform/host/processor.h"
#include "platform/host/report_buffer.h"
#include "platform/host/saved_memory.h"
#include "platform/host/services.h"
#include "platform/host/signals.h"
#include "platform/platform.h"
#include "programs/cardpeek/findings.h"
#include "programs/cardpeek/image_notices.h"
#include "programs/cardpeek/rom_map_option.h"

namespace {

// One line of the program's own on standard error: its name, then the text
// with the arguments and file names it quotes as printable text.
void printLine(const std::string& text) {
    fprintf(stderr, "cardpeek: %s\n", printable(text).c_str());
}

// Bad machine input: one line on standard error, exit code 2, nothing else
// written anywhere.
[[noreturn]] void badMachineInput(const std::string& message) {
    printLine(message);
    fflush(stderr);
    exitProgram(2);
}

// Accepted machine input that is worth seeing: one line each on standard
// error before the run, its file names as printable text too.
void printNotices(const std::vector<std::string>& notices) {
    for (const std::string& notice : notices) {
        printLine(notice);
    }
    fflush(stderr);
}

// The examined address space from the options, or the end of the program
// for bad machine input; the notices of the options and of the compose, for
// after it.
std::vector<std::string> composeOrExit(const MachineOptions& options) {
    std::string error;
    std::vector<std::string> notices;
    if (!composeAddressSpace(options, error, notices, noteRomImage)) {
        badMachineInput(error);
    }
    notices.insert(notices.begin(), options.notices.begin(), options.notices.end());
    return notices;
}

// --check: the report is out in full before the line on standard error
// that names the first problem; the exit code tells the finding.
[[noreturn]] void exitWithFinding() {
    const CheckResult result = checkResult();
    flushReport();
    if (!result.message.empty()) {
        printLine(result.message);
        fflush(stderr);
    }
    exitProgram(static_cast<uint8_t>(result.code));
}

// Text printed with stdio (help, version) must reach standard output
// completely, like every other write.
[[noreturn]] void finishPrinting() {
    if (fflush(stdout) != 0 || ferror(stdout)) {
        runtimeError(errno != 0 ? errno : EIO);
    }
    exitProgram(0);
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN); // a closed pipe is the write error EPIPE
    signal(SIGXFSZ, SIG_IGN); // a file over the size limit is the write error EFBIG
    MachineOptions options;
    std::string error;
    if (!parseMachineOptions(argc, argv, options, error)) {
        badMachineInput(error);
    }
    if (options.help) {
        printUsage();
        finishPrinting();
    }
    if (options.version) {
        printf("cardpeek %s\n"
               "Copyright (c) 2026 the CARDPEEK developers\n"
               "MIT License: free to use, copy, change and pass on, without warranty;\n"
               "the LICENSE file has the full text.\n",
               CARDPEEK_VERSION);
        finishPrinting();
    }
    setProgramParameters(options.programArgs);
    // From here on a Ctrl-C ends the program with "^C" and exit code 255,
    // also while it waits for an image that is a FIFO.
    installSignalHandlers();
    if (!options.dumpBinFile.empty()) {
        const std::vector<std::string> notices = composeOrExit(options);
        if (!dumpAddressSpace(options.dumpBinFile, error)) {
            badMachineInput(error);
        }
        printNotices(notices);
        exitProgram(0);
    }
    if (!options.extractions.empty()) {
        const std::vector<std::string> notices = composeOrExit(options);
        if (!extractImages(options, error)) {
            badMachineInput(error);
        }
        printNotices(notices);
        finishPrinting();
    }
    if (options.romMap) {
        printNotices(composeOrExit(options));
        printRomMap(options.json);
        exitProgram(0);
    }
    // A help request or too many parameters end the run before the report:
    // such a run reads no machine, so a missing or unreadable source cannot
    // stop it.
    const bool examinesMachine = runExaminesMachine();
    if (examinesMachine) {
        printNotices(composeOrExit(options));
    }
    // A saved memory names the processor class it was saved with; --cpu
    // wins over it.
    const bool cpuFromSave =
        examinesMachine && !options.saveFile.empty() && options.cpu == CpuModel::Live;
    setCpuModel(cpuFromSave ? savedMemoryCpu() : options.cpu);
    const uint8_t code = runCardpeek();
    if (options.check) {
        exitWithFinding();
    }
    exitProgram(code);
}
