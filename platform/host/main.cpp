// The program on the host: machine options first, then the snapshot of the
// examined address space, then the run itself.
#include <errno.h>
#include <signal.h>
#include <stdio.h>

#include "driver/cardpeek.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

// Bad machine input: one line on standard error, exit code 2, nothing else
// written anywhere. The arguments and file names it quotes come out as
// printable text.
[[noreturn]] void badMachineInput(const std::string& message) {
    fprintf(stderr, "cardpeek: %s\n", printable(message).c_str());
    fflush(stderr);
    exitProgram(2);
}

// Accepted machine input that is worth seeing: one line on standard error
// before the run, its file names as printable text too.
void printNotice(const std::string& notice) {
    if (!notice.empty()) {
        fprintf(stderr, "cardpeek: %s\n", printable(notice).c_str());
        fflush(stderr);
    }
}

// The examined address space from the options, or the end of the program
// for bad machine input; the notice, if any, for after the compose.
std::string composeOrExit(const MachineOptions& options) {
    std::string error;
    std::string notice;
    if (!composeAddressSpace(options, error, notice)) {
        badMachineInput(error);
    }
    return notice;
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
        printf("cardpeek %s\n", CARDPEEK_VERSION);
        finishPrinting();
    }
    setProgramParameters(options.programArgs);
    // From here on a Ctrl-C ends the program with "^C" and exit code 255,
    // also while it waits for an image that is a FIFO.
    installSignalHandlers();
    if (!options.dumpBinFile.empty()) {
        const std::string notice = composeOrExit(options);
        if (!dumpAddressSpace(options.dumpBinFile, error)) {
            badMachineInput(error);
        }
        printNotice(notice);
        exitProgram(0);
    }
    if (options.romMap) {
        printNotice(composeOrExit(options));
        printRomMap(options.json);
        exitProgram(0);
    }
    // A help request or too many parameters end the run before the report:
    // such a run reads no machine, so a missing or unreadable source cannot
    // stop it.
    if (runExaminesMachine()) {
        printNotice(composeOrExit(options));
    }
    setCpuModel(options.cpu);
    exitProgram(runCardpeek());
}
