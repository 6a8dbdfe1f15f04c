// Hex, decimal and size texts, memory contents as text, blanks and
// substrings: pure functions over texts and the address space.
#include "format/format.h"

#include "platform/platform.h"

namespace {

// Turns numbers, ROM size bytes and memory into Text values returned by value. The hex forms share
// one digit loop that writes into chars directly, while most others go through appendChar, which
// drops what exceeds the capacity. The size text builds on the decimal form and its zero
// stripping.
constexpr char hexDigits[] = "0123456789ABCDEF";

} // namespace

Text getHexNString(uint32_t value, uint8_t digits) {
    Text result;
    result.length = digits;
    // Fills from the right, lowest nibble first: 1A3h gives "01A3" with 4 digits and "A3" with 2.
    // The index must be signed, since the loop ends at -1.
    for (int16_t position = digits - 1; position >= 0; --position) {
        result.chars[position] = hexDigits[value & 0x0Fu];
        value >>= 4;
    }
    return result;
}

Text getHex2String(uint8_t value) {
    return getHexNString(value, 2);
}

Text getHex4String(uint16_t value) {
    return getHexNString(value, 4);
}

Text getByteDecString(uint8_t value, bool stripZeros) {
    Text result;
    static constexpr uint8_t powers[3] = {100, 10, 1};
    uint8_t remaining = value;
    for (uint8_t power : powers) {
        const uint8_t digit = remaining / power;
        appendChar(result, static_cast<char>('0' + digit));
        remaining = static_cast<uint8_t>(remaining - digit * power);
    }
    return stripZeros ? stripLeadingZeros(result) : result;
}

Text stripLeadingZeros(const Text& text) {
    uint16_t first = 0;
    while (first < text.length && text.chars[first] == '0') {
        ++first;
    }
    // All zeros, such as "000", keep one digit; an empty text stays empty.
    if (text.length > 0 && first == text.length) {
        return Text("0");
    }
    Text result;
    for (uint16_t i = first; i < text.length; ++i) {
        appendChar(result, text.chars[i]);
    }
    return result;
}

Text getSizeKbString(uint8_t sizeByte) {
    // Two units make 1 KB, so an odd byte leaves half: 65 gives "32.5 KB".
    Text result = getByteDecString(sizeByte / 2, true);
    if (sizeByte & 1) {
        result = result + ".5";
    }
    return result + " KB";
}

bool isMultipleOf2Kb(uint8_t sizeByte) {
    // Four 512-byte units make 2 KB, so the low two bits must be clear; 0 passes too.
    return (sizeByte & 0x03) == 0;
}

Text getMemoryString(uint16_t segment, uint16_t offset, int16_t count, bool dotted) {
    Text result;
    // Stopping at a full text also ends the memory reads; a count of 0 or less reads nothing.
    for (int16_t i = 0; i < count && result.length < textCapacity; ++i) {
        uint8_t byte = peekByte(segment, static_cast<uint16_t>(offset + i));
        if (dotted) {
            byte = getDottedByte(byte);
        }
        appendChar(result, static_cast<char>(byte));
    }
    return result;
}

Text getSpacesString(int16_t n) {
    Text result;
    for (int16_t i = 0; i < n && result.length < textCapacity; ++i) {
        appendChar(result, ' ');
    }
    return result;
}

Text getLeftString(const Text& text, int16_t n) {
    Text result = text;
    if (n <= 0) {
        result.length = 0;
    } else if (n < text.length) {
        result.length = static_cast<uint8_t>(n);
    }
    return result;
}

Text getRightString(const Text& text, int16_t n) {
    if (n <= 0) {
        return Text();
    }
    if (n >= text.length) {
        return text;
    }
    Text result;
    // For 8 characters and n = 2, copying starts at index 6.
    for (uint16_t i = text.length - n; i < text.length; ++i) {
        appendChar(result, text.chars[i]);
    }
    return result;
}

Text getLongDecString(int32_t value) {
    // Digits are taken from the magnitude as unsigned, so the most negative
    // value has a digit string too.
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Ten digits are enough: the largest magnitude is 2147483648.
    char digits[10];
    uint8_t count = 0;
    // The body runs once even for 0, which gives "0".
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    Text result;
    if (value < 0) {
        appendChar(result, '-');
    }
    // The digits were stored lowest first, so they are appended backwards.
    while (count > 0) {
        appendChar(result, digits[--count]);
    }
    return result;
}
