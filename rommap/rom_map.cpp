// The ROM map. The address space from C0000h to F5FFFh is taken as 108
// blocks of 2 KB. A block whose first two bytes are 55h AAh starts a ROM,
// as the PC BIOS sees it; the blocks that the ROM's declared size reaches
// hold that ROM. Every other block is empty (all FFh or all 00h) or used
// (anything else: RAM, data, a ROM that does not start at a 2 KB boundary).
//
// Lines, with the columns lined up:
//   C8000-C9FFF  rom      8 KB      sum 00 ok   "name"
//   C8000-CBFFF  overlap  runs into the ROM at CA000-CBFFF, which the BIOS never runs
//                damaged Multi-Floppy BIOS: 8-bit sum 16h, not 00h
//                Multi-Floppy BIOS, Version 2.7
//                build    release 2.7 (2025-01-24), the newest release
//                drive 0  1.44 MB 3.5", FDC 0, physical drive 1
//                problem  FDC 0 and FDC 1 on IRQ 6 without the sharing flag
//   CA000-EFFFF  empty    152 KB    all FFh
//   F0000-F1FFF  used     8 KB      not empty, no ROM mark
//   C8000-EFFFF  free     PC/XT BIOS scan, 8 KB places: CA000-CBFFF, CE000-EFFFF
//   FE000-FFFFF  bios     model FE  date 01/10/86  CRC32 ...
//                identity line
#include "rommap/rom_map.h"

#include "board/bios_identity.h"
#include "checksum/checksum.h"
#include "fdcrom/fdc_rom.h"
#include "fdcrom/rom_header_reads.h"
#include "format/format.h"
#include "platform/platform.h"
#include "report/run_outcome.h"

RomMap romMap;

