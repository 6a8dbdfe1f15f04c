// The additive byte sum of a memory range, as the report prints it. It
// belongs with the report: its CRITICAL ERROR block goes through the report
// channel, in light red and into the log (the CRC-32 beside it writes its
// block to the screen only).
#include "checksum/checksum.h"
#include "checksum/range_pieces.h"
#include "format/format.h"
#include "platform/platform.h"
#include "report/output_channel.h"

namespace {

// Adds up the bytes of a range through sumFarBytes and gives the total as text, with zero and
// negative counts answered before memory is read.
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
    uint32_t sum = 0;
    // A count of 70000 runs as pieces of 32768, 32768 and 4464 bytes added to the same sum, the
    // last one from offset 0 again.
    runOverRange(sum, segment, count, sumFarBytes);
    return getHexNString(sum, 8);
}
