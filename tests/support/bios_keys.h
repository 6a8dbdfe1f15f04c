// The keys of the known-BIOS table that the tests build machines with: each
// the CRC-32 of a BIOS's last 8 KB, as the table holds it (image::knownBios
// makes a BIOS image with that CRC-32).
#pragma once

#include <cstdint>
#include <string>

namespace bios_keys {

constexpr uint32_t ibm5150First = 0x12D33FB8;   // IBM 5150, no expansion-ROM support
constexpr uint32_t ibm5150Late = 0x8B6AE505;    // IBM 5150, expansion ROMs supported
constexpr uint32_t ibm5160 = 0x70F0FF28;        // IBM XT, XT class
constexpr uint32_t ibm5170 = 0x7EDD3233;        // IBM AT
constexpr uint32_t modularNoLine2 = 0x1FA122FB; // AT class, line 2 empty
constexpr uint32_t fourLines = 0xB21A2589;      // XT class, four lines

// A key as the table writes it (8 hex digits) as a number.
inline uint32_t fromText(const std::string& keyText) {
    return static_cast<uint32_t>(std::stoul(keyText, nullptr, 16));
}

} // namespace bios_keys
