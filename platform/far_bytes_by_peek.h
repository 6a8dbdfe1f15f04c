// The loops over far memory as plain loops over a byte read (each platform
// passes its own peekByte): what each platform's faster loop must give, and
// what it falls back to where the fast loop cannot follow the addresses: the host for a range that
// wraps past the end of the segment's 64 KB or past 1 MiB, the DOS build (whose string instructions
// wrap within the segment as peekByte does) only past 1 MiB. Plain C++ for both builds.
#pragma once

#include <stdint.h>

#include "checksum/crc32_table.h"
#include "platform/platform.h"

template <typename ReadByte>
inline void sumBytesByPeek(ReadByte readByte, uint32_t& sum, uint16_t segment, uint16_t offset,
                           uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        sum += readByte(segment, static_cast<uint16_t>(offset + i));
    }
}

// Through the table given: the DOS build keeps one copy of it, for its
// 8086 loop too.
template <typename ReadByte>
inline void crc32BytesByPeek(ReadByte readByte, uint32_t& crc, uint16_t segment, uint16_t offset,
                             uint16_t count, const Crc32Table& table) {
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t byte = readByte(segment, static_cast<uint16_t>(offset + i));
        crc = table.entries[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    }
}

template <typename ReadByte>
inline bool findByteByPeek(ReadByte readByte, uint16_t segment, uint16_t& offset, uint16_t last,
                           uint8_t value) {
    for (uint32_t at = offset; at <= last; ++at) {
        if (readByte(segment, static_cast<uint16_t>(at)) == value) {
            offset = static_cast<uint16_t>(at);
            return true;
        }
    }
    return false;
}

template <typename ReadByte>
inline bool skipBytesByPeek(ReadByte readByte, uint16_t segment, uint16_t& offset, uint16_t last,
                            const SkipSearch& search) {
    for (uint16_t at = offset; at <= last;) {
        uint8_t skip = search.skips[readByte(segment, static_cast<uint16_t>(at + search.reach))];
        if (skip == 0) {
            if (readByte(segment, at) == search.first) {
                offset = at;
                return true;
            }
            skip = search.candidateSkip;
        }
        at = static_cast<uint16_t>(at + skip);
        offset = at;
    }
    return false;
}

// For a platform that holds the address space as one 1 MiB image: the
// count bytes from segment:offset as one run of it, where neither the
// offset (at 64 KB) nor the address (at 1 MiB) wraps on the way; nullptr
// otherwise, and the loops above serve.
inline const uint8_t* runOfImage(const uint8_t* image, uint16_t segment, uint16_t offset,
                                 uint32_t count) {
    const uint32_t start = static_cast<uint32_t>(segment) * 16u + offset;
    if (offset + count > 0x10000u || start + count > 0x100000u) {
        return nullptr;
    }
    return image + start;
}
