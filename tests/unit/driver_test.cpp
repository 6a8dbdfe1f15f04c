/*
 * Runs the whole program through runCardpeek() on the fake platform and checks what reaches the
 * screen and the log. The tests follow the order of the run: banner and buffer test, number of
 * parameters, help, log header, warning, then the report sections until one sets abortRun. Each
 * early end is recognised by what is absent after it, such as log creations, key reads or stack
 * checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/cardpeek.h"
#include "report/run_flags.h"
#include "support/bios_keys.h"
#include "support/fake_platform.h"
#include "support/image_builder.h"
#include "support/program_texts.h"
#include "support/test_text.h"

namespace {

// Ends with the line of the passed buffer test, since that is written before the parameters are
// looked at.
const std::string banner = "\n"
                           "*******************************************************\n"
                           "*  CARDPEEK, version 1.9   (January 2016)             *\n"
                           "*  Does some XT-FDC card discovery.                   *\n"
                           "*******************************************************\n"
                           "\n" +
                           program_texts::selfTestPassed;
const std::string warning =
    " W A R N I N G  -  Version 1.x of this software. I.e. Not widely tested.";

class Driver : public ::testing::Test {
  protected:
    void SetUp() override { fake::reset(); }
};

TEST_F(Driver, RunWithoutParametersRunsTheSectionsAndEndsWithABlank) {
    EXPECT_EQ(runCardpeek(), 0);
    const std::string& out = fake::state.consoleStream;
    EXPECT_EQ(out.substr(0, banner.size()), banner);
    const std::string afterBanner = "\n{c140}" + warning + "\n\n{c7}{t:Press a key to continue }";
    EXPECT_EQ(out.substr(banner.size(), afterBanner.size()), afterBanner);
    EXPECT_TRUE(contains(out, "| Part 1 of 4 - Motherboard class                  |"));
    EXPECT_TRUE(contains(out, "BIOS identified as    = [UNABLE TO IDENTIFY]"));
    // The memory after a reset holds no Multi-Floppy BIOS, so this run stops in section 3. Hence
    // abortRun is 1, three stack checks are counted and part 4 is missing.
    EXPECT_TRUE(contains(out, " PROBLEM - I cannot locate the Multi-Floppy BIOS"));
    EXPECT_FALSE(contains(out, "Part 4 of 4"));
    // The last six characters: a line end, the four of {c7}, and the blank.
    EXPECT_EQ(out.substr(out.size() - 6), "\n{c7} ");
    EXPECT_EQ(fake::state.logCreates, 0);
    EXPECT_EQ(abortRun, 1);
    EXPECT_EQ(fake::state.stackChecks, 3); // after each of the sections that ran
}

TEST_F(Driver, MoreThanThreeParametersEndsBeforeHelpAndLog) {
    // The list also asks for help and a log, to show that the count is checked before either is
    // acted on.
    fake::setParams({"/?", "/FILE", "/NOPAUSE", "x"});
    EXPECT_EQ(runCardpeek(), 0);
    EXPECT_EQ(fake::state.consoleStream, banner + program_texts::tooManyParameters);
    EXPECT_EQ(fake::state.logCreates, 0);
    EXPECT_EQ(fake::state.keysRead, 0);
}

TEST_F(Driver, HelpRequestShowsOnlyTheHelp) {
    fake::setParams({"/Help", "/FILE", "/NOPAUSE"});
    EXPECT_EQ(runCardpeek(), 0);
    const std::string& out = fake::state.consoleStream;
    // 32 is the length of the help's first line with the line ends on both sides.
    EXPECT_EQ(out.substr(0, banner.size() + 32), banner + "\nCommand line switches/options:\n");
    EXPECT_EQ(out.substr(out.size() - 3), ".\n\n");
    EXPECT_FALSE(contains(out, "W A R N I N G"));
    EXPECT_EQ(fake::state.logCreates, 0);
    EXPECT_EQ(fake::state.stackChecks, 0);
}

TEST_F(Driver, FileLogStartsWithItsHeaderThenTheWarning) {
    fake::setParams({"/file", "/nopause"});
    EXPECT_EQ(runCardpeek(), 0);
    const std::string& log = fake::state.log;
    const std::string header = "\r\n"
                               "*******************************************************\r\n"
                               "*  CARDPEEK version 1.9\r\n"
                               "*  Executed: 05/01/2016 14:03:09  (dd/mm/yyyy hh:mm:ss)\r\n"
                               "*******************************************************\r\n"
                               "\r\n";
    // The "+-" is the top of the first section's frame, so nothing else is logged between the
    // warning and the report.
    const std::string start = header + warning + "\r\n\r\n+-";
    EXPECT_EQ(log.substr(0, start.size()), start);
    // The screen banner and the buffer test come before the log is opened, and the log has a
    // header of its own.
    EXPECT_FALSE(contains(log, "Testing this program's data buffers"));
    EXPECT_FALSE(contains(log, "CARDPEEK, version 1.9"));
    EXPECT_FALSE(contains(log, "Press a key"));
    EXPECT_EQ(fake::state.logCloses, 1);
    EXPECT_EQ(fake::state.keysRead, 1); // only the notice's key wait
}

TEST_F(Driver, ProblemInSectionTwoSkipsTheRestButStillFinishes) {
    // An IBM 5150 first-revision BIOS cannot host expansion ROMs.
    image::place(fake::state.memory, image::biosAddress, image::knownBios(bios_keys::ibm5150First));
    fake::setParams({"/FILE", "/NOPAUSE"});
    EXPECT_EQ(runCardpeek(), 0);
    EXPECT_TRUE(contains(fake::state.log, "known NOT to support"));
    EXPECT_FALSE(contains(fake::state.consoleStream, "Part 3 of 4"));
    EXPECT_FALSE(contains(fake::state.log, "Part 3 of 4"));
    EXPECT_EQ(fake::state.logCloses, 1);
    EXPECT_EQ(fake::state.consoleStream.back(), ' ');
    // Sections 1 and 2 ran; the closing steps, the log's close and the final blank, still follow a
    // problem.
    EXPECT_EQ(fake::state.stackChecks, 2);
}

} // namespace