namespace {

constexpr uint8_t extentWidth = 13; // "F5800-FFFFF" and two blanks
constexpr uint8_t kindWidth = 9;
constexpr uint8_t sizeWidth = 10;
constexpr uint8_t sumWidth = 12;
constexpr uint8_t lineLongest = 100;

constexpr uint16_t blockBytes = romMapBlockSegments * 16;
constexpr uint16_t halfBlockSegments = romMapBlockSegments / 2; // the search's 1 KB step
constexpr uint16_t nameFirstOffset = 3;                         // behind 55h AAh and the size byte
constexpr uint16_t nameEndOffset = 512;
constexpr uint8_t nameShortest = 8;
constexpr uint8_t nameLongest = 40;

constexpr uint16_t placeSegments = 0x200; // 8 KB: the card's ROM size and jumper step
constexpr uint8_t blocksPerPlace = placeSegments / romMapBlockSegments;

constexpr uint32_t biosStart = static_cast<uint32_t>(lastEightKbSegment) * 16;

enum BlockKind : uint8_t { blockRomStart, blockInsideRom, blockAllFF, blockAll00, blockUsed };

// What each block holds (a ROM start, or inside a ROM's declared size),
// and what it reads like (all FFh, all 00h, used) also where it is inside.
uint8_t blockKinds[romMapBlockCount];
uint8_t blockFills[romMapBlockCount];

uint32_t physical(uint16_t segment) {
    return static_cast<uint32_t>(segment) * 16;
}

uint16_t blockSegment(uint8_t block) {
    return static_cast<uint16_t>(romMapFirstSegment + block * romMapBlockSegments);
}

uint8_t blockOf(uint16_t segment) {
    return static_cast<uint8_t>((segment - romMapFirstSegment) / romMapBlockSegments);
}

// One past the last byte of the declared size; near the top of the map a
// large size byte reaches beyond FFFFFh.
uint32_t declaredLimit(uint16_t segment) {
    return physical(segment) + static_cast<uint32_t>(romSizeBytes(readRomSizeByte(segment)));
}

uint32_t shownLimit(uint16_t segment) {
    const uint32_t limit = declaredLimit(segment);
    return limit > romMapAddressSpaceEnd ? romMapAddressSpaceEnd : limit;
}

// "C8000-C9FFF"; an empty extent (size byte 00h) is its start alone.
Text getExtentString(uint32_t start, uint32_t limit) {
    Text text = getHexNString(start, 5);
    if (limit > start) {
        text = text + "-" + getHexNString(limit - 1, 5);
    }
    return text;
}

// The line being written. Lines are built in place, one piece a
// statement, so that the DOS build's 8 KB stack holds few temporary texts.
Text line;
void (*currentWriteLine)(const Text&);

void put(const Text& text) {
    appendText(line, text);
}

void put(const char* text) {
    appendText(line, text);
}

void padTo(uint8_t column) {
    while (line.length < column) {
        appendChar(line, ' ');
    }
}

void endLine() {
    currentWriteLine(line);
    line.length = 0;
}

void putExtent(uint32_t start, uint32_t limit) {
    put(getExtentString(start, limit));
}

void startLine(uint32_t start, uint32_t limit, const char* kind) {
    line.length = 0;
    putExtent(start, limit);
    padTo(extentWidth);
    put(kind);
    padTo(extentWidth + kindWidth);
}

// A line under an item: blank extent, then a text in the kind column, or
// a label there and the text in the column after it.
void startSubLine(const Text& label) {
    line.length = 0;
    padTo(extentWidth);
    if (label.length > 0) {
        put(label);
        padTo(extentWidth + kindWidth);
    }
}

void writeSubLine(const Text& label, const Text& text) {
    startSubLine(label);
    put(text);
    endLine();
}

// The value of one upper-case hex digit of a checksum text.
uint8_t hexDigitValue(char digit) {
    return static_cast<uint8_t>(digit <= '9' ? digit - '0' : digit - 'A' + 10);
}

// A block reads all FFh exactly when its byte sum is the largest one can
// be, and all 00h when the sum is 0: the platform's sum decides.
uint8_t getBlockFill(uint16_t segment) {
    uint32_t sum = 0;
    sumFarBytes(sum, segment, 0x0000, blockBytes);
    if (sum == static_cast<uint32_t>(blockBytes) * 0xFF) {
        return blockAllFF;
    }
    return sum == 0 ? blockAll00 : blockUsed;
}

void classifyBlocks() {
    romMap.romCount = 0;
    for (uint8_t block = 0; block < romMapBlockCount; ++block) {
        const uint16_t segment = blockSegment(block);
        blockKinds[block] = hasExpansionRomMark(segment) ? blockRomStart : blockUsed;
        if (blockKinds[block] == blockRomStart) {
            romMap.romSegments[romMap.romCount] = segment;
            ++romMap.romCount;
        }
    }
    for (uint8_t rom = 0; rom < romMap.romCount; ++rom) {
        const uint16_t segment = romMap.romSegments[rom];
        const uint32_t limit = declaredLimit(segment);
        uint8_t block = blockOf(segment);
        for (++block; block < romMapBlockCount && physical(blockSegment(block)) < limit; ++block) {
            if (blockKinds[block] != blockRomStart) {
                blockKinds[block] = blockInsideRom;
            }
        }
    }
    for (uint8_t block = 0; block < romMapBlockCount; ++block) {
        blockFills[block] = blockKinds[block] == blockRomStart ? static_cast<uint8_t>(blockUsed)
                                                               : getBlockFill(blockSegment(block));
        if (blockKinds[block] == blockUsed) {
            blockKinds[block] = blockFills[block];
        }
    }
}

void addItem(uint8_t kind, uint16_t segment, uint32_t start, uint32_t limit) {
    if (romMap.itemCount < romMapItemCapacity) {
        romMap.items[romMap.itemCount] = RomMapItem{kind, segment, start, limit};
        ++romMap.itemCount;
    }
}

// A Multi-Floppy BIOS that starts where the BIOS sees no ROM: at the block's
// 2 KB boundary without the mark, or at the 1 KB boundary in its middle
// (the report's search steps by 1 KB), with or without the mark. The block
// is used or inside another ROM's declared size.
bool isUnseenFdcRom(uint16_t segment) {
    return getMultiFloppyBiosOffset(segment) != 0 ||
           (hasExpansionRomMark(segment) && getMultiFloppyOffset(segment) != 0);
}

void addUnseenFdcRoms(uint8_t block) {
    const uint16_t first = blockSegment(block);
    for (uint16_t segment = first; segment < first + romMapBlockSegments;
         segment += halfBlockSegments) {
        if (isUnseenFdcRom(segment)) {
            addItem(romMapFdc, segment, physical(segment), shownLimit(segment));
        }
    }
}

uint8_t itemKindOf(uint8_t blockKind) {
    return blockKind == blockAllFF   ? romMapEmptyFF
           : blockKind == blockAll00 ? romMapEmpty00
                                     : romMapUsed;
}

void collectItems() {
    romMap.itemCount = 0;
    uint8_t rom = 0;
    for (uint8_t block = 0; block < romMapBlockCount; ++block) {
        const uint8_t kind = blockKinds[block];
        if (kind == blockRomStart) {
            const uint16_t segment = romMap.romSegments[rom];
            addItem(romMapRom, segment, physical(segment), shownLimit(segment));
            ++rom;
            continue;
        }
        if (kind == blockInsideRom) {
            if (blockFills[block] == blockUsed) {
                addUnseenFdcRoms(block);
            }
            continue;
        }
        uint8_t last = block;
        while (last + 1 < romMapBlockCount && blockKinds[last + 1] == kind) {
            ++last;
        }
        addItem(itemKindOf(kind), blockSegment(block), physical(blockSegment(block)),
                physical(blockSegment(last)) + blockBytes);
        if (kind == blockUsed) {
            for (uint8_t inside = block; inside <= last; ++inside) {
                addUnseenFdcRoms(inside);
            }
        }
        block = last;
    }
}

// The motherboard BIOS identified once, its CRC-32 taken once: the card's
// places, the BIOS line and the JSON all read it.
void identifyMappedBios() {
    romMap.bios.crc = getBiosCrcString();
    romMap.bios.source = identifyBios(romMap.bios.identity, romMap.bios.crc);
    romMap.scan = getCardScan(romMap.bios.identity);
}

// The 8-bit sum of segment E, which an IBM 5170 BIOS takes for its ROM.
uint8_t getSegmentESum() {
    const Text sum = getCs32BitString(ibm5170SegmentE, 0x10000);
    return static_cast<uint8_t>(hexDigitValue(sum[sum.length - 2]) * 16 +
                                hexDigitValue(sum[sum.length - 1]));
}

// Whether the BIOS runs a ROM that starts at `segment`, by its scan: an
// IBM 5170 BIOS looks at E0000h apart from its scan.
bool isRunPlace(uint16_t segment) {
    if (romMap.scan == cardScanIbm5170 && segment == ibm5170SegmentE) {
        return true;
    }
    return isReachedByBiosScan(segment);
}

bool isFreePlace(uint16_t segment) {
    if (judgeCardPlace(segment, romMap.scan) != cardPlaceWell) {
        return false;
    }
    const uint8_t first = blockOf(segment);
    const uint8_t fill = blockFills[first];
    if (fill != blockAllFF && fill != blockAll00) {
        return false;
    }
    for (uint8_t block = first; block < first + blocksPerPlace; ++block) {
        if (blockKinds[block] == blockRomStart || blockFills[block] != fill) {
            return false;
        }
    }
    if (!isRunPlace(segment)) {
        return false;
    }
    return romMap.scan != cardScanIbm5170 || segment != ibm5170SegmentE || getSegmentESum() == 0;
}

void collectFreePlaces() {
    const uint16_t endSegment = getCardScanEndSegment(romMap.scan);
    romMap.scanLimit = physical(endSegment);
    romMap.freePlaceCount = 0;
    for (uint16_t segment = cardScanFirstSegment; segment < endSegment; segment += placeSegments) {
        if (isFreePlace(segment) && romMap.freePlaceCount < romMapFreePlaceCapacity) {
            romMap.freePlaces[romMap.freePlaceCount] = segment;
            ++romMap.freePlaceCount;
        }
    }
}

// Case changes from a small letter to a capital, as in "fWfVfSf": one for
// every four characters or more is what code bytes give, not text.
bool isReadableRun(uint16_t segment, uint16_t start, uint16_t length) {
    uint16_t capitalsAfterSmall = 0;
    for (uint16_t i = start + 1; i < start + length; ++i) {
        const uint8_t before = peekByte(segment, static_cast<uint16_t>(i - 1));
        const uint8_t byte = peekByte(segment, i);
        if (before >= 'a' && before <= 'z' && byte >= 'A' && byte <= 'Z') {
            ++capitalsAfterSmall;
        }
    }
    return capitalsAfterSmall * 4 < length;
}

void putRomLine(const MappedRom& rom, const char* kind) {
    startLine(rom.start, rom.limit, kind);
    put(getSizeKbString(rom.sizeByte));
    padTo(extentWidth + kindWidth + sizeWidth);
    if (rom.sizeByte == 0) {
        put("sum --"); // nothing to sum
    } else {
        put("sum ");
        put(getHex2String(rom.sum));
        put(rom.sum == 0 ? " ok" : " bad");
    }
    padTo(extentWidth + kindWidth + sizeWidth + sumWidth);
    const Text name = getRomNameString(rom.segment);
    if (name.length > 0) {
        put("\"");
        put(name);
        put("\"");
    } else {
        put("-");
    }
    endLine();
}

void writeConfigProblem(const Text& problem) {
    writeSubLine("problem", problem);
}

[[gnu::noinline]] void writeFdcDetails(const MappedRom& rom) {
    writeSubLine("", getIdVersionString(rom.segment, rom.signature));
    writeSubLine("build", getFdcBuildString(rom.build));
    const Text newer = getFdcNewerReleaseString(rom.build);
    if (newer.length > 0) {
        writeSubLine("newer", newer);
    }
    if (!rom.config.present) {
        writeSubLine("", "no configuration block (release 2.5 or older, or not a Multi-Floppy "
                         "BIOS layout)");
        return;
    }
    const FdcDelayUnit unit = rom.build != nullptr ? static_cast<FdcDelayUnit>(rom.build->delayUnit)
                                                   : fdcDelayUnitUnknown;
    writeFdcConfigLines(rom.config, unit, writeSubLine);
    writeFdcConfigProblems(rom.config, writeConfigProblem);
}

MappedRom currentRom;

void writeOverlapLine(const Text& text) {
    startLine(currentRom.start, currentRom.limit, "overlap");
    put(text);
    endLine();
}

void writeFaultLine(const Text& text) {
    writeSubLine("", text);
}

// The faults of a Multi-Floppy BIOS but those of its configuration, which
// follow its configuration's lines.
void writePlaceAndCopyFaults(const MappedRom& rom, void (*writeText)(const Text& text));

[[gnu::noinline]] void writeRom(uint8_t romIndex) {
    getMappedRom(romMap.romSegments[romIndex], currentRom);
    putRomLine(currentRom, "rom");
    writeRomOverlaps(romIndex, writeOverlapLine);
    if (isMultiFloppyRom(currentRom)) {
        writePlaceAndCopyFaults(currentRom, writeFaultLine);
    }
    if (currentRom.signature != 0) {
        writeFdcDetails(currentRom);
    }
}

[[gnu::noinline]] void writeUnseenFdcRom(uint16_t segment) {
    getMappedRom(segment, currentRom);
    putRomLine(currentRom, "fdc");
    writePlaceAndCopyFaults(currentRom, writeFaultLine);
    if (currentRom.signature != 0) {
        writeFdcDetails(currentRom);
    }
}

[[gnu::noinline]] void writeRange(const RomMapItem& item) {
    startLine(item.start, item.limit, item.kind == romMapUsed ? "used" : "empty");
    put(getLongDecString(static_cast<int32_t>((item.limit - item.start) / 1024)));
    put(" KB");
    padTo(extentWidth + kindWidth + sizeWidth);
    put(item.kind == romMapEmptyFF   ? "all FFh"
        : item.kind == romMapEmpty00 ? "all 00h"
                                     : "not empty, no ROM mark");
    endLine();
}

// The free places as ranges of consecutive 8 KB places, wrapped under the
// first one where a line would grow past 100 characters.
[[gnu::noinline]] void writeFreePlaces() {
    startLine(physical(cardScanFirstSegment), romMap.scanLimit, "free");
    put(isAtCardScan(romMap.scan) ? "AT" : "PC/XT");
    put(" BIOS scan, 8 KB places: ");
    const uint8_t indent = line.length;
    if (romMap.freePlaceCount == 0) {
        put("none");
        endLine();
        return;
    }
    bool firstOnLine = true;
    for (uint8_t first = 0; first < romMap.freePlaceCount;) {
        uint8_t last = first;
        while (last + 1 < romMap.freePlaceCount &&
               romMap.freePlaces[last + 1] == romMap.freePlaces[last] + placeSegments) {
            ++last;
        }
        const bool lastRange = last + 1 == romMap.freePlaceCount;
        const uint8_t pieceLength = lastRange ? 11 : 12; // "CA000-CBFFF" and a comma
        if (!firstOnLine && line.length + 1 + pieceLength > lineLongest) {
            endLine();
            padTo(indent);
            firstOnLine = true;
        }
        if (!firstOnLine) {
            put(" ");
        }
        putExtent(physical(romMap.freePlaces[first]),
                  physical(romMap.freePlaces[last] + placeSegments));
        if (!lastRange) {
            put(",");
        }
        firstOnLine = false;
        first = last + 1;
    }
    endLine();
}

Text withoutLeadingBlanks(const Text& text) {
    uint8_t first = 0;
    while (first < text.length && text[first] == ' ') {
        ++first;
    }
    return getRightString(text, text.length - first);
}

[[gnu::noinline]] void writeBios() {
    const BiosIdentity& identity = romMap.bios.identity;
    startLine(biosStart, romMapAddressSpaceEnd, "bios");
    put("model ");
    put(getHex2String(getModelByte()));
    put("  date ");
    put(getBiosDateString());
    put("  CRC32 ");
    put(romMap.bios.crc);
    if (romMap.bios.source == biosIdUnknown) {
        put("  unknown");
        endLine();
        return;
    }
    endLine();
    const Text* const lines[] = {&identity.line1, &identity.line2, &identity.line3,
                                 &identity.line4};
    for (const Text* description : lines) {
        if (description->length > 0) {
            writeSubLine("", withoutLeadingBlanks(*description));
        }
    }
    if (!identity.supportsExpansionRoms) {
        writeSubLine("", "does not scan for expansion ROMs");
    }
}

// A fault's text, built in place like the map's lines.
Text fault;

[[gnu::noinline]] void startFault(const char* text) {
    fault.length = 0;
    appendText(fault, text);
}

[[gnu::noinline]] void addFault(const char* text) {
    appendText(fault, text);
}

[[gnu::noinline]] void addFault(const Text& text) {
    appendText(fault, text);
}

void putPlaceFault(uint8_t place) {
    static const char* const reasons[] = {
        "",
        "the motherboard BIOS runs no expansion ROMs",
        "in segment A or B: no place for an expansion ROM",
        "in segment F, the motherboard's: no place for the card's ROM",
        "not at a 2 KB boundary: the BIOS will not run it",
    };
    if (place != cardPlaceOutsideScan) {
        startFault(reasons[place]);
        return;
    }
    startFault("outside the ");
    addFault(romMap.scan == cardScanIbm5170 ? "IBM 5170"
             : isAtCardScan(romMap.scan)    ? "AT"
                                            : "PC/XT");
    addFault(romMap.scan == cardScanPcXt ? " BIOS scan, C8000-EFFFF" : " BIOS scan, C8000-DFFFF");
    if (romMap.scan == cardScanIbm5170) {
        addFault(" and E0000");
    }
    addFault(": the BIOS will not run it");
}

// The ROM that the BIOS runs and whose declared size steps over `segment`.
uint16_t getSteppingOverRom(uint16_t segment) {
    uint16_t over = 0;
    for (uint8_t i = 0; i < romMap.romCount && romMap.romSegments[i] < segment; ++i) {
        const uint16_t rom = romMap.romSegments[i];
        if (declaredLimit(rom) > physical(segment) && isReachedByBiosScan(rom)) {
            over = rom;
        }
    }
    return over;
}

[[gnu::noinline]] void startDamaged(const char* reason) {
    startFault("damaged Multi-Floppy BIOS: ");
    addFault(reason);
}

// A damaged copy by the report's order of checks: the mark, the
// signature, then the size byte and the sum (under an IBM 5170 BIOS at
// E0000h, the sum of segment E in their place); false for none.
bool putCopyFault(const MappedRom& rom) {
    if (!hasExpansionRomMark(rom.segment)) {
        startDamaged("no ROM mark (55h AAh)");
    } else if (rom.signature == 0) {
        startDamaged("\"Multi-Floppy\" without \" BIOS, Version \"");
    } else if (romMap.scan == cardScanIbm5170 && rom.segment == ibm5170SegmentE) {
        const uint8_t sum = getSegmentESum();
        if (sum == 0) {
            return false;
        }
        startFault("segment E sums to ");
        addFault(getHex2String(sum));
        addFault("h, not 00h: the IBM 5170 BIOS will not run it");
    } else if (!isAcceptedRomSizeByte(rom.sizeByte)) {
        startDamaged("size byte ");
        addFault(getHex2String(rom.sizeByte));
        addFault("h (");
        addFault(getSizeKbString(rom.sizeByte));
        addFault("), not 4 to 32 KB in 2 KB steps");
    } else if (rom.sum != 0) {
        startDamaged("8-bit sum ");
        addFault(getHex2String(rom.sum));
        addFault("h, not 00h");
    } else {
        return false;
    }
    return true;
}

void writePlaceAndCopyFaults(const MappedRom& rom, void (*writeText)(const Text& text)) {
    const uint8_t place = judgeCardPlace(rom.segment, romMap.scan);
    if (place != cardPlaceWell) {
        putPlaceFault(place);
        writeText(fault);
    } else if (!isRunPlace(rom.segment)) {
        const uint16_t over = getSteppingOverRom(rom.segment);
        startFault("inside the ROM at ");
        addFault(getExtentString(physical(over), shownLimit(over)));
        addFault(": the BIOS steps over it and never runs it");
        writeText(fault);
    }
    if (putCopyFault(rom)) {
        writeText(fault);
    }
}

uint16_t judgedSegment;
uint8_t faultCount;

void countFault(const Text& text) {
    if (faultCount == 0) {
        setRunOutcome(outcomeCardFault, judgedSegment, text);
    }
    ++faultCount;
}

// The outcome for the one Multi-Floppy BIOS at `segment`: its first fault,
// or sound.
void judgeCard(uint16_t segment) {
    getMappedRom(segment, currentRom);
    setRunOutcome(outcomeSound, segment, Text());
    judgedSegment = segment;
    faultCount = 0;
    writeCardFaults(currentRom, countFault);
}

} // namespace

