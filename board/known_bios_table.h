// The table of known motherboard BIOSes, keyed by the CRC-32 of FE000h to
// FFFFFh. The rows themselves are in known_bios_table.cpp.
#pragma once

#include <stdint.h>

// Row flags: the booleans a row sets differently from the start values.
constexpr uint8_t rowNoExpansionRoms = 0x01;
constexpr uint8_t rowIbm5150 = 0x02;
constexpr uint8_t rowIbm5160 = 0x04;
constexpr uint8_t rowIbm5162 = 0x08;
constexpr uint8_t rowIbm5170 = 0x10;

struct KnownBiosRow {
    char key[9];            // 8 upper-case hex digits and a NUL
    const char* boardClass; // "PC", "XT" or "AT"
    uint8_t flags = 0;      // most rows set none of the booleans differently
    const char* lines[4];   // an empty text where the row leaves a line empty
};

extern const KnownBiosRow knownBiosTable[];
extern const uint16_t knownBiosCount;
