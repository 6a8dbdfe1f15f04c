// The ROM map: every expansion ROM between C0000h and F5FFFh found the way
// the PC BIOS scans for them (the 55h AAh mark at every 2 KB boundary), the
// ROMs that run into each other or into the motherboard BIOS, the empty
// 2 KB blocks where a card's ROM could go, the 8 KB places the motherboard
// BIOS would scan that are free for the card, and the motherboard BIOS. For
// a Multi-Floppy BIOS it adds its build and its configuration. It is what
// the card's owner looks at when the report cannot find the Multi-Floppy
// BIOS or a drive does not work; it adds nothing to the report.
#pragma once

#include <stdint.h>

#include "board/bios_identity.h"
#include "fdcrom/rom_header.h"
#include "format/text.h"
#include "rommap/fdc_config.h"
#include "rommap/fdc_releases.h"

constexpr uint16_t romMapFirstSegment = 0xC000; // C0000h
constexpr uint16_t romMapEndSegment = 0xF600;   // F6000h, the first address after the map
constexpr uint16_t romMapBlockSegments = romBoundarySegments; // 2 KB
constexpr uint8_t romMapBlockCount = (romMapEndSegment - romMapFirstSegment) / romMapBlockSegments;
constexpr uint32_t romMapAddressSpaceEnd = 0x100000;

// The segments of the 2 KB boundaries that carry the mark, ascending; filled
// by buildRomMap (rom_map.cpp), which alone reads them (the tests too).
extern uint16_t mappedRomSegments[romMapBlockCount];
extern uint8_t mappedRomCount;

// The items of the map in address order, filled by buildRomMap: each ROM
// at a 2 KB boundary, each Multi-Floppy BIOS with its mark at a 1 KB
// boundary between them (which the report's search finds and the BIOS
// never runs), and each range of blocks outside every ROM by what it holds.
// Read by the programs that show the map: the host's --rom-map (its JSON)
// and rom_map.cpp's own text.
enum RomMapItemKind : uint8_t {
    romMapRom,
    romMapFdcOffGrid,
    romMapEmptyFF,
    romMapEmpty00,
    romMapUsed
};

struct RomMapItem {
    uint8_t kind;     // RomMapItemKind
    uint16_t segment; // where a ROM starts; the first block's for a range
    uint32_t start;   // physical address
    uint32_t limit;   // one past the last byte, at most 100000h
};

constexpr uint16_t romMapItemCapacity = 2 * romMapBlockCount;
extern RomMapItem romMapItems[romMapItemCapacity];
extern uint8_t romMapItemCount;

// What the map says of one ROM.
struct MappedRom {
    uint16_t segment;
    uint8_t sizeByte;
    uint32_t start;
    uint32_t limit;        // one past the last declared byte, cut at 100000h
    uint8_t runsPastEnd;   // the declared size reaches past FFFFFh
    uint8_t sum;           // 8-bit checksum over the declared size (size byte not 0)
    uint16_t signature;    // offset of the Multi-Floppy BIOS signature; 0 for none
    uint32_t codeCrc;      // CRC-32 of the first 1F80h bytes, with a signature
    const FdcBuild* build; // the known build of that CRC, or nullptr
    FdcConfig config;      // the decoded configuration block, with a signature
};
void getMappedRom(uint16_t segment, MappedRom& rom);

// The free places for the card: the 8 KB boundaries in the scan range of
// the motherboard BIOS (PC and XT: C8000h to F5FFFh; AT: C8000h to DFFFFh)
// whose 8 KB are all FFh or all 00h and that no ROM's declared size runs
// into. Filled by buildRomMap; read like the items.
constexpr uint8_t romMapFreePlaceCapacity = 23;
extern uint16_t freePlaceSegments[romMapFreePlaceCapacity];
extern uint8_t freePlaceCount;
extern uint8_t scanRangeIsAt;   // the BIOS is an AT's
extern uint32_t scanRangeLimit; // one past the scan range's last byte

// The motherboard BIOS as buildRomMap found it: the CRC-32 of its last
// 8 KB, how it was identified (BiosIdSource) and its identity. Kept out of
// the stack, which is small in CARDMAP.COM.
struct MappedBios {
    Text crc;
    uint8_t source;
    BiosIdentity identity;
};
extern MappedBios mappedBios;

// The first run of at least 8 readable characters (20h to 7Eh, not the
// case-alternating runs that code bytes make) in the first 512 bytes of
// the ROM at segment, after its mark and size byte, cut at 40 characters;
// empty when there is none.
Text getRomNameString(uint16_t segment);

// The texts of the ROM's overlap lines, without the line start: "runs into
// the ROM at ...", "runs into the motherboard BIOS at ...", "declares ...
// KB, past FFFFF, the end of the address space".
void writeRomOverlaps(uint8_t romIndex, void (*writeText)(const Text& text));

// Identifies the motherboard BIOS, classifies the blocks and fills the
// items, the ROM list and the free places.
void buildRomMap();

// Builds the map and writes it, one line per item, in address order: for
// each ROM a line with its declared extent, size, 8-bit checksum and name,
// its overlap lines, and for a Multi-Floppy BIOS its ID/version text, its
// build and its configuration on lines of their own; the ranges of 2 KB
// blocks outside every ROM, empty (all FFh or all 00h) or not; the free
// places; last the motherboard BIOS and its identity. No line is longer
// than 100 characters. A line holds bytes read from memory as they are
// (the Multi-Floppy BIOS version text may hold any byte), for the caller to
// show safely.
void writeRomMap(void (*writeLine)(const Text& line));
