// The configuration block of a Multi-Floppy BIOS, read through the
// platform's memory access and told as lines of text.
#include "rommap/fdc_config.h"

#include "format/format.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t intOpcode = 0xCD;
constexpr uint8_t iretOpcode = 0xCF;
constexpr uint8_t highestUnit = 3;

struct DriveTypeName {
    uint8_t type;
    const char* name;
};

constexpr DriveTypeName driveTypeNames[] = {
    {1, "360 KB 5.25\""}, {2, "1.2 MB 5.25\""}, {3, "720 KB 3.5\""},
    {4, "1.44 MB 3.5\""}, {6, "2.88 MB 3.5\""},
};

struct FlagName {
    uint8_t bit;
    const char* name;
};

constexpr FlagName flagNames[] = {
    {fdcFlagShareIrqDma, "IRQ and DMA shared"},
    {fdcFlagPromptAtInit, "prompt at start-up"},
    {fdcFlagPromptOnBoot, "prompt on boot"},
    {fdcFlagOwnIpl, "own IPL"},
};

// "CD xx CF" at offset: the interrupt number xx, or -1 without the stub.
int16_t readIntStub(uint16_t segment, uint16_t offset) {
    if (peekByte(segment, offset) != intOpcode ||
        peekByte(segment, static_cast<uint16_t>(offset + 2)) != iretOpcode) {
        return -1;
    }
    return peekByte(segment, static_cast<uint16_t>(offset + 1));
}

Text decimal(uint32_t value) {
    return getLongDecString(static_cast<int32_t>(value));
}

Text driveLabel(uint8_t drive) {
    return Text("drive ") + decimal(drive);
}

Text fdcName(uint8_t fdc) {
    return Text("FDC ") + decimal(fdc);
}

bool isFdcConfigured(const FdcConfig& config, uint8_t fdc) {
    return fdc < fdcConfigFdcCount && config.fdcs[fdc].base != 0;
}

Text getDriveString(const FdcConfigDrive& drive) {
    const char* name = getFdcDriveTypeName(drive.type);
    Text text = name[0] != '\0' ? Text(name) : Text("type ") + getHex2String(drive.type) + "h";
    return text + ", " + fdcName(drive.fdc) + ", physical drive " + decimal(drive.unit);
}

Text getFdcString(const FdcConfigFdc& fdc) {
    if (fdc.base == 0) {
        return Text("not present (base 0)");
    }
    return Text("base ") + getHexNString(fdc.base, 3) + "h, IRQ " + decimal(fdc.irq) + ", DMA " +
           decimal(fdc.dma);
}

void writeDriveProblems(const FdcConfig& config, void (*writeProblem)(const Text&)) {
    bool gapSeen = false;
    for (uint8_t i = 0; i < fdcConfigDriveCount; ++i) {
        const FdcConfigDrive& drive = config.drives[i];
        const Text label = driveLabel(i);
        if (drive.reserved != 0) {
            writeProblem(label + ": reserved byte " + getHex2String(drive.reserved) +
                         "h, must be 00h");
        }
        if (drive.type == fdcDriveNotPresent) {
            gapSeen = true;
            continue;
        }
        if (gapSeen) {
            writeProblem(label + ": follows a drive that is not present; the list has a hole");
        }
        if (getFdcDriveTypeName(drive.type)[0] == '\0') {
            writeProblem(label + ": unknown drive type " + getHex2String(drive.type) + "h");
        }
        if (drive.unit > highestUnit) {
            writeProblem(label + ": physical drive " + decimal(drive.unit) + ", but 0 to 3 exist");
        }
        if (drive.fdc >= fdcConfigFdcCount) {
            writeProblem(label + ": " + fdcName(drive.fdc) + ", but only FDC 0 and FDC 1 exist");
        } else if (!isFdcConfigured(config, drive.fdc)) {
            writeProblem(label + ": on " + fdcName(drive.fdc) + ", whose base is 0");
        }
    }
}

