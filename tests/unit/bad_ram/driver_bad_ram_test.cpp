// The driver when the start-up buffer test fails (linked with the bad-RAM
// buffer test of stuck_bit_self_test.cpp): a red FAILED on the test's line,
// the two verdict lines, and the end of the run, whatever the command line
// asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/cardpeek.h"
#include "support/fake_platform.h"

namespace {

// Everything a failed run writes, with the colour changes: FAILED in light
// red (12) on the line of the test text, then light grey (7) again.
const std::string failedRun = "\n"
                              "*******************************************************\n"
                              "*  CARDPEEK, version 1.9   (January 2016)             *\n"
                              "*  Does some XT-FDC card discovery.                   *\n"
                              "*******************************************************\n"
                              "\n"
                              "Testing this program's data buffers ... {c12}FAILED\n"
                              "{c7}Bad RAM in computer?\n"
                              "Aborting ...\n";

TEST(DriverOnBadRam, TheRunEndsAtTheVerdictWhateverTheCommandLine) {
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"/NOPAUSE"},
        {"/FILE", "/NOPAUSE"},
        {"/?"},
        {"/HELP", "/FILE"},
        {"?", "/FILE", "/NOPAUSE", "/NOMBCHECK"}, // four: the count message is not shown either
        {"a", "b", "c", "d", "e"},
    };
    for (const auto& params : commandLines) {
        std::string shown;
        for (const std::string& p : params) {
            shown += " " + p;
        }
        SCOPED_TRACE("command line:" + shown);
        fake::reset();
        fake::setParams(params);
        EXPECT_EQ(runCardpeek(), 0);
        EXPECT_EQ(fake::state.consoleStream, failedRun);
        // No log, no key wait, no clock, no report section.
        EXPECT_EQ(fake::state.logCreates, 0);
        EXPECT_EQ(fake::state.log, "");
        EXPECT_EQ(fake::state.keysRead, 0);
        EXPECT_EQ(fake::state.clockReads, "");
        EXPECT_EQ(fake::state.flagsProbes, 0);
        EXPECT_EQ(fake::state.highestRead, 0u);
    }
}

} // namespace
