// The bytes the program writes, whatever way they are grouped into writes:
// whole sessions with every pause answered, on a terminal and with the
// report redirected, compared in full with reviewed output in
// tests/e2e/golden/; and a write error or a signal in the middle of a run,
// which must come after all the text written before it.
//
// CARDPEEK_UPDATE_GOLDEN=1 rewrites the .terminal and .prompts files.
#include <signal.h>
#include <unistd.h>

#include <cctype>

#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "support/program_texts.h"
#include "support/test_machines.h"

namespace e2e {
namespace {

const std::string& prompt = program_texts::keyPrompt;

// The machine's run with its switches, but with the pauses.
std::vector<std::string> pausingRun(const test_machines::Machine& machine) {
    std::vector<std::string> args{"--from-dump", "machine.bin", "--cpu", machine.cpu};
    for (const std::string& name : machine.switches) {
        std::string upper = name;
        for (char& c : upper) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        if (upper != "/NOPAUSE") {
            args.push_back(name);
        }
    }
    return args;
}

// A key at every prompt; a run has at most six of them.
std::vector<PtyStep> keyAtEveryPrompt() {
    return std::vector<PtyStep>(6, PtyStep{.waitFor = prompt, .send = "k"});
}

class Session : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { image::writeFile(dir.file("machine.bin"), machine().build()); }
    const test_machines::Machine& machine() const { return test_machines::named(GetParam()); }
    std::string golden(const char* kind) const { return std::string(GetParam()) + kind; }
    TempDir dir;
};

TEST_P(Session, OnATerminalIsByteForByteTheReviewedOne) {
    PtyResult p = runOnTerminal(
        {.args = pausingRun(machine()), .cwd = dir.path(), .steps = keyAtEveryPrompt()});
    ASSERT_FALSE(p.timedOut);
    EXPECT_EQ(p.exitCode, 0) << p.output;
    compareWithGolden(p.output, golden(".terminal"));
}

// The report in a file, the prompts and progress texts on the terminal.
TEST_P(Session, WithTheReportRedirectedIsByteForByteTheReviewedOne) {
    PtyResult p = runOnTerminal({.args = pausingRun(machine()),
                                 .cwd = dir.path(),
                                 .launcher = {"sh", "-c", "exec \"$0\" \"$@\" > report.txt"},
                                 .steps = keyAtEveryPrompt()});
    ASSERT_FALSE(p.timedOut);
    EXPECT_EQ(p.exitCode, 0) << p.output;
    compareWithGolden(p.output, golden(".prompts"));
    // Pauses or not, the report is the one of the reviewed run without them.
    EXPECT_EQ(readFile(dir.file("report.txt")), readFile(goldenDir + golden(".stdout")));
}

TEST_P(Session, ThroughAPipeWithKeysOnStandardInputIsTheReviewedReport) {
    RunResult r = runProgram({.args = pausingRun(machine()), .cwd = dir.path(), .input = "kkkkkk"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, readFile(goldenDir + golden(".stdout")));
}

INSTANTIATE_TEST_SUITE_P(Machines, Session,
                         testing::Values("typical_xt_c8000", "nothing_found", "bad_checksum",
                                         "bios_without_expansion_roms",
                                         "ibm5170_e0000_segment_sums_3c"),
                         [](const auto& info) { return std::string(info.param); });

// A redirected report goes out in a few large writes, not one per piece of
// text (counted with strace, where it can trace).
TEST(RedirectedReport, IsWrittenInAtMostFourCalls) {
    if (access("/usr/bin/strace", X_OK) != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    image::writeFile(dir.file("machine.bin"), test_machines::named("nothing_found").build());
    RunResult r =
        runProgram({.args = {"--from-dump", "machine.bin", "--cpu", "8088", "/NOPAUSE"},
                    .cwd = dir.path(),
                    .launcher = {"/usr/bin/strace", "-o", "writes.txt", "-e", "trace=write"}});
    if (r.exitCode != 0 && !fileExists(dir.file("writes.txt"))) {
        GTEST_SKIP() << "strace cannot trace here: " << r.err;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("PROBLEM - I cannot locate the Multi-Floppy BIOS"), std::string::npos);
    const std::string trace = readFile(dir.file("writes.txt"));
    size_t calls = 0;
    for (size_t at = trace.find("write(1,"); at != std::string::npos;
         at = trace.find("write(1,", at + 1)) {
        ++calls;
    }
    EXPECT_GE(calls, 1u) << trace;
    EXPECT_LE(calls, 4u) << trace;
}

// A run of the typical machine that fails part way: standard error (merged
// into standard output where `merged`) holds the text written before the
// failure, then the failure.
struct MidRunFailure {
    const char* name;
    RunOptions run;
    bool merged;
    size_t reportBytes; // how much of the report comes first; npos: up to the end
    std::string ending; // what comes after it
};

void PrintTo(const MidRunFailure& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> typicalRun = {"--from-dump", "machine.bin", "--cpu",
                                             "8088",        "/FILE",       "/NOPAUSE"};
const std::vector<std::string> mergeStandardError = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1"};

class FailsMidRun : public testing::TestWithParam<MidRunFailure> {};

TEST_P(FailsMidRun, AfterAllTheTextWrittenSoFar) {
    const MidRunFailure& c = GetParam();
    TempDir dir;
    image::writeFile(dir.file("machine.bin"), test_machines::named("typical_xt_c8000").build());
    const std::string report = readFile(goldenDir + "typical_xt_c8000.stdout");
    RunOptions options = c.run;
    options.cwd = dir.path();
    RunResult r = runProgram(options);
    EXPECT_TRUE(r.stepsDone);
    std::string written =
        options.outputKind == Output::File ? readFile(dir.file("out.txt")) : r.out;
    std::string expected = report.substr(0, c.reportBytes);
    if (c.merged) {
        EXPECT_EQ(written, expected + c.ending);
    } else {
        EXPECT_EQ(written, expected);
        EXPECT_EQ(r.err, c.ending);
    }
}

const std::string& notice = program_texts::logNotice;
const size_t throughTheNotice =
    readFile(goldenDir + "typical_xt_c8000.stdout").find(notice) + notice.size();
const size_t beforeTheClosingBlank = readFile(goldenDir + "typical_xt_c8000.stdout").size() - 1;

INSTANTIATE_TEST_SUITE_P(
    Cases, FailsMidRun,
    testing::Values(
        // The log fails when it is closed: the report is there but for the
        // closing step's blank, and the error follows it.
        MidRunFailure{
            "LogOverTheFileSizeLimit",
            {.args = typicalRun,
             .launcher = std::vector<std::string>{"prlimit", "--fsize=1000"} + mergeStandardError},
            true,
            beforeTheClosingBlank,
            "Runtime error 27 (File too large)\n"},
        MidRunFailure{"ReportFileFullAfter100Bytes",
                      {.args = typicalRun,
                       .outputKind = Output::File,
                       .outputFile = "out.txt",
                       .launcher = {"prlimit", "--fsize=100"}},
                      false,
                      100,
                      "Runtime error 27 (File too large)\n"},
        MidRunFailure{"ReportFileFullAfter2000Bytes",
                      {.args = typicalRun,
                       .outputKind = Output::File,
                       .outputFile = "out.txt",
                       .launcher = {"prlimit", "--fsize=2000"}},
                      false,
                      2000,
                      "Runtime error 27 (File too large)\n"},
        MidRunFailure{
            "ReportPipeClosedAtTheLogNotice",
            {.args = typicalRun, .steps = {{.waitFor = notice, .closeOutput = true, .send = "k"}}},
            false,
            throughTheNotice,
            "Runtime error 32 (Broken pipe)\n"},
        MidRunFailure{"CtrlCAtTheLogNotice",
                      {.args = typicalRun,
                       .launcher = mergeStandardError,
                       .steps = {{.waitFor = notice, .waitBlocked = true, .signal = SIGINT}}},
                      true,
                      throughTheNotice,
                      "^C\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
