// The BiosIdentity record, what is read of the motherboard BIOS to identify
// it, and the lookup in the table of known BIOSes.
#include "board/bios_identity.h"

#include "board/known_bios_table.h"
#include "checksum/checksum.h"
#include "format/format.h"
#include "platform/platform.h"

// Fills a record describing the motherboard BIOS from a table keyed by CRC-32 text.
// getBiosCrcString supplies that key, and lookupKnownBios puts the record it is given back to its
// start values before copying in the matching row. With no match the start values remain,
// identified stays 0, and identifyBios goes on to the recognition by texts.
BiosIdentity biosIdentity;

void resetBiosIdentityState() {
    biosIdentity = BiosIdentity{};
}

void resetBiosIdentity(BiosIdentity& identity) {
    identity.identified = 0;
    // Starts at 1, unlike the zero left by resetBiosIdentityState, because fillFromRow can only
    // clear it.
    identity.supportsExpansionRoms = 1;
    identity.isIbm5150 = 0;
    identity.isIbm5160 = 0;
    identity.isIbm5162 = 0;
    identity.isIbm5170 = 0;
    identity.boardClass = Text();
    identity.line1 = Text();
    identity.line2 = Text();
    identity.line3 = Text();
    identity.line4 = Text();
}

void setBoardClass(BiosIdentity& identity, const Text& boardClass) {
    identity.boardClass = boundedText(boardClass, boardClassBound);
}

void setDescriptionLine(Text& line, const Text& value) {
    line = boundedText(value, descriptionLineBound);
}

namespace {

void fillFromRow(BiosIdentity& identity, const KnownBiosRow& row) {
    identity.identified = 1;
    setBoardClass(identity, row.boardClass);
    if (row.flags & rowNoExpansionRoms) {
        identity.supportsExpansionRoms = 0;
    }
    identity.isIbm5150 = (row.flags & rowIbm5150) ? 1 : 0;
    identity.isIbm5160 = (row.flags & rowIbm5160) ? 1 : 0;
    identity.isIbm5162 = (row.flags & rowIbm5162) ? 1 : 0;
    identity.isIbm5170 = (row.flags & rowIbm5170) ? 1 : 0;
    setDescriptionLine(identity.line1, row.lines[0]);
    setDescriptionLine(identity.line2, row.lines[1]);
    setDescriptionLine(identity.line3, row.lines[2]);
    setDescriptionLine(identity.line4, row.lines[3]);
}

} // namespace

void lookupKnownBios(BiosIdentity& identity, const Text& crcText) {
    resetBiosIdentity(identity);
    for (uint16_t i = 0; i < knownBiosCount; ++i) {
        // This compares texts, so crcText needs eight upper-case hex digits like the keys; the
        // first matching row wins.
        if (crcText == knownBiosTable[i].key) {
            fillFromRow(identity, knownBiosTable[i]);
            return;
        }
    }
}

uint8_t getModelByte() {
    // FFFF0h + Eh = FFFFEh.
    return peekByte(0xFFFF, 0x000E);
}

Text getBiosDateString() {
    return getMemoryString(0xFFFF, 0x0005, 8, true);
}

Text getBiosCrcString() {
    const int32_t crc = getCrc32longInt(lastEightKbSegment, lastEightKbBytes);
    // The cast keeps all 32 bits, so a CRC of -1 becomes FFFFFFFF.
    return getHexNString(static_cast<uint32_t>(crc), 8);
}
