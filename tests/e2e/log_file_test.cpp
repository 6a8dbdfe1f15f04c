// The log file CARDPEEK.TXT on the host: created or replaced in the current
// directory, and every way it can fail ending the run with the error's
// number.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"

namespace e2e {
namespace {

std::vector<std::string> logRun() {
    return sampleMachine() + std::vector<std::string>{"/FILE", "/NOPAUSE"};
}

TEST(LogFile, AnExistingFileIsReplaced) {
    TempDir dir;
    std::string old;
    while (old.size() < 200000) {
        old += "OLD LOG LINE\r\n";
    }
    writeFile(dir.file("CARDPEEK.TXT"), old);
    RunResult r = runProgram({.args = logRun(), .cwd = dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string log = readFile(dir.file("CARDPEEK.TXT"));
    EXPECT_EQ(log.rfind("\r\n*******", 0), 0u) << "starts with the header";
    EXPECT_EQ(log.find("OLD LOG"), std::string::npos) << "nothing of the old file is left";
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    EXPECT_NE(log.find("IBM BIOS for IBM 5170 ?  = No\r\n"), std::string::npos);
}

struct LogFailure {
    const char* name;
    int code;
    const char* message;
    void (*setUp)(const TempDir&);
};

void PrintTo(const LogFailure& c, std::ostream* os) {
    *os << c.name;
}

class LogCannotBeWritten : public testing::TestWithParam<LogFailure> {};

TEST_P(LogCannotBeWritten, EndsTheRunWithTheErrorsNumber) {
    TempDir dir;
    GetParam().setUp(dir);
    RunResult r = runProgram({.args = logRun(), .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, GetParam().code) << r.out;
    EXPECT_EQ(r.err, GetParam().message);
    EXPECT_EQ(r.out.find("| Part 1 of 4"), std::string::npos)
        << "the report does not start after a failed log creation";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogCannotBeWritten,
    testing::Values(
        LogFailure{"IsADirectory", 21, "Runtime error 21 (Is a directory)\n",
                   [](const TempDir& dir) { mkdir(dir.file("CARDPEEK.TXT").c_str(), 0755); }},
        LogFailure{"NoSuchDirectory", 2, "Runtime error 2 (No such file or directory)\n",
                   [](const TempDir& dir) {
                       symlink("missing/CARDPEEK.TXT", dir.file("CARDPEEK.TXT").c_str());
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogFile, OnAFullDeviceTheErrorComesAtTheLatestWhenTheLogIsClosed) {
    TempDir dir;
    ASSERT_EQ(symlink("/dev/full", dir.file("CARDPEEK.TXT").c_str()), 0);
    RunResult r = runProgram({.args = logRun(), .cwd = dir.path()});
    EXPECT_EQ(r.exitCode, 28);
    EXPECT_EQ(r.err, "Runtime error 28 (No space left on device)\n");
    // The closing step's blank never comes after the failed close.
    EXPECT_NE(r.out.back(), ' ');
}

TEST(LogFile, AReadOnlyFileIsAPermissionError) {
    UnprivilegedRun run;
    if (!run.possible()) {
        GTEST_SKIP() << "running as root without setpriv: a read-only file cannot stop root";
    }
    run.copyIn(sampleBios, "bios.bin");
    run.copyIn(sampleFdcRom, "fdc.bin");
    const TempDir& dir = run.dir();
    writeFile(dir.file("CARDPEEK.TXT"), "old");
    chmod(dir.file("CARDPEEK.TXT").c_str(), 0444);
    RunResult r = runProgram(run.options(
        {"--bios", "bios.bin", "--rom", "C8000=fdc.bin", "--cpu", "8088", "/FILE", "/NOPAUSE"}));
    EXPECT_EQ(r.exitCode, 13) << r.err;
    EXPECT_EQ(r.err, "Runtime error 13 (Permission denied)\n");
    EXPECT_EQ(readFile(dir.file("CARDPEEK.TXT")), "old");
}

} // namespace
} // namespace e2e
