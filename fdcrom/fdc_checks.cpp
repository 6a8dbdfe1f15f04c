// Report section 3, second half: the one Multi-Floppy BIOS found is judged
// by its placement, its ID/version text, its declared size, its 8-bit
// checksum and two CRC-32 values.
#include "board/bios_identity.h"
#include "checksum/checksum.h"
#include "fdcrom/card_place.h"
#include "fdcrom/fdc_rom.h"
#include "fdcrom/rom_header_reads.h"
#include "format/format.h"
#include "platform/platform.h"
#include "report/output_channel.h"
#include "report/run_flags.h"

namespace {

// The declared size of the ROM found: its size byte, as text, in bytes.
uint8_t fdcRomSizeByte;
// Set by checkFoundRom before any size check, because writeSizeLine and checkRomSizeByte print
// this text while judging the byte passed to them. With a byte other than the one it was made
// from, the report would show a size that does not belong to the byte.
Text fdcRomSizeText;
int32_t fdcRomSizeBytes;

} // namespace

// Also restores the empty text, so no size from an earlier run can reach a message.
void resetFdcCheckState() {
    fdcRomSizeByte = 0;
    fdcRomSizeText = Text();
    fdcRomSizeBytes = 0;
}

namespace {

constexpr char abortLine[] = "           Aborting ...";
constexpr uint16_t conventionalMemoryEndSegment = 0xA000; // the first 640 KB

void reportSegmentAB() {
    beginFdcProblem();
    writeLnOutAlert(" PROBLEM - The Multi-Floppy BIOS is in segment 'A' or segment 'B'.");
    writeLnOutAlert("           That is an invalid location for the BIOS.");
    endFdcProblem(abortLine);
}

void reportSegmentF() {
    beginFdcProblem();
    writeLnOutAlert(" PROBLEM - The Multi-Floppy BIOS is in segment 'F'.");
    writeLnOutAlert("           That is not a valid location for the BIOS.");
    if (biosIdentity.identified && biosIdentity.isIbm5150) {
        writeLnOutAlert("");
        writeLnOutAlert("           Note that on the IBM 5150, addresses F0000");
        writeLnOutAlert("           through F3FFF are in use by the motherboard.");
    }
    endFdcProblem(abortLine);
}

// A warning leaves abortRun alone, so judgePlacement goes on to the alignment tests and a second
// block may follow this one.
void warnConventionalMemory() {
    beginFdcBlock();
    writeLnOutAlert(" WARNING - The Multi-Floppy BIOS is located in conventional");
    writeLnOutAlert("           memory (the first 640 KB).");
    writeLnOutAlert("           That is not normal.");
    writeLnOutAlert("           However, maybe you loaded the Multi-Floppy BIOS");
    writeLnOutAlert("           there via 'optromloader' software.");
    writeLnOutAlert("");
    writeLnOutAlert("");
    writeLnOutAlert("");
}

void reportNot2KbAligned() {
    beginFdcProblem();
    writeLnOutAlert(" PROBLEM - The Multi-Floppy BIOS is located at an address");
    writeLnOutAlert("           that is not a multiple of 2 KB [800 hex].");
    endFdcProblem("      Aborting ..."); // this block alone has 6 blanks
}

void warnNot8KbAligned() {
    beginFdcBlock();
    writeLnOutAlert(" WARNING - The Multi-Floppy BIOS is located at an address");
    writeLnOutAlert("           that is not a multiple of 8 KB [2000 hex].");
    writeLnOutAlert("");
    writeLnOutAlert("           That is unusual because the ROM address switches/jumpers");
    writeLnOutAlert("           on XT-FDC cards set an address that is a multiple of 8 KB.");
    writeLnOutAlert("           E.g. D0000, D2000, D4000, ...");
    writeLnOutAlert("");
    pauseForKey();
    writeLnOut("");
}

void reportChecksum(const Text& checksum8) {
    beginFdcProblem();
    writeLnOutAlert(Text(" PROBLEM - The 8-bit checksum of the declared size is ") + checksum8 +
                    ".");
    writeLnOutAlert("           Instead, it must be 00.");
    endFdcProblem(abortLine);
}

// " PROBLEM - The size byte (third byte) is 0B which equates to 5.5 KB"
void writeSizeLine(uint8_t sizeByte) {
    writeOutAlert(Text(" PROBLEM - The size byte (third byte) is ") + getHex2String(sizeByte));
    writeLnOutAlert(Text(" which equates to ") + fdcRomSizeText);
}

// Pairs with writeCrcLine: the caller shows the label here, computes, then passes the same label
// there, where it is written again in front of the result.
void showCrcProgress(const char* label) {
    showProgressText(Text(label) + "Calculating ... ");
}

// The CRC arrives as a signed number; the cast keeps its 32 bits, so values with the top bit set
// still print as eight plain hex digits.
void writeCrcLine(const char* label, int32_t crc) {
    endProgressText(true);
    writeLnOut(Text(label) + getHexNString(static_cast<uint32_t>(crc), 8));
}

// The two CRC-32 lines, each computed while its progress text is shown;
// where the declared size holds the first 1F80h bytes, their CRC-32 is
// taken on the way through the size and only shown with the second line.
void writeCrcLines(int32_t sizeCount) {
    static constexpr char sizeLabel[] = "CRC32 of that size         = ";
    static constexpr char prefixLabel[] = "CRC32 of first 1F80 bytes  = ";
    constexpr int32_t prefixCount = fdcCodeBytes;
    // A declared 8 KB is 8192 bytes and covers the 8064 (1F80h), so one read of the ROM gives both
    // values. A declared 4 KB is 4096 bytes, so the prefix needs its own read, which runs past the
    // declared size.
    const bool prefixOnTheWay = sizeCount >= prefixCount;
    int32_t prefixCrc = 0;
    showCrcProgress(sizeLabel);
    const int32_t sizeCrc =
        prefixOnTheWay ? getCrc32longIntAndPrefix(fdcRomSegment, sizeCount, prefixCount, prefixCrc)
                       : getCrc32longInt(fdcRomSegment, sizeCount);
    writeCrcLine(sizeLabel, sizeCrc);
    showCrcProgress(prefixLabel);
    if (!prefixOnTheWay) {
        prefixCrc = getCrc32longInt(fdcRomSegment, prefixCount);
    }
    writeCrcLine(prefixLabel, prefixCrc);
}

// Judges the placement by the card's places (card_place.h): a problem
// block for a place where the ROM cannot work (the run stops there), a
// warning for one that is merely unusual; false when the section must
// stop. A place outside the BIOS's scan that the report takes has no text
// here (the report's texts are fixed): the ROM map and --check name it.
bool judgePlacement() {
    const uint8_t place = judgeReportedPlace(fdcRomSegment);
    if (place == cardPlaceSegmentAB) {
        reportSegmentAB();
        return false;
    }
    if (place == cardPlaceSegmentF) {
        reportSegmentF();
        return false;
    }
    if (fdcRomSegment < conventionalMemoryEndSegment) {
        warnConventionalMemory();
    }
    if (place == cardPlaceNot2Kb) {
        reportNot2KbAligned();
        return false;
    }
    if (fdcRomSegment % 0x200 != 0) {
        warnNot8KbAligned();
    }
    return true;
}

} // namespace

