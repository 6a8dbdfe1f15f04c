// The configuration block of a Multi-Floppy BIOS: which drives and floppy
// controllers the ROM is set up for, as the owner's configuration program
// wrote it into the last 64 bytes of the 8 KB image. Releases before 2.6
// have no such block; the two interrupt stubs "INT xx; IRET" at its end
// tell that it is there.
#pragma once

#include <stdint.h>

#include "format/text.h"

// Offsets in the ROM image.
constexpr uint16_t fdcConfigFixOffset = 0x1FC0;    // the checksum correction byte
constexpr uint16_t fdcConfigDrivesOffset = 0x1FC1; // 8 entries of 4 bytes
constexpr uint16_t fdcConfigFdcsOffset = 0x1FE1;   // 2 entries of 4 bytes
constexpr uint16_t fdcConfigDelayOffset = 0x1FE9;  // word: the F2 prompt's delay
constexpr uint16_t fdcConfigFlagsOffset = 0x1FEB;
constexpr uint16_t fdcConfigTimerStubOffset = 0x1FEC; // CD xx CF: the moved timer handler
constexpr uint16_t fdcConfigBootStubOffset = 0x1FEF;  // CD xx CF: the moved INT 19h

constexpr uint8_t fdcConfigDriveCount = 8;
constexpr uint8_t fdcConfigFdcCount = 2;

// Drive types of byte 0 of a drive entry.
constexpr uint8_t fdcDriveNotPresent = 0;

// Bits of the flags byte.
constexpr uint8_t fdcFlagShareIrqDma = 0x01;
constexpr uint8_t fdcFlagPromptAtInit = 0x02;
constexpr uint8_t fdcFlagPromptOnBoot = 0x04;
constexpr uint8_t fdcFlagOwnIpl = 0x08;
constexpr uint8_t fdcFlagsReserved = 0xF0;

struct FdcConfigDrive {
    uint8_t type;     // 0 not present, 1 to 4 and 6 known types
    uint8_t fdc;      // 0 primary, 1 secondary
    uint8_t unit;     // physical drive 0 to 3 on that controller
    uint8_t reserved; // must be 0
};

struct FdcConfigFdc {
    uint16_t base; // I/O base address; 0 for a controller that is not there
    uint8_t irq;
    uint8_t dma;
};

struct FdcConfig {
    uint8_t present; // both stubs found: the rest of the fields are read
    FdcConfigDrive drives[fdcConfigDriveCount];
    FdcConfigFdc fdcs[fdcConfigFdcCount];
    uint16_t delay; // the prompt's delay, in the release's unit
    uint8_t flags;
    uint8_t timerInt; // the interrupt the timer handler is moved to
    uint8_t bootInt;  // the interrupt INT 19h is moved to
};

// How a release counts the prompt's delay.
enum FdcDelayUnit : uint8_t { fdcDelayUnitUnknown, fdcDelayUnit55Ms, fdcDelayUnit1Ms };

// Reads the block of the ROM at segment; present is 0 without the stubs.
void readFdcConfig(uint16_t segment, FdcConfig& config);

// The name of a drive type ("1.44 MB 3.5\""), or empty for an unknown one.
const char* getFdcDriveTypeName(uint8_t type);

// The delay as seconds with one decimal ("3.0 s"); for a build whose unit
// is not known, both readings ("3.0 s if counted in ms, 165.0 s if in 55 ms
// ticks").
Text getFdcDelayString(uint16_t delay, FdcDelayUnit unit);

// Each line of the decoded block, as "label", "text" pairs: the drives in
// order, each controller, the prompt's delay, the flags, the moved
// interrupts. The label is at most 8 characters.
void writeFdcConfigLines(const FdcConfig& config, FdcDelayUnit unit,
                         void (*writeLine)(const Text& label, const Text& text));

// Every problem of the block, one text each, in the order of the fields.
void writeFdcConfigProblems(const FdcConfig& config, void (*writeProblem)(const Text& problem));

// The names of the flags that are set, "none" for none.
Text getFdcFlagsString(uint8_t flags);
