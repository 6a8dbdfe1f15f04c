// The fuzzer's input format, shared by the fuzz target and its seed maker.
//
//   byte 0      the run: bits 0-1 the processor (0 8086 class, 1 80286,
//               2 or 3 80386 or later), bit 2 /NOMBCHECK
//   then        records: a 3-byte physical address (big-endian, wrapping at
//               1 MiB), a length byte, and that many bytes placed there
//
// Everything not written by a record reads FFh, like empty ROM sockets, so
// short inputs describe sparse machines: a BIOS at the top, ROM headers and
// signature windows at 1 KB steps, segment E.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_input {

constexpr uint32_t addressSpaceSize = 1u << 20;

inline void apply(const uint8_t* data, size_t size, std::vector<uint8_t>& space) {
    size_t at = 1;
    while (at + 4 <= size) {
        uint32_t address = (uint32_t(data[at]) << 16 | uint32_t(data[at + 1]) << 8 | data[at + 2]);
        size_t length = data[at + 3];
        at += 4;
        for (size_t i = 0; i < length && at < size; ++i, ++at) {
            space[(address + i) % addressSpaceSize] = data[at];
        }
    }
}

// Records that reproduce every byte of an image that is not FFh.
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

} // namespace fuzz_input
