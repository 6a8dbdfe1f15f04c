// The table of known Multi-Floppy BIOS builds, as data, and the line that
// names a build. Release 2.7 counts its prompt's delay in milliseconds,
// the releases before it in timer ticks of 55 ms; a development build
// keeps the unit of the release it came before only where that is certain.
#include "rommap/fdc_releases.h"

namespace {

constexpr char newestVersion[] = "2.7";

constexpr uint8_t ticks = fdcDelayUnit55Ms;
constexpr uint8_t ms = fdcDelayUnit1Ms;
constexpr uint8_t unknown = fdcDelayUnitUnknown;

bool sameText(const char* left, const char* right) {
    while (*left != '\0' && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

} // namespace

const FdcBuild fdcBuilds[] = {
    {0x011EF56C, "2.7", fdcRelease, "2025-01-24", ms},
    {0x0B36E845, "2.6", fdcRelease, "2022-02-14", ticks},
    {0x74976021, "2.5", fdcRelease, "2022-01-20", ticks},
    {0xF8BFED72, "2.4", fdcRelease, "2022-01-19", ticks},
    {0xD09CA2A5, "2.2", fdcDistributedBuild, "", ticks},
    {0x60050FFF, "2.7a", fdcDevelopmentBuild, "2022-10-13", unknown},
    {0xE4A71EFB, "2.7a", fdcDevelopmentBuild, "2022-10-13", unknown},
    {0xCB9F2167, "2.7a", fdcDevelopmentBuild, "2023-05-31", unknown},
    {0x3FA59728, "2.7", fdcDevelopmentBuild, "2025-01-23/24", unknown},
    {0xEF39D06B, "2.7", fdcDevelopmentBuild, "2025-01-23/24", unknown},
    {0x38CAB5A1, "2.7", fdcDevelopmentBuild, "2025-01-23/24", unknown},
    {0x5E8FA768, "2.7", fdcDevelopmentBuild, "2025-01-23/24", unknown},
    {0x1E6D5FD5, "2.7", fdcDevelopmentBuild, "2025-01-23/24", unknown},
    {0xB15C049A, "2.6", fdcDevelopmentBuild, "2025-01-17", unknown},
    {0x20A58F16, "2.5", fdcDevelopmentBuild, "2022-01-20/21", ticks},
    {0x9BD87012, "2.5", fdcDevelopmentBuild, "2022-01-20/21", ticks},
    {0x6F4B529B, "2.5", fdcDevelopmentBuild, "2022-01-20/21", ticks},
    {0x3648141E, "2.4", fdcDevelopmentBuild, "2022-01-19/20", ticks},
    {0x2C354C24, "2.4", fdcDevelopmentBuild, "2022-01-19/20", ticks},
    {0x9C877601, "2.4", fdcDevelopmentBuild, "2022-01-19/20", ticks},
};

const uint16_t fdcBuildCount = sizeof(fdcBuilds) / sizeof(fdcBuilds[0]);

const FdcBuild* findFdcBuild(uint32_t codeCrc) {
    for (uint16_t i = 0; i < fdcBuildCount; ++i) {
        if (fdcBuilds[i].codeCrc == codeCrc) {
            return &fdcBuilds[i];
        }
    }
    return nullptr;
}

namespace {

bool isNewestRelease(const FdcBuild& build) {
    return build.kind == fdcRelease && sameText(build.version, newestVersion);
}

const FdcBuild* findNewestRelease() {
    for (uint16_t i = 0; i < fdcBuildCount; ++i) {
        if (isNewestRelease(fdcBuilds[i])) {
            return &fdcBuilds[i];
        }
    }
    return nullptr;
}

} // namespace

Text getFdcBuildString(const FdcBuild* build) {
    if (build == nullptr) {
        return Text("not a known build (built locally or changed)");
    }
    if (build->kind == fdcDistributedBuild) {
        return Text(build->version) + " as distributed with an XT emulator's disk images";
    }
    Text text = Text(build->kind == fdcRelease ? "release " : "a development build of ") +
                build->version + " (" + build->date + ")";
    if (isNewestRelease(*build)) {
        return text + ", the newest release";
    }
    // A development build's version may read as newer than the release
    // ("2.7a"), but every known build came before the newest release.
    return build->kind == fdcDevelopmentBuild ? text + ", made before release " + newestVersion
                                              : text;
}

Text getFdcNewerReleaseString(const FdcBuild* build) {
    const FdcBuild* newest = findNewestRelease();
    if (build == nullptr || newest == nullptr || build == newest) {
        return Text();
    }
    return Text("release ") + newest->version + " (" + newest->date +
           ") is out, where the Multi-Floppy BIOS is published";
}
