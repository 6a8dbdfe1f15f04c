// Report sections 3 and 4: the Multi-Floppy BIOS of the XT-FDC card.
#pragma once

#include <stdint.h>

#include "format/text.h"
#include "report/run_outcome.h"

constexpr uint16_t fdcHitCapacity = 512;

// The Multi-Floppy BIOS's code: its first 1F80h bytes, which the report's
// second CRC-32 line covers and which keys the known builds (the owner's
// configuration lies behind it).
constexpr uint16_t fdcCodeBytes = 0x1F80;

// The signature of the Multi-Floppy BIOS, followed in the ROM by its version.
constexpr char fullSignature[] = "Multi-Floppy BIOS, Version ";
constexpr int16_t fullSignatureLength = sizeof(fullSignature) - 1;

// What the search (fdc_search.cpp) found, written by it alone. The one ROM
// found: read by its checks (fdc_checks.cpp) and report section 4
// (ibm5170.cpp, its segment), and by the host program's --check (found or
// not).
extern uint8_t fdcRomFound;
extern uint16_t fdcRomSegment;
extern uint16_t signatureOffset;
// The qualifying segments, positions 1..512 at index 0..511, and their
// count. Before the report the start-up buffer test
// (driver/self_test_passes.h) also stores to the list and reads it back.
extern uint16_t fdcHitSegments[fdcHitCapacity];
extern int16_t fdcHitCount;
void resetFdcSearchState(); // the search's values zeroed

void resetFdcCheckState(); // the checks' values (the declared size) zeroed and empty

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
// A size byte that checkRomSizeByte takes: 4 KB to 32 KB in 2 KB steps.
bool isAcceptedRomSizeByte(uint8_t sizeByte);

// The frame of the problem and warning blocks of report sections 3 and 4:
// two empty lines before; after a problem's lines an empty alert line, its
// abort line ("      Aborting ..." or "           Aborting ...") and an
// empty alert line, and the run stops. A problem block begins with
// beginFdcProblem, which also has the run's outcome record it (kind
// outcomeProblem, or outcomeNotFound).
void beginFdcBlock();
void beginFdcProblem(uint8_t kind = outcomeProblem);
void endFdcProblem(const char* abortLine);

void sectionFdcRom();
// The checks of the one ROM found, run by sectionFdcRom.
void checkFoundRom();
void sectionIbm5170();
