// What the report found, for --check: read off the report as the console
// is given it, so that the report itself, the log and the core stay as they
// are. The report's conventions make that reliable: a problem's first line
// starts with " PROBLEM - " and is written in the alert colour at the start
// of a line; each section opens with a box whose first title line starts
// with "| Part "; the self-test's verdict "FAILED", after its text on the
// same line, is the only other alert text that is no problem or warning.
#include <stdio.h>
#include <string.h>

#include <string>

#include "fdcrom/fdc_rom.h"
#include "platform/host/report_tap.h"
#include "programs/cardpeek/findings.h"
#include "report/output_channel.h"

namespace {

constexpr char problemStart[] = " PROBLEM - ";
constexpr char sectionStart[] = "| Part ";
constexpr size_t sectionNameLength = 11; // "Part 3 of 4"

uint8_t reportColor = colorNormal;
bool atLineStart = true;
bool inFirstProblem = false; // the first problem's line is being written
bool problemSeen = false;    // firstProblem holds its whole first line
bool selfTestFailed = false; // the self-test's verdict was FAILED
std::string currentSection;  // "Part N of 4" of the last box title
std::string firstProblem;    // " PROBLEM - ..." as written
std::string firstProblemSection;

bool startsWith(const char* chars, uint16_t count, const char* prefix) {
    size_t length = strlen(prefix);
    return count >= length && memcmp(chars, prefix, length) == 0;
}

} // namespace

void noteReportColor(uint8_t code) {
    reportColor = code;
}

void noteReportText(const char* chars, uint16_t count) {
    if (count == 0) {
        return;
    }
    if (inFirstProblem) {
        firstProblem.append(chars, count);
    } else if (reportColor == colorAlert && count == 6 && memcmp(chars, "FAILED", 6) == 0) {
        selfTestFailed = true; // on the line of the self-test's text
    } else if (atLineStart) {
        if (startsWith(chars, count, sectionStart) && count >= 2 + sectionNameLength) {
            currentSection.assign(chars + 2, sectionNameLength);
        } else if (reportColor == colorAlert && !problemSeen &&
                   startsWith(chars, count, problemStart)) {
            inFirstProblem = true;
            firstProblem.assign(chars, count);
            firstProblemSection = currentSection;
        }
    }
    atLineStart = false;
}

void noteReportLineEnd() {
    if (inFirstProblem) {
        inFirstProblem = false;
        problemSeen = true;
    }
    atLineStart = true;
}

CheckResult checkResult(bool reportRan) {
    CheckResult result;
    if (selfTestFailed) {
        result.code = checkSelfTestFailed;
        result.message = "--check: the test of this program's data buffers FAILED (bad RAM?), "
                         "so nothing was examined";
    } else if (problemSeen || inFirstProblem) {
        result.code = checkProblem;
        std::string line = firstProblem.substr(1); // without the blank that starts it
        result.message =
            "--check: " + (firstProblemSection.empty() ? "" : firstProblemSection + ": ") + line;
    } else if (!reportRan) {
        result.code = checkNoReport;
        result.message = "--check: no report was made (help text or more than 3 parameters), "
                         "so nothing was examined";
    } else if (fdcRomFound) {
        result.code = checkFound;
    } else {
        // Every report that does not find the Multi-Floppy BIOS says so in a
        // problem line; a report without either is counted as one.
        result.code = checkProblem;
        result.message = "--check: the report neither found the Multi-Floppy BIOS nor "
                         "wrote a PROBLEM line";
    }
    return result;
}
