// Report sections 3 and 4: the Multi-Floppy BIOS of the XT-FDC card.
#pragma once

#include <stdint.h>

#include "format/text.h"

constexpr uint16_t fdcHitCapacity = 512;

// The signature of the Multi-Floppy BIOS, followed in the ROM by its version.
constexpr char fullSignature[] = "Multi-Floppy BIOS, Version ";
constexpr int16_t fullSignatureLength = sizeof(fullSignature) - 1;

extern uint8_t fdcRomFound;
extern uint16_t fdcRomSegment;
extern uint16_t signatureOffset;
// Positions 1..512 are stored at index 0..511.
extern uint16_t fdcHitSegments[fdcHitCapacity];
extern int16_t fdcHitCount;
// Segments that qualified after the list was full (reported, not listed).
extern int16_t fdcHitsNotListed;
extern uint16_t scanSegment;
extern int16_t scanStepCount;
void resetFdcSearchState(); // the values above zeroed

extern uint8_t fdcRomSizeByte;
extern Text fdcRomSizeText;
extern int32_t fdcRomSizeBytes;
void resetFdcCheckState(); // the three values above zeroed and empty

// The expansion-ROM mark: bytes 55h, AAh at offset 0 of the segment.
bool hasExpansionRomMark(uint16_t segment);
// Offset of "Multi-Floppy BIOS, Version " in the ROM at segment, or 0.
uint16_t getMultiFloppyBiosOffset(uint16_t segment);
// Offset of "Multi-Floppy" in the ROM at segment, or 0.
uint16_t getMultiFloppyOffset(uint16_t segment);
// The signature and up to 10 characters of the version behind it, up to
// a "." followed by a blank; control bytes of the version show as ".".
Text getIdVersionString(uint16_t segment, uint16_t offset);
void checkRomSizeByte(uint8_t sizeByte);

// The frame of the problem and warning blocks of report sections 3 and 4:
// two empty lines before; after a problem's lines an empty alert line, its
// abort line ("      Aborting ..." or "           Aborting ...") and an
// empty alert line, and the run stops.
void beginFdcBlock();
void endFdcProblem(const char* abortLine);

void sectionFdcRom();
// The checks of the one ROM found, run by sectionFdcRom.
void checkFoundRom();
void sectionIbm5170();
