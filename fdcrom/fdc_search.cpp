// Report section 3, first half: the three search passes for the
// Multi-Floppy BIOS below FE000h and the reports of what they found. The
// checks of the ROM found follow in fdc_checks.cpp; the frame of the
// problem blocks and the ID/version text are in fdc_report.cpp.
#include "board/bios_identity.h"
#include "fdcrom/fdc_rom.h"
#include "fdcrom/rom_header.h"
#include "format/format.h"
#include "platform/platform.h"
#include "report/output_channel.h"
#include "report/report_layout.h"
#include "report/run_flags.h"

uint8_t fdcRomFound;
uint16_t fdcRomSegment;
uint16_t signatureOffset;
uint16_t fdcHitSegments[fdcHitCapacity];
int16_t fdcHitCount;

namespace {

// Segments that qualified after the list was full (reported, not listed).
int16_t fdcHitsNotListed;
// The segment a search pass is at, and the steps it has still to make
// until its next dot (a countdown: a remainder by ten would cost a
// multiplication on every step).
uint16_t scanSegment;
constexpr uint8_t stepsPerDot = 10;
uint8_t stepsToDot = stepsPerDot;

} // namespace

void resetFdcSearchState() {
    fdcRomFound = 0;
    fdcRomSegment = signatureOffset = scanSegment = 0;
    for (uint16_t& segment : fdcHitSegments) {
        segment = 0;
    }
    fdcHitCount = fdcHitsNotListed = 0;
    stepsToDot = stepsPerDot;
}

namespace {

constexpr char partialSignature[] = "Multi-Floppy";
constexpr int16_t partialSignatureLength = 12;

constexpr uint16_t segmentStep = 0x0040;    // 1 KB: ROMs start on 1 KB boundaries
constexpr uint16_t searchEnd = 0xFE00;      // the motherboard BIOS starts here
constexpr uint16_t upperAreaStart = 0xA000; // passes 2 and 3 start at A0000h

// The signature window. Genuine builds carry the signature as far in as
// 1510h, so the window runs to 15FFh.
constexpr uint16_t fullWindowStart = 0x1300;
constexpr uint16_t partialWindowStart = 0x1400;
constexpr uint16_t windowLast = 0x15FF;

constexpr char abortLine[] = "      Aborting ...";

// The bytes at segment:offset, read as the report shows memory (a byte
// outside 32..126 as "."), are `text`. The compare stops at the first byte
// that differs, so most places cost one read.
bool isTextAt(uint16_t segment, uint16_t offset, const char* text, int16_t length) {
    for (int16_t i = 0; i < length; ++i) {
        const uint8_t byte = peekByte(segment, static_cast<uint16_t>(offset + i));
        if (getDottedByte(byte) != static_cast<uint8_t>(text[i])) {
            return false;
        }
    }
    return true;
}

// Both signatures begin with it.
constexpr uint8_t firstCharacter = 'M';

// Horspool's skips for a text over memory as isTextAt reads it: for each
// byte value, how far the text can move on when that byte stands under its
// last character; 0 for the bytes that read as the last character itself,
// where the text must be compared (and moves on by the search's
// candidateSkip, that character's own skip, where it does not stand).
struct TextSkips {
    uint8_t skips[256];
    SkipSearch search;
};

TextSkips fullSignatureSkips;
TextSkips partialSignatureSkips;

// The texts searched for hold only printable characters, none of them the
// "." that stands for an unprintable byte, so a byte value matches a text
// character only as itself and each skip belongs to one byte value.
constexpr bool isSearchableText(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text < ' ' || *text > '~' || *text == '.') {
            return false;
        }
    }
    return true;
}
static_assert(isSearchableText(fullSignature) && isSearchableText(partialSignature));

void makeSkips(TextSkips& table, const char* text, int16_t length) {
    for (uint8_t& skip : table.skips) {
        skip = static_cast<uint8_t>(length);
    }
    for (int16_t i = 0; i + 1 < length; ++i) {
        table.skips[static_cast<uint8_t>(text[i])] = static_cast<uint8_t>(length - 1 - i);
    }
    const uint8_t last = static_cast<uint8_t>(text[length - 1]);
    table.search.candidateSkip = table.skips[last];
    table.skips[last] = 0;
    table.search.skips = table.skips;
    table.search.reach = static_cast<uint8_t>(length - 1);
    table.search.first = firstCharacter;
}

