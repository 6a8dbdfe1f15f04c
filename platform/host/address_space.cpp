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
#include "platform/host/saved_memory.h"
#include "platform/host/snapshot.h"

std::string addressText(uint32_t address) {
    char text[8];
    snprintf(text, sizeof text, "%05X", static_cast<unsigned>(address));
    return text;
}

namespace {

// A file given as a dump that is not one from 00000: a saved memory of
// CARDMAP /SAVE, or an image of C0000 to FFFFF alone (as CARDMAP.BIN once
// was): 256 KB that end as the upper memory does, with the far jump (EAh)
// of the processor's start address FFFF0 at its offset 3FFF0. The line
// that names the right option, or empty.
std::string otherKindOfImage(const std::string& file, const uint8_t* image, uint32_t length) {
    if (startsAsSavedMemory(image, length)) {
        return "--from-dump " + file +
               ": a memory saved by CARDMAP /SAVE, not a dump from 00000; read it with "
               "--from-save " +
               file;
    }
    constexpr uint32_t upperMemorySize = addressSpaceSize - 0xC0000;
    constexpr uint32_t startJumpAt = 0xFFFF0 - 0xC0000;
    if (length == upperMemorySize && image[startJumpAt] == 0xEA) {
        return "--from-dump " + file +
               ": 262144 bytes, the size of upper memory (C0000 to FFFFF) alone, not a dump "
               "from 00000; place it with --rom C0000=" +
               file;
    }
    return "";
}

const char* cpuClassName(CpuModel model) {
    switch (model) {
    case CpuModel::Class8086:
        return "the 8086 class";
    case CpuModel::Class80286:
        return "the 80286";
    case CpuModel::Class80386:
    case CpuModel::Live:
        break;
    }
    return "80386 or later";
}

// An explicit --cpu is taken over the class that the saved memory names;
// where the two differ, a line says so.
void noteCpuOverSave(const MachineOptions& options, std::vector<std::string>& notices) {
    if (options.cpu == CpuModel::Live || options.cpu == savedMemoryCpu()) {
        return;
    }
    notices.push_back("--cpu " + options.cpuSpelling + ": --from-save " + options.saveFile +
                      " was saved on a machine whose FLAGS test found " +
                      cpuClassName(savedMemoryCpu()) + "; the report takes --cpu, " +
                      cpuClassName(options.cpu));
}

bool composeImage(const MachineOptions& options, std::string& error,
                  std::vector<std::string>& notices, RomImageNotices noteRomImage) {
    std::string reason;
    uint32_t length = 0;
    if (!options.dumpFile.empty()) {
        if (!readImage(options.dumpFile, snapshot, addressSpaceSize, length, reason)) {
            error = "--from-dump " + options.dumpFile + ": " + reason;
            return false;
        }
        // A saved upper memory taken for a dump from 00000 would put the
        // card's ROM at 10000: said, and under --check refused.
        if (const std::string other = otherKindOfImage(options.dumpFile, snapshot, length);
            !other.empty()) {
            if (options.check) {
                error = other + " (--check judges no such run)";
                return false;
            }
            notices.push_back(other);
        } else if (length < addressSpaceSize) {
            // A cut transfer would otherwise look like a machine with less in it.
            notices.push_back("--from-dump " + options.dumpFile + ": " + sizeText(length) +
                              ", covering " + addressText(0) + " to " + addressText(length - 1) +
                              " only; " + addressText(length) + " to FFFFF reads FFh");
        }
    }
    // What the dump does not cover reads FFh, like an empty ROM socket.
    memset(snapshot + length, 0xFF, addressSpaceSize - length);
    if (!options.saveFile.empty() &&
        !readSavedMemory(options.saveFile, snapshot, reason, notices)) {
        error = "--from-save " + options.saveFile + ": " + reason;
        return false;
    }
    if (!options.saveFile.empty()) {
        noteCpuOverSave(options, notices);
    }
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
