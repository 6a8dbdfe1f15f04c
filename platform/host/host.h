// The host program `cardpeek` (Linux): the platform services over a
// snapshot of a PC's first MiB (a dump, ROM images placed at addresses, or
// this machine's /dev/mem), a terminal or redirected output, and POSIX
// files and signals. This header is what the files of platform/host/ share
// with each other and with main.cpp; the core never sees it.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// --- Machine options (options.cpp) ------------------------------------

// The processor generation the examined machine is said to have (--cpu).
enum class CpuModel { Live, Class8086, Class80286, Class80386 };

enum class SourceKind { LiveDefault, DevMem, Image };

// One --rom or --bios image, placed over the dump in command-line order.
struct RomPlacement {
    bool isBios;      // --bios: placed so that its last byte is at FFFFFh
    uint32_t address; // --rom: physical address of the image's first byte
    std::string file;
    std::string option; // "--rom ADDR=FILE" or "--bios FILE" as given, for messages
};

struct MachineOptions {
    SourceKind source = SourceKind::LiveDefault;
    std::string dumpFile;           // --from-dump, empty when not given
    std::vector<RomPlacement> roms; // --rom and --bios, in command-line order
    std::string devMemFile;         // --dev-mem, or /dev/mem for the default source
    std::string cpuSpelling;        // --cpu as given, empty when not given
    CpuModel cpu = CpuModel::Live;
    std::string dumpBinFile; // --dump-bin, empty when not given
    bool romMap = false;     // --rom-map: the map of the expansion ROMs instead of the report
    bool json = false;       // --json: the map as JSON
    bool check = false;      // --check: the exit code tells what the report found
    bool help = false;       // --help or -h
    bool version = false;    // --version or -V
    std::vector<std::string> programArgs; // everything that is no machine option
    // Lines for standard error about options that are accepted but look
    // mistaken (such as an address of four digits), shown once the machine
    // has been composed.
    std::vector<std::string> notices;
};

// Takes the machine options off the command line. On bad input it returns
// false with the one-line message for standard error (without "cardpeek: "
// and without line end) in `error`.
bool parseMachineOptions(int argc, char** argv, MachineOptions& options, std::string& error);

// The processor names that --cpu accepts, for the help text and messages.
const char* cpuNamesHelp();

void printUsage();

// Bytes of an argument or a file name made safe for a message on a
// terminal: bytes below 20h, 7Fh, C1 control characters and anything that
// is not valid UTF-8 are shown as \xNN; everything else is kept.
std::string printable(std::string_view text);

// --- Address space (address_space.cpp) ----------------------------------

constexpr uint32_t addressSpaceSize = 0x100000;

// Composes the snapshot from the options (dump, ROMs, BIOS, or the live
// memory device). False with a message in `error` on bad input (an empty
// image file is one). On success `notices` gets a line for standard error
// for each input that is accepted but worth a word: a dump shorter than
// 1 MiB (the range it covers), a ROM image shorter than its size byte
// declares, a ROM image that holds one block several times, a regular file
// given to --dev-mem without --cpu.
bool composeAddressSpace(const MachineOptions& options, std::string& error,
                         std::vector<std::string>& notices);
// Writes the composed snapshot to a new file; false with a message.
bool dumpAddressSpace(const std::string& file, std::string& error);

// --- The ROM map (rom_map.cpp) ------------------------------------------

// Writes the map of the composed snapshot's expansion ROMs to standard
// output, as text or as JSON; an error ends the run as a runtime error.
void printRomMap(bool json);

// --- Command line, processor, log, exit (services.cpp) ------------------

// The program's own parameters: the arguments joined with blanks and split
// again at every run of characters 32 or below.
void setProgramParameters(const std::vector<std::string>& args);
void setCpuModel(CpuModel model);
// Ends the process with "Runtime error N (text)" on standard error and N as
// exit code, after the terminal has been put back.
[[noreturn]] void runtimeError(int errorNumber);

// A file being written that must not be left behind by a run that fails:
// it is removed when the run ends by a run-time error, by Ctrl-C or by an
// ending signal. At most one at a time; `name` must stay valid until done.
// Creates the new file `name` (open with `flags` and O_CREAT | O_EXCL,
// mode 0666 less the umask) as that file, known to the signal handlers
// from the moment it exists; its descriptor, or -1 with errno set.
int createUnfinishedFile(const char* name, int flags);
void unfinishedFileDone();
// Removes the unfinished file, if any; safe inside a signal handler.
void removeUnfinishedFile();

// --- What the report found, for --check (findings.cpp) -------------------

// The console passes on the report as the core writes it (text, line ends
// and colour codes, before it decides what the terminal gets), so that the
// findings are read off the very bytes of the report.
void noteReportColor(uint8_t code);
void noteReportText(const char* chars, uint16_t count);
void noteReportLineEnd();

// The exit codes of --check.
constexpr int checkFound = 0;          // the Multi-Floppy BIOS found, no PROBLEM line
constexpr int checkProblem = 1;        // a PROBLEM line, in any section
constexpr int checkSelfTestFailed = 3; // the run ended at the failed self-test
constexpr int checkNoReport = 4;       // the run ended before the report (help, parameters)

struct CheckResult {
    int code = checkFound;
    std::string message; // the line for standard error, empty for checkFound
};
// What the run found, once it has ended; `reportRan` is false for a run that
// ends before the report sections (a help request, too many parameters).
CheckResult checkResult(bool reportRan);

// --- Console and keyboard (console.cpp) -------------------------------

// Signal handling: Ctrl-C is noted for the next console write or key read,
// or acts at once during a call that waits (see `waitingCall`); other ending
// signals put the terminal back before they take effect. (SIGPIPE and
// SIGXFSZ are ignored from the start of main, before any output, so that
// their causes come back as write errors.)
void installSignalHandlers();
// Acts on a noted Ctrl-C: "^C" and a line end, terminal put back, exit 255.
void checkInterrupt();
// Puts the terminal back as it was found (keyboard mode, colours). Safe to
// call more than once, and inside a signal handler.
void restoreConsole();
// The report collected for redirected output: written out at the end of a
// run (an error ends it), or, on the way out after an error or a signal,
// as far as it goes. The latter is safe inside a signal handler.
void finishReport();
void flushReportForExit();
// Brackets a system call that may wait (open, read, write, poll, fsync): a
// Ctrl-C noted before it or arriving during it ends the run at once, as at
// a key wait, so that no wait outlasts a Ctrl-C.
void beginWaitingCall();
void endWaitingCall();
template <typename Call> auto waitingCall(Call call) {
    beginWaitingCall();
    auto result = call();
    endWaitingCall();
    return result;
}
// Writes all bytes to a file descriptor, retrying after other signals and
// short writes; false with errno set on an error.
bool writeAll(int fd, const char* bytes, size_t count);
// Appends text bytes as the terminal shows them: bytes outside 32..126 as
// their code page 437 glyph in UTF-8 (0 as a blank).
void appendTerminalText(std::string& out, const char* chars, size_t count);
// For the way out (errors, Ctrl-C, signals): writes what it can and gives
// up at the first error or signal. Safe inside a signal handler.
void writeForExit(int fd, const char* bytes, size_t count);
