// The ROM map. The address space from C0000h to F5FFFh is taken as 108
// blocks of 2 KB. A block whose first two bytes are 55h AAh starts a ROM,
// as the PC BIOS sees it; the blocks that the ROM's declared size reaches
// hold that ROM. Every other block is empty (all FFh or all 00h) or used
// (anything else: RAM, data, a ROM that does not start at a 2 KB boundary).
//
// Lines, with the columns lined up:
//   C8000-C9FFF  rom      8 KB      sum 00 ok   "name"  Multi-Floppy BIOS, Version 2.2
//   C0000-C7FFF  overlap  runs into the ROM at C4000-C5FFF
//   CA000-EFFFF  empty    152 KB    all FFh
//   F0000-F1FFF  used     8 KB      not empty, no ROM mark
//   FE000-FFFFF  bios     model FE  date 01/10/86  CRC32 ...  identity
#include "rommap/rom_map.h"

#include "board/bios_identity.h"
#include "checksum/checksum.h"
#include "fdcrom/fdc_rom.h"
#include "fdcrom/rom_header.h"
#include "format/format.h"
#include "platform/platform.h"

uint16_t mappedRomSegments[romMapBlockCount];
uint8_t mappedRomCount;

namespace {

constexpr uint8_t extentWidth = 13; // "F5800-1155FF" and a blank at the widest
constexpr uint8_t kindWidth = 9;
constexpr uint8_t sizeWidth = 10;
constexpr uint8_t sumWidth = 12;
constexpr uint8_t nameWidth = 44; // 40 characters, two quotes, two blanks

constexpr uint16_t blockBytes = romMapBlockSegments * 16;
constexpr uint16_t nameFirstOffset = 3; // behind 55h AAh and the size byte
constexpr uint16_t nameEndOffset = 512;
constexpr uint8_t nameShortest = 8;
constexpr uint8_t nameLongest = 40;

constexpr uint32_t biosStart = static_cast<uint32_t>(lastEightKbSegment) * 16;
constexpr uint32_t addressSpaceEnd = 0x100000;

enum BlockKind : uint8_t { blockRomStart, blockInsideRom, blockAllFF, blockAll00, blockUsed };

uint8_t blockKinds[romMapBlockCount];

uint32_t physical(uint16_t segment) {
    return static_cast<uint32_t>(segment) * 16;
}

uint16_t blockSegment(uint8_t block) {
    return static_cast<uint16_t>(romMapFirstSegment + block * romMapBlockSegments);
}

// One past the last byte of the declared size. A large size byte near the
// top of the map gives a limit beyond FFFFFh, which is shown as it is.
uint32_t romLimit(uint16_t segment) {
    return physical(segment) +
           static_cast<uint32_t>(peekByte(segment, romSizeOffset)) * romSizeUnit;
}

Text getAddressString(uint32_t address) {
    return getHexNString(address, address > 0xFFFFF ? 6 : 5);
}

// "C8000-C9FFF"; an empty extent (size byte 00h) is its start alone.
Text getExtentString(uint32_t start, uint32_t limit) {
    Text text = getAddressString(start);
    if (limit > start) {
        text = text + "-" + getAddressString(limit - 1);
    }
    return text;
}

Text padded(const Text& text, uint8_t width) {
    return text + getSpacesString(static_cast<int16_t>(width - text.length));
}

Text lineStart(const Text& extent, const char* kind) {
    return padded(extent, extentWidth) + padded(kind, kindWidth);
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
        const uint32_t limit = romLimit(segment);
        uint8_t block = static_cast<uint8_t>((segment - romMapFirstSegment) / romMapBlockSegments);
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

void writeRom(void (*writeLine)(const Text&), uint16_t segment) {
    const uint8_t sizeByte = peekByte(segment, romSizeOffset);
    Text line = lineStart(getExtentString(physical(segment), romLimit(segment)), "rom") +
                padded(getSizeKbString(sizeByte), sizeWidth);
    if (sizeByte == 0) {
        line = line + padded("sum --", sumWidth); // nothing to sum
    } else {
        const Text sum = getCs32BitString(segment, static_cast<int32_t>(sizeByte) * romSizeUnit);
        const Text checksum8 = getRightString(sum, 2);
        line = line +
               padded(Text("sum ") + checksum8 + (checksum8 == "00" ? " ok" : " bad"), sumWidth);
    }
    const Text name = getRomNameString(segment);
    const Text nameField = name.length > 0 ? Text("\"") + name + "\"" : Text("-");
    const uint16_t signature = getMultiFloppyBiosOffset(segment);
    if (signature == 0) {
        line = line + nameField;
    } else {
        line = line + padded(nameField, nameWidth) + getIdVersionString(segment, signature);
    }
    writeLine(line);
}

// A ROM whose declared size reaches the start of the next ROM, or the
// motherboard BIOS's last 8 KB, gets a line for each.
void writeOverlaps(void (*writeLine)(const Text&), uint8_t rom) {
    const uint16_t segment = mappedRomSegments[rom];
    const uint32_t limit = romLimit(segment);
    const Text start = lineStart(getExtentString(physical(segment), limit), "overlap");
    if (rom + 1 < mappedRomCount) {
        const uint16_t next = mappedRomSegments[rom + 1];
        if (limit > physical(next)) {
            writeLine(start + "runs into the ROM at " +
                      getExtentString(physical(next), romLimit(next)));
        }
    }
    if (limit > biosStart) {
        writeLine(start + "runs into the motherboard BIOS at " +
                  getExtentString(biosStart, addressSpaceEnd));
    }
}

void writeRange(void (*writeLine)(const Text&), uint8_t first, uint8_t last, uint8_t kind) {
    const uint32_t start = physical(blockSegment(first));
    const uint32_t limit = physical(blockSegment(last)) + blockBytes;
    const Text size = getLongDecString((last - first + 1) * (blockBytes / 1024)) + " KB";
    const char* contents = kind == blockAllFF   ? "all FFh"
                           : kind == blockAll00 ? "all 00h"
                                                : "not empty, no ROM mark";
    writeLine(lineStart(getExtentString(start, limit), kind == blockUsed ? "used" : "empty") +
              padded(size, sizeWidth) + contents);
}

Text withoutLeadingBlanks(const Text& text) {
    uint8_t first = 0;
    while (first < text.length && text[first] == ' ') {
        ++first;
    }
    return getRightString(text, text.length - first);
}

void writeBios(void (*writeLine)(const Text&)) {
    BiosIdentity identity{};
    const Text crcText = getBiosCrcString();
    const BiosIdSource source = identifyBios(identity, crcText);
    Text line = lineStart(getExtentString(biosStart, addressSpaceEnd), "bios") + "model " +
                getHex2String(getModelByte()) + "  date " + getBiosDateString() + "  CRC32 " +
                crcText + "  ";
    if (source == biosIdUnknown) {
        writeLine(line + "unknown");
        return;
    }
    const Text* const lines[] = {&identity.line1, &identity.line2, &identity.line3,
                                 &identity.line4};
    bool first = true;
    for (const Text* description : lines) {
        if (description->length > 0) {
            line = line + (first ? "" : "; ") + withoutLeadingBlanks(*description);
            first = false;
        }
    }
    if (!identity.supportsExpansionRoms) {
        line = line + "; does not scan for expansion ROMs";
    }
    writeLine(line);
}

} // namespace

Text getRomNameString(uint16_t segment) {
    uint16_t runStart = nameFirstOffset;
    for (uint16_t offset = nameFirstOffset; offset <= nameEndOffset; ++offset) {
        if (offset < nameEndOffset && isPrintableByte(peekByte(segment, offset))) {
            continue;
        }
        const uint16_t runLength = static_cast<uint16_t>(offset - runStart);
        if (runLength >= nameShortest) {
            const uint16_t length = runLength < nameLongest ? runLength : nameLongest;
            return getMemoryString(segment, runStart, static_cast<int16_t>(length), true);
        }
        runStart = static_cast<uint16_t>(offset + 1);
    }
    return Text();
}

void writeRomMap(void (*writeLine)(const Text& line)) {
    classifyBlocks();
    uint8_t rom = 0;
    for (uint8_t block = 0; block < romMapBlockCount; ++block) {
        const uint8_t kind = blockKinds[block];
        if (kind == blockRomStart) {
            writeRom(writeLine, mappedRomSegments[rom]);
            writeOverlaps(writeLine, rom);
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
        writeRange(writeLine, block, last, kind);
        block = last;
    }
    writeBios(writeLine);
}
