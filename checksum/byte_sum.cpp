// The additive byte sum of a memory range, as the report prints it.
#include "checksum/checksum.h"
#include "driver/output_channel.h"
#include "format/format.h"
#include "platform/platform.h"

namespace {

void reportNegativeCount(int32_t count) {
    writeLnOut("");
    writeLnOut("");
    writeLnOutAlert(" CRITICAL ERROR:");
    writeLnOutAlert("    Programmer mistake.");
    writeLnOutAlert("    Location: Function 'getCs32BitString'");
    writeLnOutAlert("    Problem: Passed a negative count.");
    writeLnOutAlert(Text("             Passed was :") + getLongDecString(count));
    writeLnOutAlert("    Aborting ...");
    writeLnOutAlert("");
}

} // namespace

Text getCs32BitString(uint16_t segment, int32_t count) {
    if (count == 0) {
        return Text("00000000");
    }
    if (count < 0) {
        reportNegativeCount(count);
        pauseForKey();
        return Text("[Error] ");
    }
    // In pieces of at most 32 KB; byte i of the range is at offset i mod 65536.
    uint32_t sum = 0;
    for (int32_t done = 0; done < count;) {
        const int32_t left = count - done;
        const uint16_t piece = left > 0x8000 ? 0x8000 : static_cast<uint16_t>(left);
        sumFarBytes(sum, segment, static_cast<uint16_t>(done), piece);
        done += piece;
    }
    return getHexNString(sum, 8);
}
