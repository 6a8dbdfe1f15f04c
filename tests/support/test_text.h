// Small text helpers shared by the unit tests.
#pragma once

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
