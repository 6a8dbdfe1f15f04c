// Text and number formatting for the report.
#pragma once

#include <stdint.h>

#include "format/text.h"

Text getHex2String(uint8_t value);
Text getHex4String(uint16_t value);
// The low `digits` nibbles of value, most significant first; positions
// beyond the eighth digit read "0".
Text getHexNString(uint32_t value, uint8_t digits);
Text getByteDecString(uint8_t value, bool stripZeros);
Text stripLeadingZeros(const Text& text);
// A ROM size byte (512-byte units) as "N KB" or "N.5 KB".
Text getSizeKbString(uint8_t sizeByte);
bool isMultipleOf2Kb(uint8_t sizeByte);
// count bytes from segment:offset (offset wrapping within the segment);
// with dotted, bytes below 32 or above 126 become ".".
Text getMemoryString(uint16_t segment, uint16_t offset, int16_t count, bool dotted);
// A byte that a text shows as itself: 32..126.
constexpr bool isPrintableByte(uint8_t byte) {
    return byte >= 32 && byte <= 126;
}
// A byte as a dotted memory text shows it: bytes outside 32..126 as ".".
constexpr uint8_t getDottedByte(uint8_t byte) {
    return isPrintableByte(byte) ? byte : '.';
}
// A byte with only its control meaning taken away: below 32 and 127 as
// ".", 128..255 as they are (the console shows them as its own characters).
constexpr uint8_t getControlDottedByte(uint8_t byte) {
    return byte >= 0x80 ? byte : getDottedByte(byte);
}
Text getSpacesString(int16_t n);
Text getLeftString(const Text& text, int16_t n);
Text getRightString(const Text& text, int16_t n);
// Decimal digits of a signed 32-bit number, with its minus sign.
Text getLongDecString(int32_t value);
