// What report section 2 makes of the motherboard BIOS.
#pragma once

#include <stdint.h>

#include "format/text.h"

// The motherboard BIOS's last 8 KB, FE000h to FFFFFh, keyed by its CRC-32.
constexpr uint16_t lastEightKbSegment = 0xFE00;
constexpr int32_t lastEightKbBytes = 8192;

constexpr uint8_t boardClassBound = 10;
constexpr uint8_t descriptionLineBound = 80;

struct BiosIdentity {
    uint8_t identified;
    uint8_t supportsExpansionRoms;
    uint8_t isIbm5150;
    uint8_t isIbm5160;
    uint8_t isIbm5162;
    uint8_t isIbm5170;
    Text boardClass; // "PC", "XT" or "AT"; at most 10 characters
    Text line1;      // description lines, at most 80 characters each
    Text line2;
    Text line3;
    Text line4;
};

// The motherboard BIOS identified: written by its lookup
// (bios_identity.cpp), read by report section 2 (bios_id_section.cpp) and
// by sections 3 and 4 (fdcrom/), which judge the ROM found by the board.
extern BiosIdentity biosIdentity;
void resetBiosIdentityState(); // biosIdentity all false, 0 and empty

// The start values of a lookup: nothing identified, expansion ROMs supported.
void resetBiosIdentity(BiosIdentity& identity);
// Stores a text into a field, cut to that field's bound.
void setBoardClass(BiosIdentity& identity, const Text& boardClass);
void setDescriptionLine(Text& line, const Text& value);

// Finds the row whose key equals crcText exactly.
void lookupKnownBios(BiosIdentity& identity, const Text& crcText);
// Recognises a BIOS by its texts in FE000h to FFFFFh: the Generic Turbo XT
// BIOS, GLaBIOS, and the Turbo and Super PC and XT BIOSes.
void recognizeBiosByTexts(BiosIdentity& identity);

// How a BIOS was identified: by the CRC-32 of its last 8 KB in the table,
// by the texts of a BIOS (recognizeBiosByTexts), or not at all.
enum BiosIdSource : uint8_t { biosIdUnknown, biosIdByCrc, biosIdByTexts };
// The table lookup, then, when the table does not know the BIOS, the
// recognition by texts.
BiosIdSource identifyBios(BiosIdentity& identity, const Text& crcText);

// What report section 2 reads of the motherboard BIOS.
uint8_t getModelByte();   // the byte at FFFFEh
Text getBiosDateString(); // the 8 bytes at FFFF5h, unprintable ones as dots
Text getBiosCrcString();  // CRC-32 of FE000h to FFFFFh as 8 upper-case hex digits

// Report section 2.
Text getModelByteText(uint8_t modelByte);
void sectionBiosId();
