// The ROM map: every expansion ROM between C0000h and F5FFFh found the way
// the PC BIOS scans for them (the 55h AAh mark at every 2 KB boundary), the
// ROMs that run into each other or into the motherboard BIOS, the empty
// 2 KB blocks where a card's ROM could go, and the motherboard BIOS in one
// line. It is what the user looks at when the report cannot find the
// Multi-Floppy BIOS; it adds nothing to the report.
#pragma once

#include <stdint.h>

#include "fdcrom/rom_header.h"
#include "format/text.h"

constexpr uint16_t romMapFirstSegment = 0xC000; // C0000h
constexpr uint16_t romMapEndSegment = 0xF600;   // F6000h, the first address after the map
constexpr uint16_t romMapBlockSegments = romBoundarySegments; // 2 KB
constexpr uint8_t romMapBlockCount = (romMapEndSegment - romMapFirstSegment) / romMapBlockSegments;

// The segments of the 2 KB boundaries that carry the mark, ascending; filled
// by writeRomMap.
extern uint16_t mappedRomSegments[romMapBlockCount];
extern uint8_t mappedRomCount;

// The first run of at least 8 printable characters (20h to 7Eh) in the first
// 512 bytes of the ROM at segment, after its mark and size byte, cut at 40
// characters; empty when there is none.
Text getRomNameString(uint16_t segment);

// Writes the map, one line per item, in address order: for each ROM a line
// with its declared extent, size, 8-bit checksum, name and Multi-Floppy BIOS
// ID/version text, followed by its overlap lines; the ranges of 2 KB blocks
// outside every ROM, empty (all FFh or all 00h) or not; last the motherboard
// BIOS. A line holds bytes read from memory as they are (the Multi-Floppy
// BIOS version text may hold any byte), for the caller to show safely.
void writeRomMap(void (*writeLine)(const Text& line));
