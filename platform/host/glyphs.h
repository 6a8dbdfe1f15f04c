// Text bytes as a PC screen shows them (glyphs.cpp), for the console on a
// terminal and the program's --rom-map on a terminal.
#pragma once

#include <stddef.h>

#include <string>

// Appends text bytes as the terminal shows them: bytes outside 32..126 as
// their code page 437 glyph in UTF-8 (0 as a blank).
void appendTerminalText(std::string& out, const char* chars, size_t count);
