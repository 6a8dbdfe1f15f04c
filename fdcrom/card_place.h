// Where the motherboard BIOS runs the XT-FDC card's ROM, and where the
// report calls a Multi-Floppy BIOS well placed: one description, by the
// BIOS's class, that report section 3's placement checks, the ROM map's
// free places and its judgement of a card, and --check all use.
//
// A PC or XT BIOS runs the expansion ROMs it finds at the 2 KB boundaries
// from C8000h on; segment F is the motherboard's, so the card's places end
// at EFFFFh. An AT BIOS scans C8000h to DFFFFh. IBM's own 5170 BIOS also
// runs a ROM at E0000h as its segment-E ROM, when the whole of segment E
// sums to 00 (report section 4 checks that sum); any other place in
// segment E it never runs. A BIOS that the known-BIOS table marks as not
// supporting expansion ROMs runs the card nowhere.
#pragma once

#include <stdint.h>

#include "board/bios_identity.h"

enum CardScan : uint8_t {
    cardScanNone,   // the BIOS runs no expansion ROMs
    cardScanPcXt,   // C8000h to EFFFFh
    cardScanAt,     // C8000h to DFFFFh
    cardScanIbm5170 // C8000h to DFFFFh, and E0000h
};

constexpr uint16_t cardScanFirstSegment = 0xC800;
constexpr uint16_t ibm5170SegmentE = 0xE000;

// The scan of an identified BIOS by its table row or texts; of a BIOS that
// was not identified by its model byte (FCh: an AT's).
uint8_t getCardScan(const BiosIdentity& identity);
// One past the last segment of the card's places under that scan.
uint16_t getCardScanEndSegment(uint8_t scan);
bool isAtCardScan(uint8_t scan);

enum CardPlace : uint8_t {
    cardPlaceWell,       // the BIOS runs it, and the report accepts the place
    cardPlaceNoScan,     // the BIOS runs no expansion ROMs (report section 2's problem)
    cardPlaceSegmentAB,  // segment A or B (a problem of report section 3)
    cardPlaceSegmentF,   // segment F (a problem of report section 3)
    cardPlaceNot2Kb,     // not at a 2 KB boundary (a problem of report section 3)
    cardPlaceOutsideScan // a place the report takes that the BIOS does not scan
};

// How a Multi-Floppy BIOS starting at `segment` is placed under `scan`.
uint8_t judgeCardPlace(uint16_t segment, uint8_t scan);
// The part of it that holds under every BIOS, which report section 3
// judges: segment A or B, segment F, not at a 2 KB boundary, or well.
uint8_t judgeReportedPlace(uint16_t segment);
