// The constant table of the CRC-32 of zip, PNG and Ethernet (reflected,
// polynomial EDB88320h), one entry per byte value, computed by the compiler.
#pragma once

#include <stdint.h>

struct Crc32Table {
    uint32_t entries[256];
};

constexpr uint32_t crc32TableEntry(uint32_t byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

constexpr Crc32Table makeCrc32Table() {
    Crc32Table table{};
    for (uint32_t n = 0; n < 256; ++n) {
        table.entries[n] = crc32TableEntry(n);
    }
    return table;
}

inline constexpr Crc32Table crc32Table = makeCrc32Table();
static_assert(crc32Table.entries[1] == 0x77073096u);
static_assert(crc32Table.entries[255] == 0x2D02EF8Du);