Text getRomNameString(uint16_t segment) {
    uint16_t runStart = nameFirstOffset;
    for (uint16_t offset = nameFirstOffset; offset <= nameEndOffset; ++offset) {
        if (offset < nameEndOffset && isPrintableByte(peekByte(segment, offset))) {
            continue;
        }
        const uint16_t runLength = static_cast<uint16_t>(offset - runStart);
        if (runLength >= nameShortest && isReadableRun(segment, runStart, runLength)) {
            const uint16_t length = runLength < nameLongest ? runLength : nameLongest;
            return getMemoryString(segment, runStart, static_cast<int16_t>(length), true);
        }
        runStart = static_cast<uint16_t>(offset + 1);
    }
    return Text();
}

void getMappedRom(uint16_t segment, MappedRom& rom) {
    rom = MappedRom{};
    rom.segment = segment;
    rom.sizeByte = readRomSizeByte(segment);
    rom.start = physical(segment);
    rom.limit = shownLimit(segment);
    rom.runsPastEnd = declaredLimit(segment) > romMapAddressSpaceEnd ? 1 : 0;
    if (rom.sizeByte != 0) {
        const Text sum = getCs32BitString(segment, romSizeBytes(rom.sizeByte));
        rom.sum = static_cast<uint8_t>(hexDigitValue(sum[sum.length - 2]) * 16 +
                                       hexDigitValue(sum[sum.length - 1]));
    }
    rom.signature = getMultiFloppyBiosOffset(segment);
    if (rom.signature != 0) {
        rom.codeCrc = static_cast<uint32_t>(getCrc32longInt(segment, fdcCodeBytes));
        rom.build = findFdcBuild(rom.codeCrc);
        readFdcConfig(segment, rom.config);
    } else if (hasExpansionRomMark(segment)) {
        rom.partial = getMultiFloppyOffset(segment);
    }
}

