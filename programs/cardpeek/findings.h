// What the run found, for --check: the core's outcome of the run
// (report/run_outcome.h), completed by the ROM map's verdict on the card
// the report found, as an exit code and a line for standard error.
#pragma once

#include <string>

// The exit codes of --check.
constexpr int checkFound = 0;          // the Multi-Floppy BIOS found, sound and well configured
constexpr int checkProblem = 1;        // a PROBLEM of the report, or a fault of the card
constexpr int checkSelfTestFailed = 3; // the run ended at the failed self-test
constexpr int checkNoReport = 4;       // the run ended before the report (help, parameters)

struct CheckResult {
    int code = checkFound;
    std::string message; // the line for standard error, empty for checkFound
};
// What the run found, once it has ended.
CheckResult checkResult();
