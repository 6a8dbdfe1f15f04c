// Recognition of BIOSes by texts at fixed places in the last 8 KB (segment
// FE00h), so that any build of them is known: the Generic Turbo XT BIOS,
// GLaBIOS, and the Turbo and Super PC and XT BIOSes.
#include "board/bios_identity.h"
#include "format/format.h"

namespace {

Text biosText(uint16_t offset, int16_t count) {
    return getMemoryString(lastEightKbSegment, offset, count, true);
}

void identifyAs(BiosIdentity& identity, const char* boardClass, const Text& line1) {
    identity.identified = 1;
    setBoardClass(identity, boardClass);
    setDescriptionLine(identity.line1, line1);
}

struct TurboBiosText {
    const char* text;
    const char* boardClass;
};

constexpr TurboBiosText turboBiosTexts[] = {
    {"Turbo PC BIOS v", "PC"},
    {"Super PC BIOS v", "PC"},
    {"Turbo XT BIOS v", "XT"},
    {"Super XT BIOS v", "XT"},
};

constexpr char genericTurboXt1987[] = "Generic Turbo XT Bios 1987";

} // namespace

void recognizeBiosByTexts(BiosIdentity& identity) {
    resetBiosIdentity(identity);

    // Released images of this BIOS carry the text behind two blanks, at
    // FE002h, so both places are tried.
    if (biosText(0x0000, 26) == genericTurboXt1987 || biosText(0x0002, 26) == genericTurboXt1987) {
        identifyAs(identity, "XT", genericTurboXt1987);
        setDescriptionLine(identity.line2, "for 8088 or V20 cpu");
        setDescriptionLine(identity.line3, " (c)Anonymous");
        setDescriptionLine(identity.line4, getBiosDateString());
        return;
    }

    // The byte at FE000h plays no part. The version stands at FFFE0h as
    // "Ver: " and its number, padded with 00h bytes.
    if (biosText(0x0001, 7) == "GLaBIOS") {
        identifyAs(identity, "XT", "GLaBIOS");
        setDescriptionLine(identity.line2, biosText(0x1FE0, 14));
        setDescriptionLine(identity.line3, getBiosDateString());
        return;
    }

    // The version number behind the "v" is not read.
    const Text head = biosText(0x0000, 15);
    for (const TurboBiosText& candidate : turboBiosTexts) {
        if (head == candidate.text) {
            identifyAs(identity, candidate.boardClass, head);
            setDescriptionLine(identity.line2, getBiosDateString());
            return;
        }
    }
}
