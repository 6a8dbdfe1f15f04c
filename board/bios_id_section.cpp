// Report section 2: the model byte, the date, the sum and CRC-32 of the last
// 8 KB, and what the BIOS is; a BIOS without expansion-ROM support or one
// whose class does not fit the CPU stops the run.
#include "board/bios_identity.h"
#include "board/cpu_class.h"
#include "checksum/checksum.h"
#include "format/format.h"
#include "platform/platform.h"
#include "report/output_channel.h"
#include "report/report_layout.h"
#include "report/run_flags.h"
#include "report/run_outcome.h"

namespace {

// Prints the model byte and date, then the sum and CRC-32 of the last 8 KB, and passes the CRC
// text to identifyBios, which fills the shared biosIdentity. sectionBiosId sets the order: the
// identity must be filled before the two closing checks read it, and section 1 must already have
// set cpuTypeText. A failed check sets abortRun, which keeps the driver from starting sections 3
// and 4.
void writeHeading() {
    writeLnOut(sectionFrameLine);
    writeLnOut("| Part 2 of 4 - ID the motherboard's BIOS ROM      |");
    writeLnOut(sectionFrameLine);
}

void writeModelByte() {
    const uint8_t modelByte = getModelByte();
    writeLnOut(Text("Model byte at FFFFE   = ") + getHex2String(modelByte) + "        (" +
               getModelByteText(modelByte) + ")");
}

void writeBiosDate() {
    const Text biosDateText = getBiosDateString();
    // The length test guards the index. A text such as 08/16/82 has its slash at index 2 and is
    // taken for a date; anything else, such as a row of dots, gets the other note.
    const char* biosDateNote = biosDateText.length >= 3 && biosDateText[2] == '/'
                                   ? "(in clones, do not trust this date)"
                                   : "(some clones have no date there)";
    writeLnOut(Text("Date at FFFF5         = ") + biosDateText + "  " + biosDateNote);
}

void writeBiosSum() {
    showProgressText("Checksum of last 8 KB = Calculating ... ");
    const Text biosSumText = getCs32BitString(lastEightKbSegment, lastEightKbBytes);
    endProgressText(false);
    writeLnOut(Text("Checksum of last 8 KB = ") + biosSumText + "  (simple byte addition)");
}

// The CRC-32 text, computed while its progress text is shown.
Text getBiosCrcStringWithProgress() {
    showProgressText("CRC32 of last 8 KB    = Calculating ... ");
    const Text biosCrcText = getBiosCrcString();
    endProgressText(false);
    return biosCrcText;
}

// The result line carries 8 trailing blanks so that it covers its progress
// text; the blanks reach the log too.
void writeBiosCrcLine(const Text& biosCrcText) {
    // The 8 digits and 8 blanks make 16 characters, exactly the length of "Calculating ... ".
    writeLnOut(Text("CRC32 of last 8 KB    = ") + biosCrcText + "        ");
}

void writeIdentityLines(const char* label) {
    writeLnOut(Text(label) + biosIdentity.line1);
    const Text* const moreLines[] = {&biosIdentity.line2, &biosIdentity.line3, &biosIdentity.line4};
    for (const Text* line : moreLines) {
        if (line->length > 0) {
            writeLnOut(getSpacesString(24) + *line);
        }
    }
}

void writeBiosIdentity(const Text& biosCrcText) {
    switch (identifyBios(biosIdentity, biosCrcText)) {
    case biosIdByCrc:
        writeIdentityLines("CRC32 indicates       = ");
        break;
    case biosIdByTexts:
        writeIdentityLines("Identified as         = ");
        break;
    // Here biosIdentity keeps the start values of a lookup: not identified, expansion ROMs
    // supported, no class. Neither closing check of sectionBiosId can then stop the run.
    case biosIdUnknown:
        writeLnOut("BIOS identified as    = [UNABLE TO IDENTIFY]");
        break;
    }
}

void reportNoExpansionRomSupport() {
    abortRun = 1;
    writeLnScreen("");
    beginProblemText();
    writeLnOutAlert(" PROBLEM - That particular motherboard BIOS is known NOT to support");
    writeLnOutAlert("           BIOS expansion ROM's.");
    writeLnOutAlert("           Support is needed because the BIOS used for the XT-FDC");
    writeLnOutAlert("           card, the Multi-Floppy BIOS, takes the form of a");
    writeLnOutAlert("           BIOS expansion ROM.");
    endProblemText();
    writeLnOutAlert("");
    writeLnOutAlert("           Aborting ...");
    writeLnOutAlert("");
}

const char* getBiosClassText(const Text& boardClass) {
    if (boardClass == "PC") {
        return "PC-class";
    }
    if (boardClass == "XT") {
        return "XT-class";
    }
    return "AT-class"; // the known-BIOS table and the Turbo XT texts give no other class
}

// Both texts are compared whole. An 80286 with an XT BIOS is a mismatch, as is an 8086-class CPU
// with an AT BIOS; the empty class of an unidentified BIOS is not.
bool isClassMismatch(const Text& cpuType, const Text& boardClass) {
    if (cpuType == cpuText8086) {
        return boardClass == "AT";
    }
    if (cpuType == cpuText80286 || cpuType == cpuText80386) {
        return boardClass == "PC" || boardClass == "XT";
    }
    return false;
}

void reportClassMismatch() {
    abortRun = 1;
    writeLnOutAlert("");
    beginProblemText();
    writeLnOutAlert(Text(" PROBLEM - The CPU is an ") + cpuTypeText);
    writeLnOutAlert(Text("           but the motherboard BIOS is an ") +
                    getBiosClassText(biosIdentity.boardClass) + " one.");
    endProblemText(); // the problem's text ends before its row of exclamation marks
    writeLnOutAlert("           !!!!!!!!!!!!!!!!");
    writeLnOutAlert("");
    writeLnOutAlert("           Aborting ...");
    writeLnOutAlert("");
}

} // namespace

