// The notices about a ROM image placed with --rom (image_notices.cpp),
// which the composition of the address space asks for each one.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/options.h"

// Adds a line to `notices` for an image that is shorter than its size byte
// declares, and one for an image that holds one block several times.
void noteRomImage(const RomPlacement& rom, const uint8_t* image, uint32_t length,
                  std::vector<std::string>& notices);
