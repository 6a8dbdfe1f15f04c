// What the DOS test helpers share: messages on standard output, the
// parameters as NUL-terminated names, hexadecimal numbers, writes into the
// address space.
#pragma once

#include <stdint.h>

#include "platform/dos/dos.h"
#include "platform/platform.h"

inline void say(const char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    uint16_t ignored = 0;
    dosWrite(1, text, length, ignored);
}

// Says the text and a line end, then ends the helper with `code`.
[[noreturn]] inline void fail(const char* text, uint8_t code) {
    say(text);
    say("\r\n");
    exitProgram(code);
}

// Parameter `position` as a NUL-terminated text in `buffer` (128 bytes).
inline char* parameterText(uint16_t position, char* buffer) {
    uint8_t length = 0;
    const char* chars = commandParameter(position, length);
    for (uint8_t i = 0; i < length; ++i) {
        buffer[i] = chars[i];
    }
    buffer[length] = '\0';
    return buffer;
}

// A hexadecimal number of 1 to 4 digits; false for anything else.
inline bool parseHex16(const char* text, uint16_t& value) {
    value = 0;
    uint16_t digits = 0;
    for (; *text != '\0'; ++text, ++digits) {
        const char c = *text;
        uint16_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint16_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint16_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint16_t>(c - 'a' + 10);
        } else {
            return false;
        }
        value = static_cast<uint16_t>((value << 4) | digit);
    }
    return digits >= 1 && digits <= 4;
}

inline void hex4(uint16_t value, char* out) {
    const char digits[] = "0123456789ABCDEF";
    for (int i = 3; i >= 0; --i) {
        out[i] = digits[value & 0xF];
        value = static_cast<uint16_t>(value >> 4);
    }
    out[4] = '\0';
}

// Writes one byte at segment:offset (tests/dos/poke.S).
extern "C" void pokeByte(uint16_t segment, uint16_t offset, uint8_t value);

inline uint16_t nearAddress(const void* pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}
