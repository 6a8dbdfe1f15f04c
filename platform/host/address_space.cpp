// The examined PC's real-mode address space: one 1 MiB snapshot, composed
// once at start-up from image files or copied from a memory device, so that
// every read during the run is stable and cannot fail. This file composes
// it; the snapshot and its reads are snapshot.cpp, the image files
// image_files.cpp, the memory device memory_device.cpp, --dump-bin
// dump_file.cpp.
#include <stdio.h>
#include <string.h>

#include "platform/host/address_space.h"
#include "platform/host/image_files.h"
#include "platform/host/memory_device.h"
#include "platform/host/snapshot.h"

std::string addressText(uint32_t address) {
    char text[8];
    snprintf(text, sizeof text, "%05X", static_cast<unsigned>(address));
    return text;
}

namespace {

bool composeImage(const MachineOptions& options, std::string& error,
                  std::vector<std::string>& notices, RomImageNotices noteRomImage) {
    std::string reason;
    uint32_t length = 0;
    if (!options.dumpFile.empty()) {
        if (!readImage(options.dumpFile, snapshot, addressSpaceSize, length, reason)) {
            error = "--from-dump " + options.dumpFile + ": " + reason;
            return false;
        }
        // A cut transfer would otherwise look like a machine with less in it.
        if (length < addressSpaceSize) {
            notices.push_back("--from-dump " + options.dumpFile + ": " + sizeText(length) +
                              ", covering " + addressText(0) + " to " + addressText(length - 1) +
                              " only; " + addressText(length) + " to FFFFF reads FFh");
        }
    }
    // What the dump does not cover reads FFh, like an empty ROM socket.
    memset(snapshot + length, 0xFF, addressSpaceSize - length);
    // Read each image aside first so a failed one leaves no half placement.
    static uint8_t image[addressSpaceSize];
    for (const RomPlacement& rom : options.roms) {
        if (!readImage(rom.file, image, addressSpaceSize, length, reason)) {
            error = rom.option + ": " + reason;
            return false;
        }
        uint32_t address = rom.isBios ? addressSpaceSize - length : rom.address;
        if (!rom.isBios && address + length > addressSpaceSize) {
            error = rom.option + ": a ROM of " + sizeText(length) +
                    " at this address does not fit below 100000 (it may hold at most " +
                    sizeText(addressSpaceSize - address) + ")";
            return false;
        }
        memcpy(snapshot + address, image, length);
        if (!rom.isBios && noteRomImage != nullptr) {
            noteRomImage(rom, image, length, notices);
        }
    }
    return true;
}

} // namespace

bool composeAddressSpace(const MachineOptions& options, std::string& error,
                         std::vector<std::string>& notices, RomImageNotices noteRomImage) {
    notices.clear();
    mapSnapshot();
    if (options.source == SourceKind::Image) {
        return composeImage(options, error, notices, noteRomImage);
    }
    return readLive(options, error, notices);
}
