// Runs that end before the report: help and too many parameters. They show
// their text, exit with 0, leave an existing CARDPEEK.TXT untouched and
// need no readable machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "support/program_texts.h"

namespace {

using program_texts::help;
using program_texts::selfTestPassed;
using program_texts::tooManyParameters;

TEST(ShortRuns, HelpAndTooManyParametersEndBeforeTheLog) {
    struct Case {
        std::vector<std::string> params;
        std::string ending; // what follows the self-test line
    };
    const Case cases[] = {
        {{"?"}, help},
        {{"/?", "/FILE"}, help},
        {{"/help", "/FILE", "/NOPAUSE"}, help},
        {{"/HeLp"}, help},
        {{"/?", "/FILE", "/NOPAUSE", "x"}, tooManyParameters},
        {{"/FILE", "a", "b", "c", "d"}, tooManyParameters},
    };
    // Such a run reads no machine, so a source that a report could not use
    // does not stop it.
    const std::vector<std::string> sources[] = {
        {"--bios", e2e::sampleBios, "--cpu", "8088"},
        {},                                            // this computer's /dev/mem, if any
        {"--dev-mem", "nothere"},                      // no memory device
        {"--from-dump", "empty.bin", "--cpu", "8088"}, // an empty dump
    };
    for (const std::vector<std::string>& source : sources) {
        for (const Case& c : cases) {
            e2e::TempDir dir;
            e2e::writeFile(dir.file("CARDPEEK.TXT"), "an earlier report\r\n");
            e2e::writeFile(dir.file("empty.bin"), "");
            std::vector<std::string> args = source;
            args.insert(args.end(), c.params.begin(), c.params.end());
            const e2e::RunResult run = e2e::runProgram({.args = args, .cwd = dir.path()});
            const std::string what = testing::PrintToString(args);
            EXPECT_EQ(run.exitCode, 0) << what;
            EXPECT_EQ(run.err, "") << what;
            const size_t at = run.out.find(selfTestPassed);
            ASSERT_NE(at, std::string::npos) << what;
            EXPECT_EQ(run.out.substr(at + selfTestPassed.size()), c.ending) << what;
            EXPECT_EQ(e2e::readFile(dir.file("CARDPEEK.TXT")), "an earlier report\r\n") << what;
        }
    }
}

// "?" and "/?" count only as the first parameter; elsewhere they are ignored.
TEST(ShortRuns, AHelpSignAfterTheFirstParameterIsIgnored) {
    const e2e::RunResult run = e2e::runProgram(
        {.args = {"--bios", e2e::sampleBios, "--cpu", "8088", "/NOPAUSE", "?", "/?"}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.find("Command line switches/options:"), std::string::npos);
    EXPECT_NE(run.out.find("| Part 1 of 4 - Motherboard class"), std::string::npos);
}

} // namespace
