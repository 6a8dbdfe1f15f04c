// Sums and CRC-32 values of memory ranges: a segment and a byte count from
// offset 0; byte i lies at offset i mod 65536.
#pragma once

#include <stdint.h>

#include "format/text.h"

// The additive byte sum modulo 2^32 as 8 upper-case hex digits (the last
// two are the 8-bit checksum); "00000000" for a count of 0; "[Error] " after
// a CRITICAL ERROR block for a negative count.
Text getCs32BitString(uint16_t segment, int32_t count);

// The standard CRC-32 (zip, PNG, Ethernet) of the range; 0 for a count of 0
// and, after a CRITICAL ERROR block on the screen, for a negative count.
int32_t getCrc32longInt(uint16_t segment, int32_t count);
// getCrc32longInt of the first `count` bytes, with that of the first
// `prefixCount` bytes (0 < prefixCount <= count) taken on the way.
int32_t getCrc32longIntAndPrefix(uint16_t segment, int32_t count, int32_t prefixCount,
                                 int32_t& prefixCrc);
