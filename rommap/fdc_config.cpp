// The configuration block of a Multi-Floppy BIOS, read through the
// platform's memory access and told as lines of text.
#include "rommap/fdc_config.h"

#include "format/format.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t intOpcode = 0xCD;
constexpr uint8_t iretOpcode = 0xCF;
constexpr uint8_t highestUnit = 3;
// The PC's interrupt lines are IRQ 0 to 15 (the AT's two interrupt
// controllers; the PC and XT have 0 to 7), and a floppy controller's 8-bit
// transfers run on DMA channels 0 to 3.
constexpr uint8_t highestIrq = 15;
constexpr uint8_t highestDma = 3;
// The PC decodes 10 bits of an I/O address: 13F0h reaches the ports of 3F0h.
constexpr uint16_t ioAddressMask = 0x3FF;

struct DriveTypeName {
    uint8_t type;
    const char* name;
};

// Type 5 has no entry, so the table is searched by type and cannot be indexed by it.
constexpr DriveTypeName driveTypeNames[] = {
    {1, "360 KB 5.25\""}, {2, "1.2 MB 5.25\""}, {3, "720 KB 3.5\""},
    {4, "1.44 MB 3.5\""}, {6, "2.88 MB 3.5\""},
};

struct FlagName {
    uint8_t bit;
    const char* name;
};

// The order here is the order of the names in the flags text.
constexpr FlagName flagNames[] = {
    {fdcFlagShareIrqDma, "IRQ/DMA shared"},
    {fdcFlagPromptAtInit, "prompt at init"},
    {fdcFlagPromptOnBoot, "prompt on boot"},
    {fdcFlagOwnIpl, "own IPL"},
};

// "CD xx CF" at offset: the interrupt number xx, or -1 without the stub.
int16_t readIntStub(uint16_t segment, uint16_t offset) {
    // Both opcodes must match before the byte between them counts: CD 40 CF gives 40h. The result
    // is wider than a byte so that -1 differs from every interrupt number, 00h to FFh.
    if (peekByte(segment, offset) != intOpcode ||
        peekByte(segment, static_cast<uint16_t>(offset + 2)) != iretOpcode) {
        return -1;
    }
    return peekByte(segment, static_cast<uint16_t>(offset + 1));
}

Text decimal(uint32_t value) {
    // The conversion is signed, so values must stay below 2^31; the ones passed in this file are
    // far smaller.
    return getLongDecString(static_cast<int32_t>(value));
}

// The texts are built by appending, one piece a statement, so that only
// one temporary text lives at a time on the DOS build's small stack.
void appendDecimal(Text& text, uint32_t value) {
    appendText(text, decimal(value));
}

void appendHex(Text& text, uint32_t value, uint8_t digits) {
    appendText(text, getHexNString(value, digits));
    appendChar(text, 'h');
}

// The word brings its own blank: "drive " and 2 give "drive 2".
Text numbered(const char* word, uint8_t number) {
    Text text(word);
    appendDecimal(text, number);
    return text;
}

bool isFdcConfigured(const FdcConfig& config, uint8_t fdc) {
    // The range test comes first and guards the array access, since the FDC number of a drive is a
    // raw byte from the block and can be up to 255.
    return fdc < fdcConfigFdcCount && config.fdcs[fdc].base != 0;
}

Text getDriveString(const FdcConfigDrive& drive) {
    Text text;
    const char* name = getFdcDriveTypeName(drive.type);
    if (name[0] != '\0') {
        appendText(text, name);
    } else {
        // A type without a name is shown by its number, type 5 as "type 05h".
        appendText(text, "type ");
        appendHex(text, drive.type, 2);
    }
    appendText(text, ", FDC ");
    appendDecimal(text, drive.fdc);
    appendText(text, ", physical drive ");
    appendDecimal(text, drive.unit);
    return text;
}

Text getFdcString(const FdcConfigFdc& fdc) {
    if (fdc.base == 0) {
        return Text("not present (base 0)");
    }
    Text text("base ");
    appendHex(text, fdc.base, 4);
    appendText(text, ", IRQ ");
    appendDecimal(text, fdc.irq);
    appendText(text, ", DMA ");
    appendDecimal(text, fdc.dma);
    return text;
}

