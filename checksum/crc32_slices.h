// The CRC-32 of checksum/crc32_table.h eight bytes a step, for a host
// that reads the examined memory as one run of bytes: table k gives the
// effect of a byte followed by k zero bytes, so the eight lookups of a step
// are independent. The same value as the table's byte-by-byte loop.
#pragma once

#include <stdint.h>
#include <string.h>

#include "checksum/crc32_table.h"

struct Crc32Slices {
    uint32_t table[8][256];
};

constexpr Crc32Slices makeCrc32Slices() {
    Crc32Slices slices{};
    for (uint32_t n = 0; n < 256; ++n) {
        slices.table[0][n] = crc32Table.entries[n];
    }
    for (int k = 1; k < 8; ++k) {
        for (uint32_t n = 0; n < 256; ++n) {
            const uint32_t previous = slices.table[k - 1][n];
            slices.table[k][n] = (previous >> 8) ^ crc32Table.entries[previous & 0xFFu];
        }
    }
    return slices;
}

inline constexpr Crc32Slices crc32Slices = makeCrc32Slices();

inline uint32_t crc32Sliced(uint32_t crc, const uint8_t* bytes, uint32_t count) {
    const auto& t = crc32Slices.table;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; count >= 8; count -= 8, bytes += 8) {
        uint32_t low;
        uint32_t high;
        memcpy(&low, bytes, 4);
        memcpy(&high, bytes + 4, 4);
        low ^= crc;
        crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
              t[4][low >> 24] ^ t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^
              t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
    }
#endif
    for (; count > 0; --count, ++bytes) {
        crc = t[0][(crc ^ *bytes) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}
