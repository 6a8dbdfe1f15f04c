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
// "release 2.6 (2022-02-14)", "a development build of 2.7a (2023-05-31),
// made before release 2.7", "2.2 as distributed with an XT emulator's disk
// images", or "not a known build (built locally or changed)".
Text getFdcBuildString(const FdcBuild* build);

// For a known build older than the newest release, the line that names that
// release and where it is to be had: "release 2.7 (2025-01-24) is out,
// where the Multi-Floppy BIOS is published"; empty for the newest release
// and for a build that is not known.
Text getFdcNewerReleaseString(const FdcBuild* build);
