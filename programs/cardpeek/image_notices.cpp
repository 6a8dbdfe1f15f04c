// What the program says on standard error about a ROM image that it
// accepts but that is most likely not what the user meant.
#include <string.h>

#include <algorithm>

#include "fdcrom/rom_header.h"
#include "platform/host/image_files.h"
#include "programs/cardpeek/image_notices.h"

namespace {

bool hasRomMark(const uint8_t* image, uint32_t length) {
    return length > romSizeOffset && isRomMark(image[romMarkOffset], image[romMarkOffset + 1]);
}

// A ROM image that ends before the size its own header declares: a cut
// transfer or read-out. The report then judges whatever lies behind the
// image as the rest of the ROM, and finds a bad checksum or no ROM at all.
void noteShortRom(const RomPlacement& rom, const uint8_t* image, uint32_t length,
                  std::vector<std::string>& notices) {
    if (!hasRomMark(image, length)) {
        return;
    }
    const uint32_t declared = static_cast<uint32_t>(romSizeBytes(image[romSizeOffset]));
    if (length >= declared) {
        return;
    }
    notices.push_back(rom.option + ": " + sizeText(length) + ", but its size byte declares " +
                      std::to_string(declared) +
                      "; the rest of the ROM is missing from the image (a cut transfer or "
                      "read-out?)");
}

// The smallest block, a multiple of 2 KB, that the whole image repeats at
// least twice; 0 for none. An image of one byte value throughout (an erased
// EEPROM) is left out: it holds no ROM to repeat.
uint32_t repeatedBlock(const uint8_t* image, uint32_t length) {
    if (std::all_of(image, image + length, [image](uint8_t byte) { return byte == image[0]; })) {
        return 0;
    }
    for (uint32_t block = romBoundaryBytes; block <= length / 2; block += romBoundaryBytes) {
        if (length % block != 0) {
            continue;
        }
        if (memcmp(image, image + block, length - block) == 0) {
            return block;
        }
    }
    return 0;
}

// A read-out of an EEPROM larger than the part that the card decodes holds
// the ROM once for each such part: the report then finds it at several
// addresses.
void noteRepeatedRom(const RomPlacement& rom, const uint8_t* image, uint32_t length,
                     std::vector<std::string>& notices) {
    const uint32_t block = repeatedBlock(image, length);
    if (block == 0) {
        return;
    }
    notices.push_back(rom.option + ": " + sizeText(length) + ", the same " + std::to_string(block) +
                      "-byte block " + std::to_string(length / block) +
                      " times: the card decodes only part of an EEPROM, so a read-out of a "
                      "larger one holds the ROM once for each part; place one copy (its first " +
                      std::to_string(block) + " bytes)");
}

} // namespace

void noteRomImage(const RomPlacement& rom, const uint8_t* image, uint32_t length,
                  std::vector<std::string>& notices) {
    noteShortRom(rom, image, length, notices);
    noteRepeatedRom(rom, image, length, notices);
}
