// The loops over far memory for the recording test platform: straight over
// its address-space image, byte by byte as peekByte reads it (the offset
// wrapping within the segment, the address at 1 MiB), with the highest
// address read kept as peekByte keeps it. The host reads its snapshot
// directly (platform/host/address_space.cpp), the DOS build runs 8086
// string instructions (platform/dos/far_bytes.*).
#include <cstring>

#include "checksum/crc32_table.h"
#include "platform/platform.h"
#include "support/fake_platform.h"

namespace {

uint8_t byteAt(uint16_t segment, uint16_t offset) {
    const uint32_t physical = uint32_t(segment) * 16 + offset;
    return fake::state.memory[physical & (fake::addressSpaceSize - 1)];
}

// The highest address of segment:offset to segment:offset + count - 1.
void noteReads(uint16_t segment, uint16_t offset, uint32_t count) {
    const uint32_t lastOffset = offset + count - 1;
    const uint32_t highest = uint32_t(segment) * 16 + (lastOffset > 0xFFFF ? 0xFFFF : lastOffset);
    if (highest > fake::state.highestRead) {
        fake::state.highestRead = highest;
    }
}

// The count bytes from segment:offset as one run of the image, where
// neither the offset (at 64 KB) nor the address (at 1 MiB) wraps on the
// way; nullptr otherwise.
const uint8_t* imageRun(uint16_t segment, uint16_t offset, uint32_t count) {
    const uint32_t start = uint32_t(segment) * 16 + offset;
    if (offset + count > 0x10000u || start + count > fake::addressSpaceSize) {
        return nullptr;
    }
    return fake::state.memory.data() + start;
}

// The loops over a run whose bounds imageRun has checked are kept out of
// the sanitizers' checks of every byte: the ROM map sums every block of
// the machine, and those checks would be most of a fuzz run.
__attribute__((no_sanitize("address", "undefined"))) uint32_t sumRun(const uint8_t* bytes,
                                                                     uint32_t count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return sum;
}

__attribute__((no_sanitize("address", "undefined"))) uint32_t
crc32Run(uint32_t crc, const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        crc = crc32Table.entries[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

} // namespace

void sumFarBytes(uint32_t& sum, uint16_t segment, uint16_t offset, uint16_t count) {
    if (count == 0) {
        return;
    }
    if (const uint8_t* bytes = imageRun(segment, offset, count)) {
        sum += sumRun(bytes, count);
    } else {
        for (uint16_t i = 0; i < count; ++i) {
            sum += byteAt(segment, static_cast<uint16_t>(offset + i));
        }
    }
    noteReads(segment, offset, count);
}

void crc32FarBytes(uint32_t& crc, uint16_t segment, uint16_t offset, uint16_t count) {
    if (count == 0) {
        return;
    }
    if (const uint8_t* bytes = imageRun(segment, offset, count)) {
        crc = crc32Run(crc, bytes, count);
    } else {
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t byte = byteAt(segment, static_cast<uint16_t>(offset + i));
            crc = crc32Table.entries[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
        }
    }
    noteReads(segment, offset, count);
}

bool findFarByte(uint16_t segment, uint16_t& offset, uint16_t last, uint8_t value) {
    const uint32_t start = uint32_t(segment) * 16 + offset;
    if (offset <= last && uint32_t(segment) * 16 + last < fake::addressSpaceSize) {
        // The range lies in a row below 1 MiB: one search of the image.
        const uint32_t span = uint32_t(last) - offset + 1;
        const uint8_t* bytes = fake::state.memory.data() + start;
        const void* hit = std::memchr(bytes, value, span);
        if (hit == nullptr) {
            noteReads(segment, offset, span);
            return false;
        }
        const uint32_t found = uint32_t(static_cast<const uint8_t*>(hit) - bytes);
        noteReads(segment, offset, found + 1);
        offset = static_cast<uint16_t>(offset + found);
        return true;
    }
    for (uint32_t at = offset; at <= last; ++at) {
        if (byteAt(segment, static_cast<uint16_t>(at)) == value) {
            noteReads(segment, offset, at - offset + 1);
            offset = static_cast<uint16_t>(at);
            return true;
        }
    }
    if (offset <= last) {
        noteReads(segment, offset, uint32_t(last) - offset + 1);
    }
    return false;
}