// "drive N: " and then the problem's words.
Text driveProblem(uint8_t drive) {
    Text text = numbered("drive ", drive);
    appendText(text, ": ");
    return text;
}

// What ends the drive list before a drive: nothing, a drive that is not
// present, or one of a type the Multi-Floppy BIOS does not know (it counts
// the drives up to the first entry it takes for none, and such a type is
// one).
enum DriveListEnd : uint8_t { listGoesOn, listEndsAtAbsentDrive, listEndsAtUnknownType };

void writeDriveProblem(uint8_t index, const FdcConfig& config, DriveListEnd listEnd,
                       void (*writeProblem)(const Text&)) {
    const FdcConfigDrive& drive = config.drives[index];
    Text text = driveProblem(index);
    if (drive.reserved != 0) {
        appendText(text, "reserved byte ");
        appendHex(text, drive.reserved, 2);
        appendText(text, ", must be 00h");
        writeProblem(text);
        text = driveProblem(index);
    }
    if (drive.type == fdcDriveNotPresent) {
        return;
    }
    if (listEnd != listGoesOn) {
        appendText(text, listEnd == listEndsAtAbsentDrive
                             ? "follows a drive that is not present; the list has a hole"
                             : "after a drive of unknown type, where the BIOS stops counting");
        writeProblem(text);
        text = driveProblem(index);
    }
    if (getFdcDriveTypeName(drive.type)[0] == '\0') {
        appendText(text, "unknown drive type ");
        appendHex(text, drive.type, 2);
        writeProblem(text);
        text = driveProblem(index);
    }
    if (drive.unit > highestUnit) {
        appendText(text, "physical drive ");
        appendDecimal(text, drive.unit);
        appendText(text, ", but 0 to 3 exist");
        writeProblem(text);
        text = driveProblem(index);
    }
    if (drive.fdc >= fdcConfigFdcCount) {
        appendText(text, "FDC ");
        appendDecimal(text, drive.fdc);
        appendText(text, ", but only FDC 0 and FDC 1 exist");
        writeProblem(text);
    } else if (!isFdcConfigured(config, drive.fdc)) {
        appendText(text, "on FDC ");
        appendDecimal(text, drive.fdc);
        appendText(text, ", whose base is 0");
        writeProblem(text);
    }
}

void writeDriveProblems(const FdcConfig& config, void (*writeProblem)(const Text&)) {
    DriveListEnd listEnd = listGoesOn;
    for (uint8_t i = 0; i < fdcConfigDriveCount; ++i) {
        writeDriveProblem(i, config, listEnd, writeProblem);
        const uint8_t type = config.drives[i].type;
        if (listEnd == listGoesOn && type == fdcDriveNotPresent) {
            listEnd = listEndsAtAbsentDrive;
        } else if (listEnd == listGoesOn && getFdcDriveTypeName(type)[0] == '\0') {
            listEnd = listEndsAtUnknownType;
        }
    }
}

// "FDC 0 and FDC 1 on IRQ 6 without the sharing flag" and the like.
void writeSharedProblem(const char* what, uint8_t value, void (*writeProblem)(const Text&)) {
    Text text("FDC 0 and FDC 1 ");
    appendText(text, what);
    appendDecimal(text, value);
    appendText(text, " without the sharing flag");
    writeProblem(text);
}

// "FDC 1: IRQ 200, but the PC's IRQs are 0 to 15" and the like.
void writeRangeProblem(uint8_t fdc, const char* what, uint8_t value, const char* range,
                       void (*writeProblem)(const Text&)) {
    Text text = numbered("FDC ", fdc);
    appendText(text, ": ");
    appendText(text, what);
    appendDecimal(text, value);
    appendText(text, range);
    writeProblem(text);
}

