// The known builds of the Multi-Floppy BIOS, keyed by the CRC-32 of the
// ROM's code: its first 1F80h bytes, which the owner's configuration
// changes leave alone (the report's CRC-32 line of the first 8064 bytes).
#pragma once

#include <stdint.h>

#include "fdcrom/fdc_rom.h"
#include "format/text.h"
#include "rommap/fdc_config.h"

// A release, a development build, or a build known only as some other
// program ships it.
enum FdcBuildKind : uint8_t { fdcRelease, fdcDevelopmentBuild, fdcDistributedBuild };

struct FdcBuild {
    uint32_t codeCrc;
    const char* version; // the version text the build carries, "2.7"
    uint8_t kind;        // FdcBuildKind
    const char* date;    // "2025-01-24"; a range of days as "2025-01-23/24"
    uint8_t delayUnit;   // FdcDelayUnit of the prompt's delay
};

extern const FdcBuild fdcBuilds[];
extern const uint16_t fdcBuildCount;

// The row whose key is codeCrc, or nullptr.
const FdcBuild* findFdcBuild(uint32_t codeCrc);

// One line on the build: "release 2.7 (2025-01-24), the newest release",
// "release 2.6 (2022-02-14); release 2.7 is newer", "a development build
// of 2.7 (2025-01-23/24); release 2.7 is newer", "2.2 as distributed with
// an XT emulator's disk images; release 2.7 is newer", or "not a known
// build (built locally or changed)".
Text getFdcBuildString(const FdcBuild* build);
