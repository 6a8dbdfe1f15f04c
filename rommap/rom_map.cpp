// The ROM map. The address space from C0000h to F5FFFh is taken as 108
// blocks of 2 KB. A block whose first two bytes are 55h AAh starts a ROM,
// as the PC BIOS sees it; the blocks that the ROM's declared size reaches
// hold that ROM. Every other block is empty (all FFh or all 00h) or used
// (anything else: RAM, data, a ROM that does not start at a 2 KB boundary).
//
// Lines, with the columns lined up:
//   C8000-C9FFF  rom      8 KB      sum 00 ok   "name"
//   C8000-CBFFF  overlap  runs into the ROM at CA000-CBFFF
//                Multi-Floppy BIOS, Version 2.7
//                build    release 2.7 (2025-01-24), the newest release
//                drive 0  1.44 MB 3.5", FDC 0, physical drive 1
//                problem  FDC 0 and FDC 1 on IRQ 6 without the sharing flag
//   CA000-EFFFF  empty    152 KB    all FFh
//   F0000-F1FFF  used     8 KB      not empty, no ROM mark
//   C8000-F5FFF  free     PC/XT BIOS scan, 8 KB places: CA000-CBFFF, CE000-F5FFF
//   FE000-FFFFF  bios     model FE  date 01/10/86  CRC32 ...
//                identity line
#include "rommap/rom_map.h"

#include "board/bios_identity.h"
#include "checksum/checksum.h"
#include "fdcrom/fdc_rom.h"
#include "fdcrom/rom_header.h"
#include "format/format.h"
#include "platform/platform.h"

uint16_t mappedRomSegments[romMapBlockCount];
uint8_t mappedRomCount;
RomMapItem romMapItems[romMapItemCapacity];
uint8_t romMapItemCount;
uint16_t freePlaceSegments[romMapFreePlaceCapacity];
uint8_t freePlaceCount;
uint8_t scanRangeIsAt;
MappedBios mappedBios;
uint32_t scanRangeLimit;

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
constexpr uint16_t scanFirstSegment = 0xC800;
constexpr uint16_t atScanEndSegment = 0xE000;

constexpr uint32_t biosStart = static_cast<uint32_t>(lastEightKbSegment) * 16;

enum BlockKind : uint8_t { blockRomStart, blockInsideRom, blockAllFF, blockAll00, blockUsed };

uint8_t blockKinds[romMapBlockCount];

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
    mappedRomCount = 0;
    for (uint8_t block = 0; block < romMapBlockCount; ++block) {
        const uint16_t segment = blockSegment(block);
        blockKinds[block] = hasExpansionRomMark(segment) ? blockRomStart : blockUsed;
        if (blockKinds[block] == blockRomStart) {
            mappedRomSegments[mappedRomCount] = segment;
            ++mappedRomCount;
        }
    }
    for (uint8_t rom = 0; rom < mappedRomCount; ++rom) {
        const uint16_t segment = mappedRomSegments[rom];
        const uint32_t limit = declaredLimit(segment);
        uint8_t block = blockOf(segment);
        for (++block; block < romMapBlockCount && physical(blockSegment(block)) < limit; ++block) {
            if (blockKinds[block] != blockRomStart) {
                blockKinds[block] = blockInsideRom;
            }
        }
    }
    for (uint8_t block = 0; block < romMapBlockCount; ++block) {
        if (blockKinds[block] == blockUsed) {
            blockKinds[block] = getBlockFill(blockSegment(block));
        }
    }
}

void addItem(uint8_t kind, uint16_t segment, uint32_t start, uint32_t limit) {
    if (romMapItemCount < romMapItemCapacity) {
        romMapItems[romMapItemCount] = RomMapItem{kind, segment, start, limit};
        ++romMapItemCount;
    }
}

// A Multi-Floppy BIOS whose mark lies at the 1 KB boundary in the middle of
// a used block: the report's search finds it there, the BIOS does not.
void addOffGridFdcRom(uint8_t block) {
    const uint16_t segment = static_cast<uint16_t>(blockSegment(block) + halfBlockSegments);
    if (hasExpansionRomMark(segment) && getMultiFloppyBiosOffset(segment) != 0) {
        addItem(romMapFdcOffGrid, segment, physical(segment), shownLimit(segment));
    }
}

uint8_t itemKindOf(uint8_t blockKind) {
    return blockKind == blockAllFF   ? romMapEmptyFF
           : blockKind == blockAll00 ? romMapEmpty00
                                     : romMapUsed;
}

void collectItems() {
    romMapItemCount = 0;
    uint8_t rom = 0;
    for (uint8_t block = 0; block < romMapBlockCount; ++block) {
        const uint8_t kind = blockKinds[block];
        if (kind == blockRomStart) {
            const uint16_t segment = mappedRomSegments[rom];
            addItem(romMapRom, segment, physical(segment), shownLimit(segment));
            ++rom;
            continue;
        }
        if (kind == blockInsideRom) {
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
                addOffGridFdcRom(inside);
            }
        }
        block = last;
    }
}

