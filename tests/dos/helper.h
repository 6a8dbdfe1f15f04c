// What the DOS test helpers share: messages on standard output, the
// parameters as NUL-terminated names, files, hexadecimal numbers, writes
// into the address space.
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

// The offset of a pointer into the program's segment, as DOS calls take it.
inline uint16_t nearAddress(const void* pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

// DOS 2.0 file handles (INT 21h functions 3Ch, 3Dh and 3Eh). A file that
// cannot be created or opened ends the helper with the text `failure` and
// exit code 2.
inline uint16_t fileHandleOrFail(uint16_t function, const char* name, const char* failure) {
    DosRegisters registers = dosRegisters(function);
    registers.dx = nearAddress(name);
    if (!dosCall(registers)) {
        fail(failure, 2);
    }
    return registers.ax;
}

inline uint16_t createFileOrFail(const char* name, const char* failure) {
    return fileHandleOrFail(0x3C00, name, failure);
}

// Opened for reading.
inline uint16_t openFileOrFail(const char* name, const char* failure) {
    return fileHandleOrFail(0x3D00, name, failure);
}

// False on a DOS error.
inline bool closeFile(uint16_t handle) {
    DosRegisters registers = dosRegisters(0x3E00);
    registers.bx = handle;
    return dosCall(registers);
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
CHECK_ASSEMBLY_TYPE(pokeByte, assemblyType::PokeByte);