// The table's lookup (bios_identity.cpp), then the recognition by texts
// (turbo_xt.cpp, which fills the identity through bios_identity.cpp's
// helpers): for report section 2 and the ROM map, above both.
BiosIdSource identifyBios(BiosIdentity& identity, const Text& crcText) {
    lookupKnownBios(identity, crcText);
    if (identity.identified) {
        return biosIdByCrc;
    }
    recognizeBiosByTexts(identity);
    return identity.identified ? biosIdByTexts : biosIdUnknown;
}

Text getModelByteText(uint8_t modelByte) {
    switch (modelByte) {
    case 0xFF:
        return Text("PC, or 08/16/82 BIOS of IBM XT");
    case 0xFE:
        return Text("XT");
    case 0xFD:
        return Text("PCjr");
    case 0xFC:
        return Text("AT or XT-286");
    case 0xFB:
        return Text("XT");
    case 0xF9:
        return Text("PC Convertible");
    default:
        return Text("Unknown - some clones have none");
    }
}

void sectionBiosId() {
    writeHeading();
    // Returns before biosIdentity is touched, so later sections find it as the last reset left it,
    // and no class check takes place.
    if (noMbCheck) {
        writeLnOut("");
        writeLnOut(">>> Skipping this part because '/nombcheck' used as a command line switch.");
        writeLnOut("");
        pauseForKey();
        return;
    }
    writeModelByte();
    writeBiosDate();
    writeBiosSum();
    const Text biosCrcText = getBiosCrcStringWithProgress();
    writeBiosCrcLine(biosCrcText);
    writeBiosIdentity(biosCrcText);

    if (biosIdentity.identified && !biosIdentity.supportsExpansionRoms) {
        reportNoExpansionRomSupport();
        return;
    }
    if (isClassMismatch(cpuTypeText, biosIdentity.boardClass)) {
        reportClassMismatch();
        return;
    }
    writeLnOut("");
    pauseForKey();
}