// The motherboard BIOS identified once, its CRC-32 taken once: the scan
// range, the BIOS line and the JSON all read it.
void identifyMappedBios() {
    mappedBios.crc = getBiosCrcString();
    mappedBios.source = identifyBios(mappedBios.identity, mappedBios.crc);
}

// The class of the motherboard BIOS decides the scan range: the AT's BIOS
// stops at DFFFFh. An unknown BIOS is an AT's by its model byte FCh.
bool isAtBios() {
    if (mappedBios.source != biosIdUnknown) {
        return mappedBios.identity.boardClass == "AT";
    }
    return getModelByte() == 0xFC;
}

bool isFreePlace(uint16_t segment) {
    const uint8_t first = blockOf(segment);
    const uint8_t fill = blockKinds[first];
    if (fill != blockAllFF && fill != blockAll00) {
        return false;
    }
    for (uint8_t block = first + 1; block < first + blocksPerPlace; ++block) {
        if (blockKinds[block] != fill) {
            return false;
        }
    }
    return true;
}

void collectFreePlaces() {
    scanRangeIsAt = isAtBios() ? 1 : 0;
    const uint16_t endSegment = scanRangeIsAt ? atScanEndSegment : romMapEndSegment;
    scanRangeLimit = physical(endSegment);
    freePlaceCount = 0;
    for (uint16_t segment = scanFirstSegment; segment < endSegment; segment += placeSegments) {
        if (isFreePlace(segment) && freePlaceCount < romMapFreePlaceCapacity) {
            freePlaceSegments[freePlaceCount] = segment;
            ++freePlaceCount;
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

[[gnu::noinline]] void writeRom(uint8_t romIndex) {
    getMappedRom(mappedRomSegments[romIndex], currentRom);
    putRomLine(currentRom, "rom");
    writeRomOverlaps(romIndex, writeOverlapLine);
    if (currentRom.signature != 0) {
        writeFdcDetails(currentRom);
    }
}

[[gnu::noinline]] void writeOffGridFdcRom(uint16_t segment) {
    getMappedRom(segment, currentRom);
    putRomLine(currentRom, "fdc");
    writeSubLine("", "not at a 2 KB boundary: the BIOS will not run it");
    writeFdcDetails(currentRom);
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
    startLine(physical(scanFirstSegment), scanRangeLimit, "free");
    put(scanRangeIsAt ? "AT" : "PC/XT");
    put(" BIOS scan, 8 KB places: ");
    const uint8_t indent = line.length;
    if (freePlaceCount == 0) {
        put("none");
        endLine();
        return;
    }
    bool firstOnLine = true;
    for (uint8_t first = 0; first < freePlaceCount;) {
        uint8_t last = first;
        while (last + 1 < freePlaceCount &&
               freePlaceSegments[last + 1] == freePlaceSegments[last] + placeSegments) {
            ++last;
        }
        const bool lastRange = last + 1 == freePlaceCount;
        const uint8_t pieceLength = lastRange ? 11 : 12; // "CA000-CBFFF" and a comma
        if (!firstOnLine && line.length + 1 + pieceLength > lineLongest) {
            endLine();
            padTo(indent);
            firstOnLine = true;
        }
        if (!firstOnLine) {
            put(" ");
        }
        putExtent(physical(freePlaceSegments[first]),
                  physical(freePlaceSegments[last] + placeSegments));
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
    const BiosIdentity& identity = mappedBios.identity;
    startLine(biosStart, romMapAddressSpaceEnd, "bios");
    put("model ");
    put(getHex2String(getModelByte()));
    put("  date ");
    put(getBiosDateString());
    put("  CRC32 ");
    put(mappedBios.crc);
    if (mappedBios.source == biosIdUnknown) {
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
    }
}

void writeRomOverlaps(uint8_t romIndex, void (*writeText)(const Text& text)) {
    const uint16_t segment = mappedRomSegments[romIndex];
    const uint32_t limit = declaredLimit(segment);
    if (romIndex + 1 < mappedRomCount) {
        const uint16_t next = mappedRomSegments[romIndex + 1];
        if (limit > physical(next)) {
            writeText(Text("runs into the ROM at ") +
                      getExtentString(physical(next), shownLimit(next)));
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

void buildRomMap() {
    identifyMappedBios();
    classifyBlocks();
    collectItems();
    collectFreePlaces();
}

void writeRomMap(void (*writeLine)(const Text& line)) {
    buildRomMap();
    currentWriteLine = writeLine;
    uint8_t rom = 0;
    for (uint8_t i = 0; i < romMapItemCount; ++i) {
        const RomMapItem& item = romMapItems[i];
        if (item.kind == romMapRom) {
            writeRom(rom);
            ++rom;
        } else if (item.kind == romMapFdcOffGrid) {
            writeOffGridFdcRom(item.segment);
        } else {
            writeRange(item);
        }
    }
    writeFreePlaces();
    writeBios();
}