bool isAcceptedRomSizeByte(uint8_t sizeByte) {
    return sizeByte != 0 && (sizeByte & 0x01) == 0 && isMultipleOf2Kb(sizeByte) &&
           sizeByte <= 0x40 && sizeByte >= 0x08;
}

void checkRomSizeByte(uint8_t sizeByte) {
    if (sizeByte == 0x00) {
        beginFdcProblem();
        writeLnOutAlert(" PROBLEM - The size byte (third byte) of the BIOS expansion ROM is 00h");
        writeLnOutAlert("           A size of 0 KB is illegal.");
        writeLnOutAlert("           The BIOS expansion ROM is corrupt.");
        endFdcProblem(abortLine);
    } else if (sizeByte & 0x01) {
        beginFdcProblem();
        writeSizeLine(sizeByte);
        writeLnOutAlert(Text("           ") + fdcRomSizeText +
                        " is not a whole number (1,2,3,...)");
        writeLnOutAlert("           I have never encountered that in a BIOS expansion ROM.");
        writeLnOutAlert("           I highly suspect that the BIOS expansion ROM is corrupt.");
        endFdcProblem(abortLine);
    } else if (!isMultipleOf2Kb(sizeByte)) {
        beginFdcProblem();
        writeSizeLine(sizeByte);
        writeLnOutAlert(Text("           ") + fdcRomSizeText + " is not a multiple of 2 KB.");
        writeLnOutAlert("           All BIOS expansion ROM's that I have encountered, have a size");
        writeLnOutAlert("           byte that equates to a multiple of 2 KB.");
        writeLnOutAlert("           That is because of the way that the IBM PC's POST is coded");
        writeLnOutAlert("           (searches for expansion ROM's in 2 KB increments).");
        writeLnOutAlert("           I highly suspect that the BIOS expansion ROM is corrupt.");
        endFdcProblem(abortLine);
    } else if (sizeByte > 0x40) {
        beginFdcProblem();
        writeSizeLine(sizeByte);
        writeLnOutAlert("           The largest ROM size for the XT-IDE card is 32 KB.");
        writeLnOutAlert("           The BIOS expansion ROM must be corrupt.");
        endFdcProblem(abortLine);
    } else if (sizeByte < 0x08) {
        beginFdcProblem();
        writeSizeLine(sizeByte);
        writeLnOutAlert("           The smallest ROM size for the XT-IDE card is 4 KB.");
        writeLnOutAlert("           The BIOS expansion ROM must be corrupt.");
        endFdcProblem(abortLine);
    }
}

