// What the run found, for --check: the outcome the core recorded, and for
// a Multi-Floppy BIOS that the report found with no problem, the ROM map's
// judgement of it (its place under this BIOS, a ROM that hides it, its
// configuration).
#include "programs/cardpeek/findings.h"

#include "fdcrom/fdc_rom.h"
#include "format/format.h"
#include "report/run_outcome.h"
#include "rommap/rom_map.h"

namespace {

std::string outcomeText() {
    return std::string(runOutcome.text, runOutcome.textLength);
}

std::string address(uint16_t segment) {
    const Text text = getHexNString(static_cast<uint32_t>(segment) * 16, 5);
    return std::string(text.chars, text.length);
}

} // namespace

CheckResult checkResult() {
    CheckResult result;
    if (runOutcome.kind == outcomeSound && fdcRomFound) {
        judgeFoundCard(fdcRomSegment);
    }
    switch (runOutcome.kind) {
    case outcomeSelfTestFailed:
        result.code = checkSelfTestFailed;
        result.message = "--check: the test of this program's data buffers FAILED (bad RAM?), "
                         "so nothing was examined";
        break;
    case outcomeNoReport:
        result.code = checkNoReport;
        result.message = "--check: no report was made (help text or more than 3 parameters), "
                         "so nothing was examined";
        break;
    case outcomeProblem:
    case outcomeNotFound:
        result.code = checkProblem;
        result.message =
            "--check: Part " + std::to_string(runOutcome.section) + " of 4: " + outcomeText();
        break;
    case outcomeCardFault:
        result.code = checkProblem;
        result.message = "--check: ROM map, the Multi-Floppy BIOS at " +
                         address(runOutcome.segment) + ": " + outcomeText();
        break;
    default:
        if (!fdcRomFound) {
            // Every report that does not find the Multi-Floppy BIOS says so
            // in a problem; a report without either is counted as one.
            result.code = checkProblem;
            result.message = "--check: the report neither found the Multi-Floppy BIOS nor "
                             "wrote a PROBLEM line";
        }
        break;
    }
    return result;
}
