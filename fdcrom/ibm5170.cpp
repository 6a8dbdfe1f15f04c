// Report section 4: on IBM's own 5170 BIOSes with the Multi-Floppy BIOS at
// E0000, the whole of segment E must sum to 00.
#include "board/bios_identity.h"
#include "checksum/checksum.h"
#include "fdcrom/fdc_rom.h"
#include "format/format.h"
#include "report/output_channel.h"
#include "report/report_layout.h"
#include "report/run_flags.h"

// Writes the banner and the Yes/No answer on every run, then sums segment E only when both
// conditions hold, so biosIdentity and fdcRomSegment must be set beforehand. A sum whose last two
// digits are not 00 sets abortRun and prints the problem.
void sectionIbm5170() {
    writeLnOut(sectionFrameLine);
    writeLnOut("| Part 4 of 4 - Some IBM 5170 stuff                |");
    writeLnOut(sectionFrameLine);
    const bool ibm5170 = biosIdentity.identified && biosIdentity.isIbm5170;
    writeOut("IBM BIOS for IBM 5170 ?  = ");
    writeLnOut(ibm5170 ? "Yes" : "No");
    if (!ibm5170 || fdcRomSegment != 0xE000) {
        return;
    }

    showProgressText("Checksum of segment E  = Calculating ... ");
    const Text sumText = getCs32BitString(0xE000, 65536);
    endProgressText(true);
    // The label is written again in full because redirected output leaves progress texts out.
    writeLnOut(Text("Checksum of segment E  = ") + sumText + "  (simple byte addition)");
    // The last two hex digits are the sum modulo 256: a sum ending in 3A gives "3A" and fails.
    const Text checksum8 = getRightString(sumText, 2);
    if (checksum8 == "00") {
        return;
    }
    // Only sets a flag; the messages below are still written before returning.
    abortRun = 1;
    beginFdcProblem();
    writeLnOutAlert(" PROBLEM - Condition: IBM 5170 BIOS, and the Multi-Floppy BIOS is at E0000.");
    writeLnOutAlert("           Therefore, the 8-bit checksum of segment E must be 00.");
    writeLnOutAlert(Text("           It is ") + checksum8 + ", not 00.");
    endProblemText();
    writeLnOutAlert("           Aborting ...");
    writeLnOutAlert("");
}
