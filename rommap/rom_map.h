// The ROM map: every expansion ROM between C0000h and F5FFFh found the way
// the PC BIOS scans for them (the 55h AAh mark at every 2 KB boundary), the
// ROMs that run into each other or into the motherboard BIOS, the empty
// 2 KB blocks where a card's ROM could go, the 8 KB places where the
// motherboard BIOS runs the card and that are free, and the motherboard
// BIOS. For a Multi-Floppy BIOS it adds its build, its configuration and
// what keeps the BIOS from running it, and it judges the card. It is what
// the card's owner looks at when the report cannot find the Multi-Floppy
// BIOS or a drive does not work; it adds nothing to the report.
#pragma once

#include <stdint.h>

#include "board/bios_identity.h"
#include "fdcrom/card_place.h"
#include "fdcrom/rom_header.h"
#include "format/text.h"
#include "rommap/fdc_config.h"
#include "rommap/fdc_releases.h"

constexpr uint16_t romMapFirstSegment = 0xC000; // C0000h
constexpr uint16_t romMapEndSegment = 0xF600;   // F6000h, the first address after the map
constexpr uint16_t romMapBlockSegments = romBoundarySegments; // 2 KB
constexpr uint8_t romMapBlockCount = (romMapEndSegment - romMapFirstSegment) / romMapBlockSegments;
constexpr uint32_t romMapAddressSpaceEnd = 0x100000;

// The items of the map in address order, filled by buildRomMap: each ROM
// at a 2 KB boundary; each Multi-Floppy BIOS that is no such ROM (with its
// mark at a 1 KB boundary between them, without its mark, or inside
// another ROM's declared size), which the report's search finds and the
// BIOS never runs; and each range of blocks outside every ROM by what it
// holds. Read by the programs that show the map: the host's --rom-map (its
// JSON) and rom_map.cpp's own text.
enum RomMapItemKind : uint8_t { romMapRom, romMapFdc, romMapEmptyFF, romMapEmpty00, romMapUsed };

struct RomMapItem {
    uint8_t kind;     // RomMapItemKind
    uint16_t segment; // where a ROM starts; the first block's for a range
    uint32_t start;   // physical address
    uint32_t limit;   // one past the last byte, at most 100000h
};

constexpr uint16_t romMapItemCapacity = 2 * romMapBlockCount;
constexpr uint8_t romMapFreePlaceCapacity = 23;

// The motherboard BIOS as buildRomMap found it: the CRC-32 of its last
// 8 KB, how it was identified (BiosIdSource) and its identity.
struct MappedBios {
    Text crc;
    uint8_t source;
    BiosIdentity identity;
};

// What buildRomMap found, kept out of the stack, which is small in
// CARDMAP.COM; it alone writes it (the tests read it too).
struct RomMap {
    // The segments of the 2 KB boundaries that carry the mark, ascending.
    uint16_t romSegments[romMapBlockCount];
    uint8_t romCount;
    RomMapItem items[romMapItemCapacity];
    uint8_t itemCount;
    // The free places for the card: the 8 KB boundaries where the card is
    // well placed under this BIOS (fdcrom/card_place.h), whose 8 KB are all
    // FFh or all 00h and hold no ROM's start, and that the BIOS's scan
    // reaches (no ROM it runs declares a size that steps over them); under
    // an IBM 5170 BIOS E0000h only while the whole of segment E sums to 00.
    uint16_t freePlaces[romMapFreePlaceCapacity];
    uint8_t freePlaceCount;
    uint8_t scan;       // the BIOS's CardScan
    uint32_t scanLimit; // one past the last byte of the card's places
    MappedBios bios;
};
extern RomMap romMap;

// What the map says of one ROM.
struct MappedRom {
    uint16_t segment;
    uint8_t sizeByte;
    uint32_t start;
    uint32_t limit;        // one past the last declared byte, cut at 100000h
    uint8_t runsPastEnd;   // the declared size reaches past FFFFFh
    uint8_t sum;           // 8-bit checksum over the declared size (size byte not 0)
    uint16_t signature;    // offset of the Multi-Floppy BIOS signature; 0 for none
    uint16_t partial;      // without it, the offset of "Multi-Floppy" in a marked ROM, or 0
    uint32_t codeCrc;      // CRC-32 of the first 1F80h bytes, with a signature
    const FdcBuild* build; // the known build of that CRC, or nullptr
    FdcConfig config;      // the decoded configuration block, with a signature
};
void getMappedRom(uint16_t segment, MappedRom& rom);

// A Multi-Floppy BIOS, whole or damaged: the signature, or the start of it
// in a ROM with the mark.
inline bool isMultiFloppyRom(const MappedRom& rom) {
    return rom.signature != 0 || rom.partial != 0;
}

// Every fault of the Multi-Floppy BIOS in `rom` that the map knows, one
// text each: where it is placed (fdcrom/card_place.h), a ROM the BIOS runs
// whose declared size steps over it, a damaged copy (no mark, the
// signature cut, a size byte or 8-bit sum the report rejects; under an IBM
// 5170 BIOS at E0000h the sum of segment E instead), and the problems of
// its configuration (writeFdcConfigProblems, the map's problem lines).
// Needs buildRomMap first.
void writeCardFaults(const MappedRom& rom, void (*writeText)(const Text& text));

// The map's verdict on the card, in runOutcome (report/run_outcome.h):
// no Multi-Floppy BIOS (outcomeNotFound), more than one, or the first
// fault of the one (outcomeCardFault), or none (outcomeSound). Builds the
// map.
void judgeMappedCard();
// After a report that found the Multi-Floppy BIOS at `segment` with no
// problem: the map's first fault of it, if any, as the outcome. Builds the
// map.
void judgeFoundCard(uint16_t segment);

// The first run of at least 8 readable characters (20h to 7Eh, not the
// case-alternating runs that code bytes make) in the first 512 bytes of
// the ROM at segment, after its mark and size byte, cut at 40 characters;
// empty when there is none.
Text getRomNameString(uint16_t segment);

// The texts of the ROM's overlap lines, without the line start: "runs into
// the ROM at ..." (", which the BIOS never runs" where this ROM is one the
// BIOS runs and so steps over that one), "runs into the motherboard BIOS
// at ...", "declares ... KB, past FFFFF, the end of the address space".
void writeRomOverlaps(uint8_t romIndex, void (*writeText)(const Text& text));

// Whether the motherboard BIOS's scan for expansion ROMs (from C8000h, in
// 2 KB steps, over the declared size of each ROM it finds) reaches the 2 KB
// boundary at `segment`.
bool isReachedByBiosScan(uint16_t segment);

// Identifies the motherboard BIOS, classifies the blocks and fills romMap.
void buildRomMap();

// Builds the map and writes it, one line per item, in address order: for
// each ROM a line with its declared extent, size, 8-bit checksum and name,
// its overlap lines, and for a Multi-Floppy BIOS its ID/version text, its
// build and its configuration on lines of their own; the ranges of 2 KB
// blocks outside every ROM, empty (all FFh or all 00h) or not; the free
// places; last the motherboard BIOS and its identity. No line is longer
// than 100 characters. A line holds bytes read from memory as they are
// (the Multi-Floppy BIOS version text may hold any byte), for the caller to
// show safely. Then, from the same map, the verdict on the card, as
// judgeMappedCard leaves it in runOutcome.
void writeRomMap(void (*writeLine)(const Text& line));