// The first offset from windowStart to windowLast where the text stands.
// While the text's end lies in the window, Horspool's search, which reads
// a byte every few places and compares the text only where the byte under
// its last character reads as that character and the place's own byte is
// the first; then every "M" of the rest, found by the platform's byte
// search. No byte past the window is read but where the text is compared.
uint16_t findInWindow(uint16_t segment, uint16_t windowStart, const char* text, int16_t length,
                      TextSkips& table) {
    if (table.search.skips == nullptr) {
        makeSkips(table, text, length);
    }
    const uint16_t skipLast = static_cast<uint16_t>(windowLast - (length - 1));
    uint16_t offset = windowStart;
    while (skipFarBytes(segment, offset, skipLast, table.search)) {
        if (isTextAt(segment, offset, text, length)) {
            return offset;
        }
        offset = static_cast<uint16_t>(offset + table.search.candidateSkip);
    }
    while (findFarByte(segment, offset, windowLast, firstCharacter)) {
        if (isTextAt(segment, offset, text, length)) {
            return offset;
        }
        if (offset == windowLast) {
            break;
        }
        ++offset;
    }
    return 0;
}

uint16_t findText(uint16_t segment, const uint16_t* probes, uint8_t probeCount,
                  uint16_t windowStart, const char* text, int16_t length, TextSkips& table) {
    // A probe's first byte is looked at before the whole compare: most
    // places hold no "M", and the look costs an 8088 far less than the call.
    for (uint8_t i = 0; i < probeCount; ++i) {
        if (peekByte(segment, probes[i]) == static_cast<uint8_t>(text[0]) &&
            isTextAt(segment, probes[i], text, length)) {
            return probes[i];
        }
    }
    return findInWindow(segment, windowStart, text, length, table);
}

Text segmentAddress(uint16_t segment) {
    return getHex4String(segment) + "0";
}

// One dot for every ten segments examined, on the screen and in the log.
void countScanStep() {
    if (--stepsToDot == 0) {
        stepsToDot = stepsPerDot;
        writeOut(".");
    }
}

void recordHit(uint16_t segment) {
    if (fdcHitCount < static_cast<int16_t>(fdcHitCapacity)) {
        ++fdcHitCount;
        fdcHitSegments[fdcHitCount - 1] = segment;
    } else {
        ++fdcHitsNotListed;
    }
}

// Pass 1: full signature, expansion-ROM mark required, every hit recorded.
void searchMarkedRoms() {
    stepsToDot = stepsPerDot;
    fdcHitCount = 0;
    fdcHitsNotListed = 0;
    for (scanSegment = 0x0000; scanSegment < searchEnd; scanSegment += segmentStep) {
        countScanStep();
        if (!hasExpansionRomMark(scanSegment)) {
            continue;
        }
        const uint16_t offset = getMultiFloppyBiosOffset(scanSegment);
        if (offset != 0) {
            signatureOffset = offset;
            fdcRomFound = 1;
            recordHit(scanSegment);
        }
    }
}

void reportNoMark() {
    beginFdcProblem();
    writeLnOutAlert(" PROBLEM - Corrupted BIOS ?");
    writeLnOutAlert("");
    writeLnOutAlert(Text("      The string of '") +
                    getIdVersionString(fdcRomSegment, signatureOffset) + "' was located");
    writeLnOutAlert(Text("      at address ") + getHex4String(fdcRomSegment) + ":" +
                    getHexNString(signatureOffset, 4));
    writeLnOutAlert(Text("      I.e. The BIOS ROM of the XT-FDC starts at ") +
                    segmentAddress(fdcRomSegment) + ".");
    writeLnOutAlert("      Problem: The first two bytes of the ROM are not AAh and 55h.");
    if (biosIdentity.identified && biosIdentity.isIbm5150 &&
        getLeftString(getHex4String(fdcRomSegment), 1) == "F") {
        writeLnOutAlert("");
        writeLnOutAlert("      Possible cause: ROM is located in segment F.");
    }
    endFdcProblem(abortLine);
}

void reportPartialSignature() {
    beginFdcProblem();
    writeLnOutAlert(" PROBLEM - Corrupted BIOS ?");
    writeLnOutAlert("");
    writeLnOutAlert(Text("      There is a BIOS ROM at ") + segmentAddress(scanSegment) + ".");
    writeLnOutAlert(Text("      Within that ROM at offset ") + getHexNString(signatureOffset, 4) +
                    " is \"Multi-Floppy\".");
    writeLnOutAlert("      But what I do not see straight after that is \" BIOS, Version \".");
    endFdcProblem(abortLine);
}

// Pass 2: full signature without the mark, from A0000h; stops at the first hit.
bool searchUnmarkedRoms() {
    writeLnOut("");
    writeOut("Pass #2 ");
    stepsToDot = stepsPerDot;
    for (scanSegment = upperAreaStart; scanSegment < searchEnd; scanSegment += segmentStep) {
        countScanStep();
        const uint16_t offset = getMultiFloppyBiosOffset(scanSegment);
        if (offset != 0) {
            signatureOffset = offset;
            abortRun = 1;
            fdcRomFound = 1;
            fdcRomSegment = scanSegment;
            reportNoMark();
            return true;
        }
    }
    return false;
}

