// What report section 2 makes of the motherboard BIOS.
#pragma once

#include <stdint.h>

#include "format/text.h"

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

extern BiosIdentity biosIdentity;

// The start values of a lookup: nothing identified, expansion ROMs supported.
void resetBiosIdentity(BiosIdentity& identity);
// Stores a text into a field, cut to that field's bound.
void setBoardClass(BiosIdentity& identity, const Text& boardClass);
void setDescriptionLine(Text& line, const Text& value);

// Finds the row whose key equals crcText exactly.
void lookupKnownBios(BiosIdentity& identity, const Text& crcText);
// Recognises the Turbo XT family by its texts in FE000h to FFFFFh.
void recognizeGenericTurboXt(BiosIdentity& identity);

// Report section 2.
Text getModelByteText(uint8_t modelByte);
void sectionBiosId();