// Needs fdcRomSegment and signatureOffset from the search. With exactly one hit recorded, the
// offset is sure to belong to that segment.
void checkFoundRom() {
    if (!judgePlacement()) {
        return;
    }
    writeLnOut(Text("ID/version string          = ") +
               getIdVersionString(fdcRomSegment, signatureOffset));

    fdcRomSizeByte = readRomSizeByte(fdcRomSegment);
    fdcRomSizeText = getSizeKbString(fdcRomSizeByte);
    writeOut(Text("Declared size              = ") + fdcRomSizeText);
    // Pads the size to 10 columns so the bracket lines up: "5.5 KB" has 6 characters and gets 4
    // blanks.
    writeLnOut(getSpacesString(static_cast<int16_t>(10 - fdcRomSizeText.length)) +
               "(third byte is " + getHex2String(fdcRomSizeByte) + ")");

    showProgressText("Checksum of that size      = Calculating ... ");
    fdcRomSizeBytes = romSizeBytes(fdcRomSizeByte);
    const Text sumText = getCs32BitString(fdcRomSegment, fdcRomSizeBytes);
    endProgressText(true);
    writeLnOut(Text("Checksum of that size      = ") + sumText + "  (simple byte addition)");
    // The last two hex digits are the sum modulo 256, so the 8-bit checksum needs no second read
    // of the ROM.
    const Text checksum8 = getRightString(sumText, 2);

    // On an IBM 5170 with the ROM at E0000 the whole of segment E is summed
    // by report section 4 instead, so the size byte is not judged here.
    const bool ibm5170SegmentE =
        biosIdentity.identified && biosIdentity.isIbm5170 && fdcRomSegment == 0xE000;
    // The checksum verdict is skipped along with the size byte; the sum itself has already been
    // printed.
    if (!ibm5170SegmentE) {
        checkRomSizeByte(fdcRomSizeByte);
        if (abortRun) {
            return;
        }
        if (!(checksum8 == "00")) {
            reportChecksum(checksum8);
            return;
        }
    }
    // On the IBM 5170 path the size has not been judged, so writeCrcLines must cope with any
    // declared size, even 0.
    writeCrcLines(fdcRomSizeBytes);
    writeLnOut("");
    pauseForKey();
}