void writeFdcRangeProblems(const FdcConfig& config, void (*writeProblem)(const Text&)) {
    for (uint8_t i = 0; i < fdcConfigFdcCount; ++i) {
        const FdcConfigFdc& fdc = config.fdcs[i];
        if (!isFdcConfigured(config, i)) {
            continue;
        }
        if (fdc.irq > highestIrq) {
            writeRangeProblem(i, "IRQ ", fdc.irq, ", but the PC's IRQs are 0 to 15", writeProblem);
        }
        if (fdc.dma > highestDma) {
            writeRangeProblem(i, "DMA ", fdc.dma, ", but the 8-bit DMA channels are 0 to 3",
                              writeProblem);
        }
    }
}

// Two bases that reach the same ports: equal, or equal in the 10 bits the
// PC decodes ("at one base, 03F0h and 13F0h").
void writeOneBaseProblem(uint16_t first, uint16_t second, void (*writeProblem)(const Text&)) {
    if ((first & ioAddressMask) != (second & ioAddressMask)) {
        return;
    }
    Text text("FDC 0 and FDC 1 at one base, ");
    appendHex(text, first, 4);
    if (first != second) {
        appendText(text, " and ");
        appendHex(text, second, 4);
        appendText(text, " (the PC decodes 10 address bits)");
    }
    writeProblem(text);
}

void writeFdcProblems(const FdcConfig& config, void (*writeProblem)(const Text&)) {
    writeFdcRangeProblems(config, writeProblem);
    if (!isFdcConfigured(config, 0) || !isFdcConfigured(config, 1)) {
        return;
    }
    const FdcConfigFdc& first = config.fdcs[0];
    const FdcConfigFdc& second = config.fdcs[1];
    writeOneBaseProblem(first.base, second.base, writeProblem);
    if ((config.flags & fdcFlagShareIrqDma) != 0) {
        return;
    }
    if (first.irq == second.irq) {
        writeSharedProblem("on IRQ ", first.irq, writeProblem);
    }
    if (first.dma == second.dma) {
        writeSharedProblem("on DMA ", first.dma, writeProblem);
    }
}

} // namespace

void readFdcConfig(uint16_t segment, FdcConfig& config) {
    const int16_t timerInt = readIntStub(segment, fdcConfigTimerStubOffset);
    const int16_t bootInt = readIntStub(segment, fdcConfigBootStubOffset);
    // Cleared before the test, so that a caller reusing the structure finds no values of an
    // earlier ROM when there is no block.
    config = FdcConfig{};
    // Both stubs are required as the sign of a configuration block; with either missing, nothing
    // more is read.
    if (timerInt < 0 || bootInt < 0) {
        return;
    }
    config.present = 1;
    config.timerInt = static_cast<uint8_t>(timerInt);
    config.bootInt = static_cast<uint8_t>(bootInt);
    for (uint8_t i = 0; i < fdcConfigDriveCount; ++i) {
        // An entry has four bytes: type, FDC, unit and reserved. Drive 2 therefore starts 8 bytes
        // after the first.
        const uint16_t entry = static_cast<uint16_t>(fdcConfigDrivesOffset + 4 * i);
        FdcConfigDrive& drive = config.drives[i];
        drive.type = peekByte(segment, entry);
        drive.fdc = peekByte(segment, static_cast<uint16_t>(entry + 1));
        drive.unit = peekByte(segment, static_cast<uint16_t>(entry + 2));
        drive.reserved = peekByte(segment, static_cast<uint16_t>(entry + 3));
    }
    for (uint8_t i = 0; i < fdcConfigFdcCount; ++i) {
        // Four bytes here as well, but the first two form one word, the base, followed by IRQ and
        // DMA.
        const uint16_t entry = static_cast<uint16_t>(fdcConfigFdcsOffset + 4 * i);
        FdcConfigFdc& fdc = config.fdcs[i];
        fdc.base = peekWord(segment, entry);
        fdc.irq = peekByte(segment, static_cast<uint16_t>(entry + 2));
        fdc.dma = peekByte(segment, static_cast<uint16_t>(entry + 3));
    }
    config.delay = peekWord(segment, fdcConfigDelayOffset);
    config.flags = peekByte(segment, fdcConfigFlagsOffset);
}

