// CRC-32 of a memory range, the one of zip, PNG and Ethernet: reflected,
// initial value and final XOR FFFFFFFFh, one byte at a time through the
// constant table. This module knows nothing of the report channel, so its
// CRITICAL ERROR block goes straight to the screen.
#include "checksum/checksum.h"
#include "format/format.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t tableEntry(uint32_t byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

struct Crc32Table {
    uint32_t entries[256];
};

constexpr Crc32Table makeCrc32Table() {
    Crc32Table table{};
    for (uint32_t n = 0; n < 256; ++n) {
        table.entries[n] = tableEntry(n);
    }
    return table;
}

// Computed by the compiler and stored as constants.
constexpr Crc32Table crc32Table = makeCrc32Table();
static_assert(crc32Table.entries[1] == 0x77073096u);
static_assert(crc32Table.entries[255] == 0x2D02EF8Du);

void screenLine(const Text& text) {
    consoleWrite(text.chars, text.length);
    consoleLineEnd();
}

void reportNegativeCount(int32_t count) {
    screenLine("");
    screenLine("");
    screenLine(" CRITICAL ERROR:");
    screenLine("    Programmer mistake.");
    screenLine("    Location: Function 'getCrc32longInt'");
    screenLine("    Problem: Passed a negative count");
    screenLine(Text("             Passed was :") + getLongDecString(count));
    screenLine("    Aborting ...");
    screenLine("");
}

} // namespace

int32_t getCrc32longInt(uint16_t segment, int32_t count) {
    if (count == 0) {
        return 0;
    }
    if (count < 0) {
        reportNegativeCount(count);
        return 0;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t byte = peekByte(segment, static_cast<uint16_t>(i));
        crc = crc32Table.entries[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    }
    return static_cast<int32_t>(crc ^ 0xFFFFFFFFu);
}
