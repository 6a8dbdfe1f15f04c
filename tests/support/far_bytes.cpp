// The loops over far memory for the recording test platform: straight over
// its address-space image where the range lies in one run of it, with the
// highest address read kept as peekByte keeps it; a range that wraps (the
// offset at 64 KB, the address at 1 MiB) goes through the shared loops over
// peekByte, which keeps it itself. The host reads its snapshot
// directly (platform/host/snapshot.cpp), the DOS build runs 8086
// string instructions (platform/dos/far_bytes.*).
#include <cstring>

#include "checksum/crc32_table.h"
#include "platform/far_bytes_by_peek.h"
#include "platform/platform.h"
#include "support/fake_platform.h"

namespace {

// The highest address of segment:offset to segment:offset + count - 1.
void noteReads(uint16_t segment, uint16_t offset, uint32_t count) {
    const uint32_t lastOffset = offset + count - 1;
    const uint32_t highest = uint32_t(segment) * 16 + (lastOffset > 0xFFFF ? 0xFFFF : lastOffset);
    if (highest > fake::state.highestRead) {
        fake::state.highestRead = highest;
    }
}

const uint8_t* imageRun(uint16_t segment, uint16_t offset, uint32_t count) {
    static_assert(fake::addressSpaceSize == 0x100000);
    return runOfImage(fake::state.memory.data(), segment, offset, count);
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
        noteReads(segment, offset, count);
        return;
    }
    sumBytesByPeek(peekByte, sum, segment, offset, count);
}

void crc32FarBytes(uint32_t& crc, uint16_t segment, uint16_t offset, uint16_t count) {
    if (count == 0) {
        return;
    }
    if (const uint8_t* bytes = imageRun(segment, offset, count)) {
        crc = crc32Run(crc, bytes, count);
        noteReads(segment, offset, count);
        return;
    }
    crc32BytesByPeek(peekByte, crc, segment, offset, count, crc32Table);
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
    return findByteByPeek(peekByte, segment, offset, last, value);
}

// Through peekByte, which keeps the highest address read: the search reads
// a byte every few places only, and where it stops is the point.
bool skipFarBytes(uint16_t segment, uint16_t& offset, uint16_t last, const SkipSearch& search) {
    return skipBytesByPeek(peekByte, segment, offset, last, search);
}
