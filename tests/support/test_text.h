// Small text helpers shared by the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "format/text.h"

// A program text as a standard string, every byte kept.
inline std::string str(const Text& text) {
    return std::string(text.chars, text.length);
}

// Screen text as the log holds it: every line end as CR LF.
inline std::string crlf(const std::string& text) {
    std::string log;
    for (char c : text) {
        log += (c == '\n') ? std::string("\r\n") : std::string(1, c);
    }
    return log;
}

// A 32-bit value as the report writes a sum, a CRC-32 or a known-BIOS key:
// 8 upper-case hex digits.
inline std::string hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
