// A recording implementation of the platform services for unit tests: the
// address space is an image in memory, the screen is a small terminal model,
// the log is a byte string, and keys, parameters, clock and processor are
// whatever the test sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

constexpr uint32_t addressSpaceSize = 1u << 20;

enum class Cpu { i8086, i80286, i80386 };

struct ExitRequested {
    uint8_t code;
};

struct State {
    std::vector<uint8_t> memory = std::vector<uint8_t>(addressSpaceSize, 0xFF);
    // The highest physical address (segment * 16 + offset, before the wrap
    // at 1 MiB) that peekByte or peekWord has read.
    uint32_t highestRead = 0;
    Cpu cpu = Cpu::i8086;
    int flagsProbes = 0;
    std::vector<std::string> params;
    int keysAvailable = 1000; // keys that the "user" will press
    int keysRead = 0;
    bool redirected = false; // console redirected: transient output dropped
    ClockDate date{2016, 1, 5};
    ClockTime time{14, 3, 9};
    std::string clockReads; // "D" and "T" in the order of the reads
    // Everything sent to the console, with markers: {c12} a colour change,
    // \n a line end, {t:...} transient text, {cr} a return, {clr} a clear.
    std::string consoleStream;
    // The screen as a user would see it at the end: one string a line.
    std::vector<std::string> screenLines{""};
    size_t cursorColumn = 0;
    uint8_t color = 7;
    // Colour of each character written through consoleWrite, line by line.
    std::vector<std::string> screenColors{""};
    std::string log;
    int logCreates = 0;
    bool logOpen = false;
    int logCloses = 0;
};

extern State state;

// Fresh platform state and zeroed program globals, as at program start.
void reset();

void setParams(std::vector<std::string> params);

// The report text that went through consoleWrite and consoleLineEnd, with no
// colours and no transient output: what a redirected run would print.
std::string plainScreen();

} // namespace fake
