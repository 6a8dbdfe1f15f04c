/*
 * Checks how command line parameters become a help request and three global run flags. The
 * parameters are handed to the fake platform, then the help check and the switch reader look at
 * the same list independently. A separate test confirms that the help text reaches the console and
 * leaves the log empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/switches.h"
#include "report/run_flags.h"
#include "support/fake_platform.h"
#include "support/program_texts.h"
#include "support/test_text.h"

namespace {

TEST(Switches, UpperCaseTouchesOnlyTheLettersAToZ) {
    EXPECT_EQ(str(getUpperCaseString("/file")), "/FILE");
    // The characters "{", "`", "@" and "[" are the direct neighbours of the two letter ranges, so
    // a limit that is off by one would show here.
    EXPECT_EQ(str(getUpperCaseString("aZz{`@[")), "AZZ{`@[");
    EXPECT_EQ(str(getUpperCaseString("")), "");
    EXPECT_EQ(str(getUpperCaseString("/n\xE9pause\x81")), "/N\xE9PAUSE\x81");
}

struct SwitchCase {
    std::vector<std::string> params;
    bool help;
    uint8_t noPause, copyToFile, noMbCheck;
};

TEST(Switches, HelpRequestAndFlags) {
    // Help counts only as the first parameter: "/FILE" followed by "?" is no request, yet the file
    // flag is still set. Switches need the slash and the exact word in any letter case, and
    // unknown ones are skipped.
    const SwitchCase cases[] = {
        {{}, false, 0, 0, 0},
        {{"?"}, true, 0, 0, 0},
        {{"/?"}, true, 0, 0, 0},
        {{"/help"}, true, 0, 0, 0},
        {{"/Help", "/FILE"}, true, 0, 1, 0},
        {{"/h"}, false, 0, 0, 0},
        {{"/HELPS"}, false, 0, 0, 0},
        {{"/FILE", "?"}, false, 0, 1, 0},
        {{"/nopause", "/file"}, false, 1, 1, 0},
        {{"/NoMbCheck"}, false, 0, 0, 1},
        {{"/FILE", "/file", "/File"}, false, 0, 1, 0},
        {{"/FILES", "FILE", "-FILE"}, false, 0, 0, 0},
        {{"/X", "/NOMBCHECK", "/NOPAUSE"}, false, 1, 0, 1},
        {{"/n\xE9pause"}, false, 0, 0, 0},
    };
    for (const SwitchCase& c : cases) {
        fake::reset();
        fake::setParams(c.params);
        EXPECT_EQ(isHelpRequest(), c.help) << ::testing::PrintToString(c.params);
        readSwitches();
        // Flags not named by a case must be 0, even after a case that set them.
        EXPECT_EQ(noPause, c.noPause) << ::testing::PrintToString(c.params);
        EXPECT_EQ(copyToFile, c.copyToFile) << ::testing::PrintToString(c.params);
        EXPECT_EQ(noMbCheck, c.noMbCheck) << ::testing::PrintToString(c.params);
    }
}

TEST(Switches, HelpTextGoesToTheScreenOnly) {
    fake::reset();
    showHelp();
    EXPECT_EQ(fake::state.consoleStream, program_texts::help);
    EXPECT_EQ(fake::state.log, "");
}

} // namespace
