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

// Whether the image's bytes sum to 0 in 8 bits, as a whole ROM's do over
// the size it declares: the check by which the BIOS accepts a ROM.
bool sumsToZero(const uint8_t* image, uint32_t length) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum = static_cast<uint8_t>(sum + image[i]);
    }
    return sum == 0;
}

// A ROM image that ends before the size its own header declares. The
// report then judges whatever lies behind the image as the rest of the ROM,
// and finds a bad checksum or no ROM at all. Where the bytes that are there
// do not sum to 0, the rest of the ROM is missing: a cut transfer or
// read-out. Where they do, the image is a whole ROM whose size byte
// declares more than it holds, and no transfer is to blame.
void noteShortRom(const RomPlacement& rom, const uint8_t* image, uint32_t length,
                  std::vector<std::string>& notices) {
    if (!hasRomMark(image, length)) {
        return;
    }
    const uint32_t declared = static_cast<uint32_t>(romSizeBytes(image[romSizeOffset]));
    if (length >= declared) {
        return;
    }
    const std::string start = rom.option + ": " + sizeText(length) +
                              ", but its size byte declares " + std::to_string(declared);
    if (sumsToZero(image, length)) {
        notices.push_back(start +
                          "; the image sums to 0 as a whole ROM does, so its size byte declares "
                          "more than it holds: the BIOS and the report take the " +
                          sizeText(declared - length) + " after it as part of the ROM");
        return;
    }
    notices.push_back(start + "; the rest of the ROM is missing from the image (a cut transfer or "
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
