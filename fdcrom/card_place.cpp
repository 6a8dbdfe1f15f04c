// The card's places by the class of the motherboard BIOS.
#include "fdcrom/card_place.h"

#include "fdcrom/rom_header.h"

namespace {

constexpr uint16_t segmentA = 0xA000;
constexpr uint16_t segmentC = 0xC000;
constexpr uint16_t segmentF = 0xF000;

} // namespace

uint8_t getCardScan(const BiosIdentity& identity) {
    if (!identity.identified) {
        return getModelByte() == 0xFC ? cardScanAt : cardScanPcXt;
    }
    if (!identity.supportsExpansionRoms) {
        return cardScanNone;
    }
    if (identity.isIbm5170) {
        return cardScanIbm5170;
    }
    return identity.boardClass == "AT" ? cardScanAt : cardScanPcXt;
}

uint16_t getCardScanEndSegment(uint8_t scan) {
    return scan == cardScanAt ? ibm5170SegmentE : segmentF;
}

bool isAtCardScan(uint8_t scan) {
    return scan == cardScanAt || scan == cardScanIbm5170;
}

// In the order of the report's own checks (section 2 before section 3), so
// that a place the report rejects is named by the report's reason.
uint8_t judgeReportedPlace(uint16_t segment) {
    if (segment >= segmentA && segment < segmentC) {
        return cardPlaceSegmentAB;
    }
    if (segment >= segmentF) {
        return cardPlaceSegmentF;
    }
    if (segment % romBoundarySegments != 0) {
        return cardPlaceNot2Kb;
    }
    return cardPlaceWell;
}

uint8_t judgeCardPlace(uint16_t segment, uint8_t scan) {
    if (scan == cardScanNone) {
        return cardPlaceNoScan;
    }
    const uint8_t reported = judgeReportedPlace(segment);
    if (reported != cardPlaceWell) {
        return reported;
    }
    if (segment < cardScanFirstSegment || segment >= getCardScanEndSegment(scan)) {
        return cardPlaceOutsideScan;
    }
    if (scan == cardScanIbm5170 && segment > ibm5170SegmentE) {
        return cardPlaceOutsideScan;
    }
    return cardPlaceWell;
}
