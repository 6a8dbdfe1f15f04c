// The header of a PC expansion ROM, as the motherboard BIOS reads it when
// it scans for option ROMs: the mark 55h AAh at offset 0, the size byte at
// offset 2 in units of 512 bytes, the ROM itself starting on a 2 KB
// boundary. Only the layout, with no reads: the report's sections, the ROM
// map and the host program's look at an image file all use it
// (rom_header_reads.h reads it from the examined address space).
#pragma once

#include <stdint.h>

constexpr uint16_t romMarkOffset = 0x0000;
constexpr uint16_t romMark = 0xAA55; // bytes 55h, AAh read as a word
constexpr uint16_t romSizeOffset = 0x0002;
constexpr uint16_t romSizeUnit = 512;          // bytes per unit of the size byte
constexpr uint16_t romBoundarySegments = 0x80; // 2 KB, in 16-byte paragraphs
constexpr uint16_t romBoundaryBytes = romBoundarySegments * 16;

// The size in bytes that a size byte declares (0 to 130560).
constexpr int32_t romSizeBytes(uint8_t sizeByte) {
    return static_cast<int32_t>(sizeByte) * romSizeUnit;
}

// Whether the bytes at the start of a ROM image are the mark.
constexpr bool isRomMark(uint8_t first, uint8_t second) {
    return static_cast<uint16_t>(first | (second << 8)) == romMark;
}
