// Runs the built program as a process, for the end-to-end tests.
//
//   TempDir dir;                                 // fresh, removed afterwards
//   writeFile(dir.path() + "/bios.bin", bytes);
//   RunResult r = runProgram({.args = {"--bios", "bios.bin", "--cpu", "8088", "/NOPAUSE"},
//                             .cwd = dir.path()});
//   EXPECT_EQ(r.exitCode, 0);  // r.out and r.err hold what it wrote
//
//   PtyResult p = runOnTerminal({.args = {...},
//                                .steps = {{.waitFor = "Press a key to continue ",
//                                           .send = "\x03"}}});
//
// Every run has a time limit: a program that hangs is killed and the result
// says timedOut, so a test fails instead of blocking. The child starts with
// the default action for every signal, no core dumps, and with the test's
// environment, less NO_COLOR (so results do not depend on the user's
// setting) and less `unsetEnv`, plus `env`; a terminal session has
// TERM=xterm unless `env` or `unsetEnv` name TERM. The test process itself
// ignores SIGPIPE from the first run on, so that a program which stops
// reading its input cannot end the test.
#pragma once

#include <termios.h>

#include <ostream>

#include <string>
#include <utility>
#include <vector>

namespace e2e {

// What standard input is.
enum class Input {
    Bytes,   // a pipe holding RunOptions::input, closed after it (the default)
    DevNull, // /dev/null
    Closed,  // file descriptor 0 not open at all
};

// Where standard output goes.
enum class Output {
    Capture,    // a pipe read into RunResult::out (the default)
    File,       // the file RunOptions::outputFile, created or truncated
    DevFull,    // /dev/full: every write fails with ENOSPC
    BrokenPipe, // a pipe whose reading end is closed: every write fails with EPIPE
    Closed,     // file descriptor 1 not open at all
    FullPipe,   // a pipe filled to capacity and never read: every write waits
};

// Names for test output.
inline void PrintTo(Input input, std::ostream* os) {
    *os << (input == Input::Bytes ? "bytes" : input == Input::DevNull ? "/dev/null" : "closed");
}
inline void PrintTo(Output output, std::ostream* os) {
    const char* names[] = {"captured", "file", "/dev/full", "broken pipe", "closed", "full pipe"};
    *os << names[static_cast<int>(output)];
}

// One step of a run with pipes, taken in order: wait until standard output
// (Output::Capture) since the previous step contains `waitFor` (empty: no
// wait) and, when `waitBlocked`, until the program has its own SIGINT
// handler and sleeps in a system call (such as a read, a write, an open of
// a FIFO or a key wait); then close the reading end of standard output when
// `closeOutput`, write `send` to standard input and send the signal
// `signal` (0: none).
struct RunStep {
    std::string waitFor{};
    bool waitBlocked = false;
    bool closeOutput = false;
    std::string send{};
    int signal = 0;
};

struct RunOptions {
    std::vector<std::string> args{}; // the program's arguments, argv[0] excluded
    std::string cwd{};               // empty: a fresh temporary directory
    Input inputKind = Input::Bytes;
    // Standard input's bytes for Input::Bytes, written at the start; the
    // pipe is closed after them, or, with steps, after the last step.
    std::string input{};
    Output outputKind = Output::Capture;
    std::string outputFile{}; // for Output::File; a relative path is taken from cwd
    std::vector<std::pair<std::string, std::string>> env{}; // added or replaced
    std::vector<std::string> unsetEnv{};                    // left out
    // Put before the program on the command line, such as
    // {"setpriv", "--reuid=65534", ...}; the program's path follows it.
    std::vector<std::string> launcher{};
    std::string program{}; // empty: the built cardpeek
    std::vector<RunStep> steps{};
    int timeoutMs = 30000;
};

struct RunResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    int termSignal = 0; // the signal that ended it, 0 for a normal exit
    bool timedOut = false;
    bool stepsDone = false; // every step was taken before the program ended
    std::string out{};      // standard output (Output::Capture only)
    std::string err{};      // standard error
};

RunResult runProgram(const RunOptions& options);

// One step of a terminal session: wait until the program's output since the
// previous step contains `waitFor` (empty: no wait), then type `send` and/or
// send the signal `signal` (0: none) to the program.
struct PtyStep {
    std::string waitFor{};
    std::string send{};
    int signal = 0;
};

struct PtyOptions {
    std::vector<std::string> args{};
    std::string cwd{};                   // empty: a fresh temporary directory
    std::vector<std::string> launcher{}; // as for runProgram
    std::vector<std::pair<std::string, std::string>> env{};
    std::vector<std::string> unsetEnv{};
    std::vector<PtyStep> steps{};
    int timeoutMs = 30000;
};

struct PtyResult {
    int exitCode = -1;
    int termSignal = 0;
    bool timedOut = false;
    bool stepsDone = false;                // every step's text appeared before the program ended
    std::string output{};                  // everything the terminal received (stdout and stderr)
    struct termios before {};              // the terminal's settings before the run
    std::vector<struct termios> atSteps{}; // ... when each step's text had appeared
    struct termios after {};               // ... after the program had ended
};

// Runs the program on a new pseudo-terminal as its controlling terminal
// (standard input, output and error), in a session of its own.
PtyResult runOnTerminal(const PtyOptions& options);

// $TMPDIR, or /tmp where it is not set.
std::string temporaryBase();

// A fresh directory under $TMPDIR (or /tmp, or the given directory), removed
// with all it holds when the object goes.
class TempDir {
  public:
    TempDir();
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

} // namespace e2e
