// The header of a PC expansion ROM, as the motherboard BIOS reads it when
// it scans for option ROMs: the mark 55h AAh at offset 0, the size byte at
// offset 2 in units of 512 bytes, the ROM itself starting on a 2 KB
// boundary.
#pragma once

#include <stdint.h>

constexpr uint16_t romMarkOffset = 0x0000;
constexpr uint16_t romMark = 0xAA55; // bytes 55h, AAh read as a word
constexpr uint16_t romSizeOffset = 0x0002;
constexpr uint16_t romSizeUnit = 512;          // bytes per unit of the size byte
constexpr uint16_t romBoundarySegments = 0x80; // 2 KB, in 16-byte paragraphs