const char* getFdcDriveTypeName(uint8_t type) {
    for (const DriveTypeName& entry : driveTypeNames) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    // An empty text and not null, so callers can test the first character without a null check.
    return "";
}

namespace {

// The delay in seconds with one decimal, "3.0 s". The product is taken in
// 32 bits: in CARDMAP.COM an unsigned int has 16, and 1192 ticks of 55 ms
// would wrap to 0.
void appendSeconds(Text& text, uint16_t delay, FdcDelayUnit unit) {
    const uint32_t milliseconds =
        unit == fdcDelayUnit55Ms ? static_cast<uint32_t>(delay) * 55u : delay;
    const uint32_t tenths = (milliseconds + 50) / 100;
    appendDecimal(text, tenths / 10);
    appendChar(text, '.');
    appendDecimal(text, tenths % 10);
    appendText(text, " s");
}

} // namespace

Text getFdcDelayString(uint16_t delay, FdcDelayUnit unit) {
    Text text;
    if (unit != fdcDelayUnitUnknown) {
        appendSeconds(text, delay, unit);
        return text;
    }
    // A build whose unit is not known: both readings, for the owner to
    // tell from the prompt's real length.
    appendSeconds(text, delay, fdcDelayUnit1Ms);
    appendText(text, " if counted in ms, ");
    appendSeconds(text, delay, fdcDelayUnit55Ms);
    appendText(text, " if in 55 ms ticks");
    return text;
}

Text getFdcFlagsString(uint8_t flags) {
    Text text;
    for (const FlagName& flag : flagNames) {
        if ((flags & flag.bit) != 0) {
            // A separator goes in only when a name is already there, so the text never starts with
            // a comma.
            appendText(text, text.length > 0 ? ", " : "");
            appendText(text, flag.name);
        }
    }
    if ((flags & fdcFlagsReserved) != 0) {
        appendText(text, text.length > 0 ? ", reserved bits " : "reserved bits ");
        // Masked, so that only the reserved bits show and not the named flags listed before them.
        appendHex(text, flags & fdcFlagsReserved, 2);
    }
    return text.length > 0 ? text : Text("none");
}

void writeFdcConfigLines(const FdcConfig& config, FdcDelayUnit unit,
                         void (*writeLine)(const Text& label, const Text& text)) {
    bool anyDrive = false;
    for (uint8_t i = 0; i < fdcConfigDriveCount; ++i) {
        const FdcConfigDrive& drive = config.drives[i];
        if (drive.type != fdcDriveNotPresent) {
            writeLine(numbered("drive ", i), getDriveString(drive));
            anyDrive = true;
        }
    }
    // Keeps the drives from vanishing without a word when every entry is absent.
    if (!anyDrive) {
        writeLine("drives", "none configured");
    }
    for (uint8_t i = 0; i < fdcConfigFdcCount; ++i) {
        // Each FDC gets its line, an absent one with the words for base 0.
        writeLine(numbered("FDC ", i), getFdcString(config.fdcs[i]));
    }
    Text prompt("F2 prompt for ");
    appendText(prompt, getFdcDelayString(config.delay, unit));
    writeLine("prompt", prompt);
    writeLine("flags", getFdcFlagsString(config.flags));
    Text moved("timer handler to INT ");
    appendHex(moved, config.timerInt, 2);
    appendText(moved, ", INT 19h to INT ");
    appendHex(moved, config.bootInt, 2);
    writeLine("moved", moved);
}

// Reports in a fixed order: drives, then the controllers against each other, then the flags. A
// block without problems causes no call at all, so the caller has to handle silence. The block
// should be a present one, as the values are judged without looking at that field.
void writeFdcConfigProblems(const FdcConfig& config, void (*writeProblem)(const Text& problem)) {
    writeDriveProblems(config, writeProblem);
    writeFdcProblems(config, writeProblem);
    if ((config.flags & fdcFlagsReserved) != 0) {
        Text text("reserved flag bits set: ");
        appendHex(text, config.flags & fdcFlagsReserved, 2);
        writeProblem(text);
    }
}
