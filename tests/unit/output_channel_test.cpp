/*
 * Runs the report's output functions on the fake machine and compares what reaches the screen with
 * what reaches the log. Every test starts from a reset fake, and those that expect log text open
 * the log before writing. The screen is checked as plain text, as lines with colours, or through
 * consoleStream, where colour changes, key waits and erasures stand in braces, so that their order
 * counts too.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/output_channel.h"
#include "report/run_flags.h"
#include "support/fake_platform.h"
#include "support/report_run.h"

namespace {

class OutputChannel : public ::testing::Test {
  protected:
    void SetUp() override { fake::reset(); }
};

TEST_F(OutputChannel, LogHoldsTheScreenTextWithCrLf) {
    report_run::openLog();
    writeOut("Label = ");
    writeLnOut("value");
    writeOutAlert(" PROBLEM - ");
    writeLnOut("rest");
    writeLnOutAlert("");
    writeLnOut("");
    writeScreen("screen only");
    writeLnScreen("");
    // The two empty lines add one CR LF each after "rest"; the screen-only calls leave no trace
    // here.
    EXPECT_EQ(fake::state.log, "Label = value\r\n PROBLEM - rest\r\n\r\n\r\n");
    EXPECT_EQ(fake::plainScreen(), "Label = value\n PROBLEM - rest\n\n\nscreen only\n");
}

// A fixed text longer than a text's 255 characters is cut there, on the
// screen and in the log alike, and the line is still ended; 255 and 256
// characters are the two sides of the cut.
TEST_F(OutputChannel, FixedTextIsCutAt255CharactersAndItsLineEnded) {
    for (const size_t length : {size_t{255}, size_t{256}, size_t{300}}) {
        SCOPED_TRACE(length);
        // Without this, the log and screen of the previous length would still precede the new
        // text.
        fake::reset();
        report_run::openLog();
        const std::string text(length, 'x');
        writeLnOut(text.c_str());
        writeLnOut("next");
        const std::string kept(255, 'x');
        EXPECT_EQ(fake::state.log, kept + "\r\nnext\r\n");
        EXPECT_EQ(fake::plainScreen(), kept + "\nnext\n");
    }
}

TEST_F(OutputChannel, AlertIsLightRedThenLightGrey) {
    consoleSetColor(colorBlinkAlert);
    writeOutAlert("red");
    writeLnOut(" grey");
    writeLnOutAlert("red line");
    // A whole alert line is ended before the colour goes back to light grey, so its line break is
    // still written in light red.
    EXPECT_EQ(fake::state.consoleStream, "{c140}{c12}red{c7} grey\n{c12}red line\n{c7}");
    // One line, its first part light red and the rest light grey.
    EXPECT_EQ(fake::state.screenLines[0], "red grey");
    EXPECT_EQ(fake::state.screenColors[0], std::string(3, '\x0C') + std::string(5, '\x07'));
}

TEST_F(OutputChannel, WithoutFileNothingIsLogged) {
    writeLnOut("text");
    writeLnOutAlert("alert");
    EXPECT_EQ(fake::state.log, "");
    EXPECT_EQ(fake::state.logCreates, 0);
}

TEST_F(OutputChannel, PauseErasesItsPromptAndLeavesTheCursorInColumnOne) {
    report_run::openLog();
    writeLnOut("before");
    pauseForKey();
    writeLnOut("after");
    EXPECT_EQ(fake::state.consoleStream,
              "before\n{t:Press a key to continue }{key}{cr}{clr}after\n");
    // The empty last entry is the line the cursor reached after "after"; the erased prompt leaves
    // no line of its own.
    EXPECT_EQ(fake::state.screenLines, (std::vector<std::string>{"before", "after", ""}));
    EXPECT_EQ(fake::state.log, "before\r\nafter\r\n");
}

TEST_F(OutputChannel, NoPauseChangesNothing) {
    noPause = 1;
    pauseForKey();
    EXPECT_EQ(fake::state.consoleStream, "");
    EXPECT_EQ(fake::state.keysRead, 0);
}

TEST_F(OutputChannel, ProgressTextIsScreenOnly) {
    report_run::openLog();
    showProgressText("Sum = Calculating ... ");
    endProgressText(true);
    writeLnOut("Sum = 00");
    EXPECT_EQ(fake::state.log, "Sum = 00\r\n");
    // The result is shorter than the progress text it replaces, so any remainder of that text
    // would show here.
    EXPECT_EQ(fake::state.screenLines[0], "Sum = 00");
}

} // namespace
