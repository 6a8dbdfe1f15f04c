// The pieces of a checksum's range (checksum/range_pieces.h).
#include "checksum/range_pieces.h"

// Feeds the range to the loop in order, carrying value from piece to piece; an empty range leaves
// it unchanged.
void runOverRange(uint32_t& value, uint16_t segment, int32_t start, int32_t end,
                  FarBytesLoop loop) {
    for (int32_t done = start; done < end;) {
        const int32_t left = end - done;
        const uint16_t piece = left > 0x8000 ? 0x8000 : static_cast<uint16_t>(left);
        // The cast wraps the offset: done = 65536 gives 0.
        loop(value, segment, static_cast<uint16_t>(done), piece);
        done += piece;
    }
}
