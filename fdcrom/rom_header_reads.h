// The fields of an expansion ROM's header (rom_header.h) read from the
// examined address space, where the BIOS reads them.
#pragma once

#include <stdint.h>

#include "fdcrom/rom_header.h"
#include "platform/platform.h"

// The size byte of the ROM at `segment`: the one read of the declared size,
// for the report's checks of the ROM found and for the ROM map.
inline uint8_t readRomSizeByte(uint16_t segment) {
    return peekByte(segment, romSizeOffset);
}