bool isReachedByBiosScan(uint16_t segment) {
    constexpr uint16_t unitSegments = romSizeUnit / 16;
    uint16_t at = cardScanFirstSegment;
    while (at < segment) {
        uint16_t step = romBoundarySegments;
        if (hasExpansionRomMark(at)) {
            const uint16_t declared = readRomSizeByte(at) * unitSegments;
            const uint16_t rounded =
                (declared + romBoundarySegments - 1) & ~(romBoundarySegments - 1);
            step = rounded > step ? rounded : step;
        }
        if (step > segment - at) {
            return false;
        }
        at = static_cast<uint16_t>(at + step);
    }
    return at == segment;
}

void writeRomOverlaps(uint8_t romIndex, void (*writeText)(const Text& text)) {
    const uint16_t segment = romMap.romSegments[romIndex];
    const uint32_t limit = declaredLimit(segment);
    if (romIndex + 1 < romMap.romCount) {
        const uint16_t next = romMap.romSegments[romIndex + 1];
        if (limit > physical(next)) {
            Text text =
                Text("runs into the ROM at ") + getExtentString(physical(next), shownLimit(next));
            if (isReachedByBiosScan(segment)) {
                appendText(text, ", which the BIOS never runs");
            }
            writeText(text);
        }
    }
    if (limit > biosStart) {
        writeText(Text("runs into the motherboard BIOS at ") +
                  getExtentString(biosStart, romMapAddressSpaceEnd));
    }
    if (limit > romMapAddressSpaceEnd) {
        writeText(Text("declares ") + getSizeKbString(readRomSizeByte(segment)) +
                  ", past FFFFF, the end of the address space");
    }
}

