// CRC-32 of a memory range, the one of zip, PNG and Ethernet: reflected,
// initial value and final XOR FFFFFFFFh, run over the range piece by piece
// by the platform's loop over far memory. Unlike the byte sum beside it,
// which is the report's own and writes through the report channel, the
// CRC-32 stands alone with its table and does not use that channel: its
// CRITICAL ERROR block goes straight to the screen, in the normal colour,
// never into the log.
#include "checksum/checksum.h"
#include "checksum/range_pieces.h"
#include "format/format.h"
#include "platform/platform.h"

namespace {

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
    runOverRange(crc, segment, count, crc32FarBytes);
    return static_cast<int32_t>(crc ^ 0xFFFFFFFFu);
}

int32_t getCrc32longIntAndPrefix(uint16_t segment, int32_t count, int32_t prefixCount,
                                 int32_t& prefixCrc) {
    uint32_t crc = 0xFFFFFFFFu;
    runOverRange(crc, segment, 0, prefixCount, crc32FarBytes);
    prefixCrc = static_cast<int32_t>(crc ^ 0xFFFFFFFFu);
    runOverRange(crc, segment, prefixCount, count, crc32FarBytes);
    return static_cast<int32_t>(crc ^ 0xFFFFFFFFu);
}