void writeFdcProblems(const FdcConfig& config, void (*writeProblem)(const Text&)) {
    if (!isFdcConfigured(config, 0) || !isFdcConfigured(config, 1)) {
        return;
    }
    const FdcConfigFdc& first = config.fdcs[0];
    const FdcConfigFdc& second = config.fdcs[1];
    const Text both = Text("FDC 0 and FDC 1 ");
    if (first.base == second.base) {
        writeProblem(both + "at one base, " + getHexNString(first.base, 3) + "h");
    }
    if ((config.flags & fdcFlagShareIrqDma) != 0) {
        return;
    }
    if (first.irq == second.irq) {
        writeProblem(both + "on IRQ " + decimal(first.irq) + " without the sharing flag");
    }
    if (first.dma == second.dma) {
        writeProblem(both + "on DMA " + decimal(first.dma) + " without the sharing flag");
    }
}

} // namespace

void readFdcConfig(uint16_t segment, FdcConfig& config) {
    const int16_t timerInt = readIntStub(segment, fdcConfigTimerStubOffset);
    const int16_t bootInt = readIntStub(segment, fdcConfigBootStubOffset);
    config = FdcConfig{};
    if (timerInt < 0 || bootInt < 0) {
        return;
    }
    config.present = 1;
    config.timerInt = static_cast<uint8_t>(timerInt);
    config.bootInt = static_cast<uint8_t>(bootInt);
    for (uint8_t i = 0; i < fdcConfigDriveCount; ++i) {
        const uint16_t entry = static_cast<uint16_t>(fdcConfigDrivesOffset + 4 * i);
        FdcConfigDrive& drive = config.drives[i];
        drive.type = peekByte(segment, entry);
        drive.fdc = peekByte(segment, static_cast<uint16_t>(entry + 1));
        drive.unit = peekByte(segment, static_cast<uint16_t>(entry + 2));
        drive.reserved = peekByte(segment, static_cast<uint16_t>(entry + 3));
    }
    for (uint8_t i = 0; i < fdcConfigFdcCount; ++i) {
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
    return "";
}

Text getFdcDelayString(uint16_t delay, FdcDelayUnit unit) {
    if (unit == fdcDelayUnitUnknown) {
        return Text("word ") + getHex4String(delay) + "h, unit not known for this build";
    }
    const uint32_t milliseconds = unit == fdcDelayUnit55Ms ? delay * 55u : delay;
    const uint32_t tenths = (milliseconds + 50) / 100;
    return decimal(tenths / 10) + "." + decimal(tenths % 10) + " s";
}

Text getFdcFlagsString(uint8_t flags) {
    Text text;
    for (const FlagName& flag : flagNames) {
        if ((flags & flag.bit) != 0) {
            text = text + (text.length > 0 ? ", " : "") + flag.name;
        }
    }
    if ((flags & fdcFlagsReserved) != 0) {
        text = text + (text.length > 0 ? ", " : "") + "reserved bits " +
               getHex2String(flags & fdcFlagsReserved) + "h";
    }
    return text.length > 0 ? text : Text("none");
}

void writeFdcConfigLines(const FdcConfig& config, FdcDelayUnit unit,
                         void (*writeLine)(const Text& label, const Text& text)) {
    bool anyDrive = false;
    for (uint8_t i = 0; i < fdcConfigDriveCount; ++i) {
        const FdcConfigDrive& drive = config.drives[i];
        if (drive.type != fdcDriveNotPresent) {
            writeLine(driveLabel(i), getDriveString(drive));
            anyDrive = true;
        }
    }
    if (!anyDrive) {
        writeLine("drives", "none configured");
    }
    for (uint8_t i = 0; i < fdcConfigFdcCount; ++i) {
        writeLine(fdcName(i), getFdcString(config.fdcs[i]));
    }
    writeLine("prompt", Text("F2 prompt for ") + getFdcDelayString(config.delay, unit));
    writeLine("flags", getFdcFlagsString(config.flags));
    writeLine("moved", Text("timer handler to INT ") + getHex2String(config.timerInt) +
                           "h, INT 19h to INT " + getHex2String(config.bootInt) + "h");
}

void writeFdcConfigProblems(const FdcConfig& config, void (*writeProblem)(const Text& problem)) {
    writeDriveProblems(config, writeProblem);
    writeFdcProblems(config, writeProblem);
    if ((config.flags & fdcFlagsReserved) != 0) {
        writeProblem(Text("reserved flag bits set: ") +
                     getHex2String(config.flags & fdcFlagsReserved) + "h");
    }
}
