// The header of a PC expansion ROM, as the motherboard BIOS reads it when
// it scans for option ROMs: the mark 55h AAh at offset 0, the size byte at
// offset 2 in units of 512 bytes, the ROM itself starting on a 2 KB
// boundary.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

constexpr uint16_t romMarkOffset = 0x0000;
constexpr uint16_t romMark = 0xAA55; // bytes 55h, AAh read as a word
constexpr uint16_t romSizeOffset = 0x0002;
constexpr uint16_t romSizeUnit = 512;          // bytes per unit of the size byte
constexpr uint16_t romBoundarySegments = 0x80; // 2 KB, in 16-byte paragraphs

// The size byte of the ROM at `segment`, read where the BIOS reads it: the
// one read of the declared size, for the report's checks of the ROM found
// and for the ROM map.
inline uint8_t readRomSizeByte(uint16_t segment) {
    return peekByte(segment, romSizeOffset);
}
// The size in bytes that a size byte declares (0 to 130560).
constexpr int32_t romSizeBytes(uint8_t sizeByte) {
    return static_cast<int32_t>(sizeByte) * romSizeUnit;
}
