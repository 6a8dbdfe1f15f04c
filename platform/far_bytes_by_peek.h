// The loops over far memory as plain loops over peekByte: what each
// platform's faster loop must give, and what the host and the DOS build
// fall back to for a range whose addresses wrap (past the end of the
// segment's 64 KB or past 1 MiB). Plain C++ for both builds.
#pragma once

#include <stdint.h>

#include "checksum/crc32_table.h"
#include "platform/platform.h"

inline void sumBytesByPeek(uint32_t& sum, uint16_t segment, uint16_t offset, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        sum += peekByte(segment, static_cast<uint16_t>(offset + i));
    }
}

// Through the table given: the DOS build keeps one copy of it, for its
// 8086 loop too.
inline void crc32BytesByPeek(uint32_t& crc, uint16_t segment, uint16_t offset, uint16_t count,
                             const Crc32Table& table) {
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t byte = peekByte(segment, static_cast<uint16_t>(offset + i));
        crc = table.entries[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    }
}

inline bool findByteByPeek(uint16_t segment, uint16_t& offset, uint16_t last, uint8_t value) {
    for (uint32_t at = offset; at <= last; ++at) {
        if (peekByte(segment, static_cast<uint16_t>(at)) == value) {
            offset = static_cast<uint16_t>(at);
            return true;
        }
    }
    return false;
}
