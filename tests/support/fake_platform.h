// A recording implementation of the platform services for unit tests and
// the fuzzer: the address space is an image in memory, the screen is a small
// terminal model, the log is a byte string, and keys, parameters, clock and
// processor are whatever the test sets.
//
// A service added to the platform is added here too; one that reads the
// address space keeps highestRead true for every byte it reads, and one that
// records console output records nothing under Recording::logAndCounters.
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

// How much of a run is recorded: everything, or (for the fuzzer, whose
// checks read nothing more) only the log, the counters and the reads.
enum class Recording { everything, logAndCounters };

// The settings and the record of one run; State adds the address space.
struct Run {
    Recording recording = Recording::everything;
    // The highest physical address (segment * 16 + offset, before the wrap
    // at 1 MiB) that peekByte or peekWord has read.
    uint32_t highestRead = 0;
    Cpu cpu = Cpu::i8086;
    int flagsProbes = 0;
    int stackChecks = 0; // calls of checkStack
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

struct State : Run {
    std::vector<uint8_t> memory = std::vector<uint8_t>(addressSpaceSize, 0xFF);
};

extern State state;

// Fresh platform state and zeroed program globals, as at program start.
void reset();

// The same for one run after another in one process (the fuzzer), without
// the cost of a fresh 1 MiB machine: the address space is kept as it is
// (the caller puts back the bytes it wrote), the log keeps its storage, and
// only the log, the counters and the reads are recorded.
void resetForNextRun();

void setParams(std::vector<std::string> params);

// The report text that went through consoleWrite and consoleLineEnd, with no
// colours and no transient output: what a redirected run would print.
std::string plainScreen();

} // namespace fake