void writeCardFaults(const MappedRom& rom, void (*writeText)(const Text& text)) {
    writePlaceAndCopyFaults(rom, writeText);
    if (rom.signature != 0 && rom.config.present) {
        writeFdcConfigProblems(rom.config, writeText);
    }
}

void buildRomMap() {
    identifyMappedBios();
    classifyBlocks();
    collectItems();
    collectFreePlaces();
}

namespace {

// The map's verdict from the map as built (buildRomMap).
void judgeBuiltMap() {
    uint8_t cards = 0;
    for (uint8_t i = 0; i < romMap.itemCount; ++i) {
        const RomMapItem& item = romMap.items[i];
        if (item.kind == romMapRom) {
            getMappedRom(item.segment, currentRom);
        }
        if (item.kind != romMapFdc && (item.kind != romMapRom || !isMultiFloppyRom(currentRom))) {
            continue;
        }
        if (cards == 0) {
            judgedSegment = item.segment;
            startFault("a Multi-Floppy BIOS at more than one address:");
        }
        addFault(" ");
        addFault(getHexNString(item.start, 5));
        ++cards;
    }
    if (cards == 0) {
        setRunOutcome(outcomeNotFound, 0, "no Multi-Floppy BIOS from C0000 to F5FFF");
    } else if (cards > 1) {
        setRunOutcome(outcomeCardFault, judgedSegment, fault);
    } else {
        judgeCard(judgedSegment);
    }
}

} // namespace

void judgeMappedCard() {
    buildRomMap();
    judgeBuiltMap();
}

void judgeFoundCard(uint16_t segment) {
    buildRomMap();
    judgeCard(segment);
}

void writeRomMap(void (*writeLine)(const Text& line)) {
    buildRomMap();
    currentWriteLine = writeLine;
    uint8_t rom = 0;
    for (uint8_t i = 0; i < romMap.itemCount; ++i) {
        const RomMapItem& item = romMap.items[i];
        if (item.kind == romMapRom) {
            writeRom(rom);
            ++rom;
        } else if (item.kind == romMapFdc) {
            writeUnseenFdcRom(item.segment);
        } else {
            writeRange(item);
        }
    }
    writeFreePlaces();
    writeBios();
    judgeBuiltMap();
}
