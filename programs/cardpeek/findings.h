// What the report found, for --check (findings.cpp): read off the report
// that the console passes on (platform/host/report_tap.h), for the
// program's main.
#pragma once

#include <string>

// The exit codes of --check.
constexpr int checkFound = 0;          // the Multi-Floppy BIOS found, no PROBLEM line
constexpr int checkProblem = 1;        // a PROBLEM line, in any section
constexpr int checkSelfTestFailed = 3; // the run ended at the failed self-test
constexpr int checkNoReport = 4;       // the run ended before the report (help, parameters)

struct CheckResult {
    int code = checkFound;
    std::string message; // the line for standard error, empty for checkFound
};
// What the run found, once it has ended; `reportRan` is false for a run that
// ends before the report sections (a help request, too many parameters).
CheckResult checkResult(bool reportRan);
