// --extract: the bytes of a ROM, by the size its header declares, or of a
// range, taken out of the composed address space into a new file, never
// over an existing one. A file is complete or gone: one that a failure or
// a Ctrl-C interrupts is removed.
#include "platform/host/extract.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "platform/host/address_space.h"
#include "platform/platform.h"

namespace {

uint8_t byteAt(uint32_t address) {
    return peekByte(static_cast<uint16_t>(address >> 4), static_cast<uint16_t>(address & 0xF));
}

// The range an extraction takes: as given, or the ROM at its start by its
// size byte (in 512-byte units), cut at FFFFF.
bool rangeOf(const Extraction& extraction, uint32_t& end, std::string& error) {
    if (extraction.end != 0) {
        end = extraction.end;
        return true;
    }
    const uint32_t start = extraction.start;
    if (start + 2 >= addressSpaceSize || byteAt(start) != 0x55 || byteAt(start + 1) != 0xAA) {
        error = extraction.option + ": no ROM starts at " + addressText(start) +
                " (no 55h AAh there; cardpeek --rom-map lists the ROMs, or give a range such as " +
                addressText(start) + "-" +
                addressText(std::min(start + 0x1FFF, addressSpaceSize - 1)) + ")";
        return false;
    }
    const uint32_t size = byteAt(start + 2) * 512u;
    if (size == 0) {
        error = extraction.option + ": the ROM at " + addressText(start) +
                " declares size 0; give a range such as " + addressText(start) + "-" +
                addressText(std::min(start + 0x1FFF, addressSpaceSize - 1));
        return false;
    }
    end = std::min(start + size, addressSpaceSize) - 1;
    return true;
}

bool writeImage(const Extraction& extraction, uint32_t end, std::string& error) {
    std::vector<char> bytes;
    for (uint32_t address = extraction.start; address <= end; ++address) {
        bytes.push_back(static_cast<char>(byteAt(address)));
    }
    std::string reason;
    if (!writeNewFile(extraction.file, bytes.data(), bytes.size(), reason)) {
        error = extraction.option + ": " + reason;
        return false;
    }
    return true;
}

} // namespace

bool extractImages(const MachineOptions& options, std::string& error) {
    for (const Extraction& extraction : options.extractions) {
        uint32_t end = 0;
        if (!rangeOf(extraction, end, error) || !writeImage(extraction, end, error)) {
            return false;
        }
        const uint32_t size = end - extraction.start + 1;
        fprintf(stdout, "%s: %s-%s, %u bytes\n", printable(extraction.file).c_str(),
                addressText(extraction.start).c_str(), addressText(end).c_str(),
                static_cast<unsigned>(size));
    }
    return true;
}
