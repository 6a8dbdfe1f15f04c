// Under a file size limit (prlimit --fsize) a write beyond it fails with
// EFBIG like any other write error, instead of ending the process by
// SIGXFSZ: the dump is removed, the earlier log stays, the terminal is put
// back.
#include <termios.h>

#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "support/program_texts.h"

namespace e2e {
namespace {

// Put in front of the program's command line, this caps at 1000 bytes any file the program writes.
// The test process itself stays unlimited, so it can still prepare files.
const std::vector<std::string> limited = {"prlimit", "--fsize=1000"};

struct OverTheLimit {
    const char* name;
    std::vector<std::string> args;
    // The log case expects 27, which is EFBIG's number on Linux, both as exit code and in the
    // message; the dump case expects 2.
    int code;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const OverTheLimit& c, std::ostream* os) {
    *os << c.name;
}

class FileSizeLimit : public testing::TestWithParam<OverTheLimit> {};

TEST_P(FileSizeLimit, IsAWriteErrorThatLeavesNoCutFile) {
    TempDir dir;
    // An earlier log is there in both cases, so a failed run that truncated or replaced it would
    // show in the last check.
    writeFile(dir.file("CARDPEEK.TXT"), "an earlier report\r\n");
    RunResult r = runProgram({.args = GetParam().args, .cwd = dir.path(), .launcher = limited});
    // Zero here means that no signal ended the process, which SIGXFSZ would do by default.
    EXPECT_EQ(r.termSignal, 0);
    EXPECT_EQ(r.exitCode, GetParam().code);
    EXPECT_EQ(r.err, GetParam().message);
    EXPECT_FALSE(fileExists(dir.file("x.bin")));
    EXPECT_EQ(readFile(dir.file("CARDPEEK.TXT")), "an earlier report\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSizeLimit,
    testing::Values(OverTheLimit{"DumpBin",
                                 sampleMachine() + std::vector<std::string>{"--dump-bin", "x.bin"},
                                 2, "cardpeek: --dump-bin x.bin: File too large\n"},
                    OverTheLimit{"Log",
                                 sampleMachine() + std::vector<std::string>{"/FILE", "/NOPAUSE"},
                                 27, "Runtime error 27 (File too large)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileSizeLimit, PutsTheTerminalBackAfterTheLogFails) {
    TempDir dir;
    // Without /NOPAUSE the program waits for keys. Each step sends its key only after the prompt
    // has appeared, so none arrives early.
    PtyResult p = runOnTerminal({.args = sampleMachine() + std::vector<std::string>{"/FILE"},
                                 .cwd = dir.path(),
                                 .launcher = limited,
                                 .steps = {{.waitFor = program_texts::keyPrompt, .send = "a"},
                                           {.waitFor = program_texts::keyPrompt, .send = "b"},
                                           {.waitFor = program_texts::keyPrompt, .send = "c"},
                                           {.waitFor = program_texts::keyPrompt, .send = "d"}}});
    EXPECT_EQ(p.exitCode, 27) << p.output;
    // The colour reset must come directly before the message. The line ends in \r\n because the
    // terminal adds the carriage return on output.
    EXPECT_NE(p.output.find("\x1b[0mRuntime error 27 (File too large)\r\n"), std::string::npos)
        << p.output;
    EXPECT_EQ(p.after.c_lflag, p.before.c_lflag) << "line mode and echo are back";
    // No earlier log existed in this directory, so the failed one must leave nothing under its
    // name.
    EXPECT_FALSE(fileExists(dir.file("CARDPEEK.TXT")));
}

} // namespace
} // namespace e2e
