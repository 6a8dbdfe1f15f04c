/*
 * Checks the log's date and time stamp and the start of logging against a fake platform. Each test
 * resets the fake, sets the clock or run flags, calls the code and compares what the fake
 * recorded. The flags are globals, so a test must set the ones it depends on.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/run_log.h"
#include "report/run_flags.h"
#include "support/fake_platform.h"
#include "support/test_text.h"

namespace {

TEST(RunLog, TimeStampIsTwoDigitsButTheYearAndReadsTheDateFirst) {
    struct Case {
        ClockDate date;
        ClockTime time;
        const char* stamp;
    };
    // The day comes first, and only the year goes unpadded: year 980 gives "28/02/980", while hour
    // 9 gives "09".
    const Case cases[] = {
        {{2016, 1, 5}, {14, 3, 9}, "05/01/2016 14:03:09"},
        {{1999, 12, 31}, {23, 59, 59}, "31/12/1999 23:59:59"},
        {{2026, 10, 1}, {0, 0, 0}, "01/10/2026 00:00:00"},
        {{980, 2, 28}, {9, 10, 5}, "28/02/980 09:10:05"},
    };
    for (const Case& c : cases) {
        fake::reset();
        fake::state.date = c.date;
        fake::state.time = c.time;
        EXPECT_EQ(str(getDateTimeString()), c.stamp);
        EXPECT_EQ(fake::state.clockReads, "DT");
    }
}

TEST(RunLog, NoticeKeyWaitAndHeader) {
    fake::reset();
    copyToFile = 1;
    noPause = 1; // the notice's key wait happens all the same
    setUpLog();
    EXPECT_EQ(fake::state.consoleStream,
              "Because you used the /FILE switch, I will copy all program output\n"
              "to a file named CARDPEEK.TXT\n"
              "\n"
              "{t:Press a key to continue }{key}{cr}{t:                        }{cr}");
    EXPECT_EQ(fake::state.keysRead, 1);
    EXPECT_EQ(fake::state.logCreates, 1);
    // No clock is set in this test, so the stamp shows the date and time that the reset leaves.
    EXPECT_EQ(fake::state.log, "\r\n"
                               "*******************************************************\r\n"
                               "*  CARDPEEK version 1.9\r\n"
                               "*  Executed: 05/01/2016 14:03:09  (dd/mm/yyyy hh:mm:ss)\r\n"
                               "*******************************************************\r\n"
                               "\r\n");
    // The prompt "Press a key to continue " is 24 characters long, so 24 blanks wipe it exactly.
    EXPECT_EQ(fake::state.screenLines.back(), std::string(24, ' '));
    EXPECT_EQ(fake::state.cursorColumn, 0u);
}

} // namespace
