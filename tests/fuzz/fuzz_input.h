// The fuzzer's input format, shared by the fuzz target, its seed maker and
// the tests of the format.
//
//   byte 0      the run: bits 0-1 the processor (0 8086 class, 1 80286,
//               2 or 3 80386 or later), bit 2 /NOMBCHECK, bit 3 the ROM
//               map of the same address space made and checked too
//   then        records, each opening with a 3-byte address (big-endian)
//               and a length byte L:
//     plain     bit 23 of the address clear: the L bytes that follow are
//               placed at the address (bits 0-19; bytes past FFFFFh wrap
//               to 00000h)
//     repeat    bit 23 set: a count byte N and a step byte S follow, then
//               the L bytes, which are placed at the address (bits 0-19)
//               and again every S paragraphs (16 bytes; S = 0 means L
//               bytes, end to end), N times in all or, with N = 0, as often
//               as a copy still starts below 100000h
//
// Everything not written by a record reads FFh, like empty ROM sockets, so
// short inputs describe sparse machines: a BIOS at the top, ROM headers and
// signature windows at 1 KB steps (one repeat record with S = 40h), segment E.
// Later records are placed over earlier ones. One input writes at most
// writeBudget bytes; whatever its records would write beyond that is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz_input {

constexpr uint32_t addressSpaceSize = 1u << 20;
constexpr uint32_t repeatFlag = 1u << 23;
constexpr size_t writeBudget = 2 * addressSpaceSize;

// Calls put(address, bytes, count) for every run of bytes the records of
// data place, in order, and gives the number of bytes placed. A run never
// goes past FFFFFh: one that would is cut there and goes on at 00000h.
template <class Put> size_t forEachPlacedRun(const uint8_t* data, size_t size, Put put) {
    size_t placed = 0;
    size_t at = 1;
    while (at + 4 <= size) {
        const uint32_t header =
            uint32_t(data[at]) << 16 | uint32_t(data[at + 1]) << 8 | data[at + 2];
        const uint32_t address = header % addressSpaceSize;
        const size_t length = data[at + 3];
        at += 4;
        size_t copies = 1;
        uint32_t step = 0;
        if (header & repeatFlag) {
            if (at + 2 > size) {
                break;
            }
            copies = data[at];
            step = data[at + 1] != 0 ? uint32_t(data[at + 1]) * 16 : uint32_t(length);
            at += 2;
            if (step == 0) {
                copies = 0; // no bytes: nothing to place
            } else if (copies == 0) {
                copies = (addressSpaceSize - address + step - 1) / step;
            }
        }
        const size_t available = size - at < length ? size - at : length;
        for (size_t copy = 0; copy < copies && available > 0; ++copy) {
            const uint32_t start = address + uint32_t(copy) * step;
            if (start >= addressSpaceSize) {
                break;
            }
            const size_t count =
                available < writeBudget - placed ? available : writeBudget - placed;
            if (count == 0) {
                return placed;
            }
            const size_t belowTop = addressSpaceSize - start;
            if (count <= belowTop) {
                put(start, data + at, count);
            } else {
                put(start, data + at, belowTop);
                put(0u, data + at + belowTop, count - belowTop);
            }
            placed += count;
            if (count < available) {
                return placed; // the budget ends inside this copy
            }
        }
        at += available;
    }
    return placed;
}

inline void apply(const uint8_t* data, size_t size, std::vector<uint8_t>& space) {
    forEachPlacedRun(data, size, [&](uint32_t address, const uint8_t* bytes, size_t count) {
        std::memcpy(space.data() + address, bytes, count);
    });
}

// Puts back FFh wherever apply placed a byte.
inline void restore(const uint8_t* data, size_t size, std::vector<uint8_t>& space) {
    forEachPlacedRun(data, size, [&](uint32_t address, const uint8_t*, size_t count) {
        std::memset(space.data() + address, 0xFF, count);
    });
}

// Plain records that reproduce every byte of an image that is not FFh.
inline std::vector<uint8_t> encode(uint8_t control, const std::vector<uint8_t>& space) {
    std::vector<uint8_t> out{control};
    uint32_t address = 0;
    while (address < space.size()) {
        if (space[address] == 0xFF) {
            ++address;
            continue;
        }
        uint32_t end = address;
        while (end < space.size() && space[end] != 0xFF && end - address < 255) {
            ++end;
        }
        out.push_back(uint8_t(address >> 16));
        out.push_back(uint8_t(address >> 8));
        out.push_back(uint8_t(address));
        out.push_back(uint8_t(end - address));
        out.insert(out.end(), space.begin() + address, space.begin() + end);
        address = end;
    }
    return out;
}

// A repeat record: bytes (at most 255) at address and every stepParagraphs
// paragraphs after it, count times (0: up to the top of the address space).
inline std::vector<uint8_t> repeatRecord(uint32_t address, uint8_t count, uint8_t stepParagraphs,
                                         const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out{uint8_t(0x80 | (address >> 16 & 0x0F)),
                             uint8_t(address >> 8),
                             uint8_t(address),
                             uint8_t(bytes.size()),
                             count,
                             stepParagraphs};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

} // namespace fuzz_input
