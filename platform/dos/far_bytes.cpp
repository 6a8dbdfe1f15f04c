// The loops over far memory under DOS: 8086 string instructions
// (platform/dos/far_bytes.S) where the bytes lie below 1 MiB as the segment
// and offset give them; the rare range that runs past FFFFFh goes through
// peekByte, which wraps there as an 8088 does whatever the A20 gate does.
#include "checksum/crc32_table.h"
#include "platform/dos/dos.h"
#include "platform/far_bytes_by_peek.h"
#include "platform/platform.h"

// The table that dosCrc32Bytes reads, with a C name. dosMakeCrc32Table fills
// it before the first CRC: made at run time, its 1 KB of bytes that do not
// pack stay out of the file.
extern "C" {
extern Crc32Table dosCrc32Table;
Crc32Table dosCrc32Table;
}
static_assert(sizeof(dosCrc32Table) == assemblyType::crc32TableSize);

namespace {

// Up to segment F000h every offset lies below 1 MiB: the test that needs
// no 32-bit sums, made first (the loops run once for each candidate place
// of a search).
constexpr uint16_t highestWholeSegment = 0xF000;

// True when segment:offset to segment:offset + count - 1 (count > 0, the
// offset wrapping within the segment) lies below 1 MiB.
bool isBelowOneMegabyte(uint16_t segment, uint16_t offset, uint16_t count) {
    if (segment <= highestWholeSegment) {
        return true;
    }
    const uint32_t lastOffset = static_cast<uint32_t>(offset) + count - 1;
    const uint32_t highest = lastOffset > 0xFFFFu ? 0xFFFFu : lastOffset;
    return (static_cast<uint32_t>(segment) << 4) + highest <= 0xFFFFFu;
}

} // namespace

void sumFarBytes(uint32_t& sum, uint16_t segment, uint16_t offset, uint16_t count) {
    if (count == 0) {
        return;
    }
    if (isBelowOneMegabyte(segment, offset, count)) {
        dosSumBytes(&sum, segment, offset, count);
        return;
    }
    sumBytesByPeek(peekByte, sum, segment, offset, count);
}

void crc32FarBytes(uint32_t& crc, uint16_t segment, uint16_t offset, uint16_t count) {
    if (count == 0) {
        return;
    }
    dosMakeCrc32Table();
    if (isBelowOneMegabyte(segment, offset, count)) {
        dosCrc32Bytes(&crc, segment, offset, count);
        return;
    }
    crc32BytesByPeek(peekByte, crc, segment, offset, count, dosCrc32Table);
}

bool findFarByte(uint16_t segment, uint16_t& offset, uint16_t last, uint8_t value) {
    if (offset > last) {
        return false;
    }
    // (last - offset + 1 is 10000h only for the whole segment.)
    const uint16_t span = static_cast<uint16_t>(last - offset + 1);
    if (span != 0 && isBelowOneMegabyte(segment, offset, span)) {
        const uint16_t examined = dosFindByte(segment, offset, span, value);
        if (examined == 0) {
            return false;
        }
        offset = static_cast<uint16_t>(offset + examined - 1);
        return true;
    }
    return findByteByPeek(peekByte, segment, offset, last, value);
}

bool skipFarBytes(uint16_t segment, uint16_t& offset, uint16_t last, const SkipSearch& search) {
    if (offset > last) {
        return false;
    }
    if (last <= 0xFFFFu - 0xFFu &&
        isBelowOneMegabyte(segment, offset,
                           static_cast<uint16_t>(last - offset + 1 + search.reach))) {
        DosSkip skip{segment,     offset, last, search.reach, search.skips, search.candidateSkip,
                     search.first};
        const bool found = dosSkipBytes(&skip);
        offset = skip.offset;
        return found;
    }
    return skipBytesByPeek(peekByte, segment, offset, last, search);
}
