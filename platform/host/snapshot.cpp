// The snapshot of the examined PC's first MiB: its storage, and the
// platform's memory reads, which it serves. Every read during the run comes
// from here, so it is stable and cannot fail.
#include <string.h>
#include <sys/mman.h>

#include "checksum/crc32_slices.h"
#include "platform/far_bytes_by_peek.h"
#include "platform/host/snapshot.h"
#include "platform/platform.h"

namespace {

// The snapshot's storage, all 1 MiB of it written by a dump, is mapped with
// its pages already there: one page fault for each of 256 small pages
// would cost more than reading the dump. Where the system gives huge
// pages, one 2 MiB page holds it: setting up that one page costs a fraction
// of setting up 256 small ones.
constexpr size_t hugePageSize = 2u * 1024u * 1024u;

uint8_t* mapSnapshotOnHugePage() {
#if defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
    // Twice the size, so that an aligned huge page lies inside; the rest is
    // given back.
    void* area = mmap(nullptr, 2 * hugePageSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) {
        return nullptr;
    }
    const uintptr_t areaStart = reinterpret_cast<uintptr_t>(area);
    const uintptr_t start = (areaStart + hugePageSize - 1) & ~(hugePageSize - 1);
    if (start > areaStart) {
        munmap(area, start - areaStart);
    }
    if (areaStart + hugePageSize > start) {
        munmap(reinterpret_cast<void*>(start + hugePageSize), areaStart + hugePageSize - start);
    }
    void* page = reinterpret_cast<void*>(start);
    if (madvise(page, hugePageSize, MADV_HUGEPAGE) != 0 ||
        madvise(page, addressSpaceSize, MADV_POPULATE_WRITE) != 0) {
        munmap(page, hugePageSize);
        return nullptr;
    }
    return static_cast<uint8_t*>(page);
#else
    return nullptr;
#endif
}

// Where no mapping can be had, and before the first compose: a run that
// reads no machine (help, too many parameters) sets up no pages.
uint8_t unmappedSnapshot[addressSpaceSize];

} // namespace

uint8_t* snapshot = unmappedSnapshot;

void mapSnapshot() {
    if (snapshot != unmappedSnapshot) {
        return;
    }
    if (uint8_t* onHugePage = mapSnapshotOnHugePage()) {
        snapshot = onHugePage;
        return;
    }
    void* pages = mmap(nullptr, addressSpaceSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pages != MAP_FAILED) {
        snapshot = static_cast<uint8_t*>(pages);
    }
}

uint8_t peekByte(uint16_t segment, uint16_t offset) {
    uint32_t physical = (static_cast<uint32_t>(segment) * 16u + offset) & (addressSpaceSize - 1);
    return snapshot[physical];
}

namespace {

const uint8_t* snapshotRun(uint16_t segment, uint16_t offset, uint32_t count) {
    return runOfImage(snapshot, segment, offset, count);
}

} // namespace

void sumFarBytes(uint32_t& sum, uint16_t segment, uint16_t offset, uint16_t count) {
    if (const uint8_t* bytes = snapshotRun(segment, offset, count)) {
        for (uint16_t i = 0; i < count; ++i) {
            sum += bytes[i];
        }
        return;
    }
    sumBytesByPeek(peekByte, sum, segment, offset, count);
}

void crc32FarBytes(uint32_t& crc, uint16_t segment, uint16_t offset, uint16_t count) {
    if (const uint8_t* bytes = snapshotRun(segment, offset, count)) {
        crc = crc32Sliced(crc, bytes, count);
        return;
    }
    crc32BytesByPeek(peekByte, crc, segment, offset, count, crc32Table);
}

bool findFarByte(uint16_t segment, uint16_t& offset, uint16_t last, uint8_t value) {
    if (offset > last) {
        return false;
    }
    const uint32_t span = static_cast<uint32_t>(last) - offset + 1;
    if (const uint8_t* bytes = snapshotRun(segment, offset, span)) {
        const void* hit = memchr(bytes, value, span);
        if (hit == nullptr) {
            return false;
        }
        offset = static_cast<uint16_t>(offset + (static_cast<const uint8_t*>(hit) - bytes));
        return true;
    }
    return findByteByPeek(peekByte, segment, offset, last, value);
}

bool skipFarBytes(uint16_t segment, uint16_t& offset, uint16_t last, const SkipSearch& search) {
    if (offset > last) {
        return false;
    }
    const uint32_t places = static_cast<uint32_t>(last) - offset + 1;
    if (const uint8_t* bytes = snapshotRun(segment, offset, places + search.reach)) {
        uint32_t at = 0;
        while (at < places) {
            uint8_t skip = search.skips[bytes[at + search.reach]];
            if (skip == 0) {
                if (bytes[at] == search.first) {
                    offset = static_cast<uint16_t>(offset + at);
                    return true;
                }
                skip = search.candidateSkip;
            }
            at += skip;
        }
        offset = static_cast<uint16_t>(offset + at);
        return false;
    }
    return skipBytesByPeek(peekByte, segment, offset, last, search);
}

uint16_t peekWord(uint16_t segment, uint16_t offset) {
    uint8_t low = peekByte(segment, offset);
    uint8_t high = peekByte(segment, static_cast<uint16_t>(offset + 1));
    return static_cast<uint16_t>(low | (high << 8));
}