// Pass 3: the partial signature in marked ROMs, from A0000h.
bool searchPartialSignature() {
    writeLnOut("");
    writeOut("Pass #3 ");
    stepsToDot = stepsPerDot;
    for (scanSegment = upperAreaStart; scanSegment < searchEnd; scanSegment += segmentStep) {
        countScanStep();
        if (!hasExpansionRomMark(scanSegment)) {
            continue;
        }
        const uint16_t offset = getMultiFloppyOffset(scanSegment);
        if (offset != 0) {
            signatureOffset = offset;
            abortRun = 1;
            reportPartialSignature();
            return true;
        }
    }
    return false;
}

void reportNotFound() {
    beginFdcProblem(outcomeNotFound);
    writeLnOutAlert(" PROBLEM - I cannot locate the Multi-Floppy BIOS");
    writeLnOutAlert("");
    writeLnOutAlert("      Some possibilities:");
    writeLnOutAlert("        * EEPROM on XT-FDC not flashed (i.e. is empty).");
    writeLnOutAlert("        * EEPROM on XT-FDC not enabled (via appropriate jumper/switch).");
    writeLnOutAlert("        * EEPROM on XT-FDC is faulty.");
    writeLnOutAlert("        * EEPROM on XT-FDC has corrupted contents.");
    writeLnOutAlert("        * EEPROM on XT-FDC at an inappropriate address:");
    writeLnOutAlert("               - you set the EEPROM address jumpers/switches wrongly?");
    writeLnOutAlert("               - conflicting with something else? - try another address");
    writeLnOutAlert("        * Faulty XT-FDC card.");
    writeLnOutAlert("        * In the EEPROM is something other than the Multi-Floppy BIOS.");
    writeLnOutAlert("        * Updated version of this program required.");
    endFdcProblem(abortLine);
}

void reportMultipleAddresses() {
    beginFdcProblem();
    writeLnOutAlert(" PROBLEM - The Multi-Floppy BIOS appears at multiple addresses.");
    writeLnOutAlert("           A list of those addresses follows:");
    for (int16_t position = 1; position <= fdcHitCount; ++position) {
        writeLnOutAlert(Text("           Address = ") +
                        segmentAddress(fdcHitSegments[position - 1]));
    }
    if (fdcHitsNotListed > 0) {
        writeLnOutAlert(Text("           (list cut here: ") + getLongDecString(fdcHitsNotListed) +
                        " more addresses not shown)");
    }
    writeLnOutAlert("");
    writeLnOutAlert("      Some possibilities:");
    writeLnOutAlert("        * Faulty XT-FDC card.");
    writeLnOutAlert("        * xxxxxx.");
    writeLnOutAlert("        * xxxxxx.");
    writeLnOutAlert("        * xxxxxx.");
    endFdcProblem(abortLine);
}

} // namespace

bool hasExpansionRomMark(uint16_t segment) {
    return peekWord(segment, romMarkOffset) == romMark;
}

uint16_t getMultiFloppyBiosOffset(uint16_t segment) {
    static constexpr uint16_t probes[] = {0x1396, 0x1445, 0x1417, 0x0008};
    return findText(segment, probes, 4, fullWindowStart, fullSignature, fullSignatureLength,
                    fullSignatureSkips);
}

uint16_t getMultiFloppyOffset(uint16_t segment) {
    static constexpr uint16_t probes[] = {0x0008, 0x1445, 0x1417};
    return findText(segment, probes, 3, partialWindowStart, partialSignature,
                    partialSignatureLength, partialSignatureSkips);
}

void sectionFdcRom() {
    writeLnOut(sectionFrameLine);
    writeLnOut("| Part 3 of 4 - Look for XT-FDC card's BIOS ROM    |");
    writeLnOut("|               (Multi-Floppy BIOS)                |");
    writeLnOut(sectionFrameLine);
    fdcRomFound = 0;
    fdcRomSegment = 0;
    writeOut("Searching for Multi-Floppy BIOS ");

    searchMarkedRoms();
    if (!fdcRomFound && (searchUnmarkedRoms() || searchPartialSignature())) {
        return;
    }

    // The log gets no line end here: its dots line is ended by the next line.
    consoleLineEnd();
    if (!fdcRomFound) {
        reportNotFound();
        return;
    }
    fdcRomSegment = fdcHitSegments[0];
    writeLnOut("");
    writeLnOut(">>> Found");
    writeLnOut("");
    if (fdcHitCount > 1) {
        reportMultipleAddresses();
        return;
    }
    writeLnOut(Text("Base address               = ") + segmentAddress(fdcRomSegment));
    checkFoundRom();
}
