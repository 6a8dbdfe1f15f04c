/*
 * Replaces the machine with one global record: memory reads, console output, keys, clock and log
 * all act on the same state, which a test fills beforehand and examines afterwards. Console output
 * goes two ways at once, into a stream with markers and into a model of screen lines with a
 * cursor. An exit, a write to a closed log and a key too many are thrown as ExitRequested, so the
 * caller of the program must catch it. Settings belong after a reset, which restores their
 * defaults.
 */
#include "support/fake_platform.h"

#include <cstring>

#include "driver/cardpeek.h"

namespace fake {

State state;

namespace {

bool recordingEverything() {
    return state.recording == Recording::everything;
}

} // namespace

void reset() {
    state = State();
    resetProgramState();
}

void resetForNextRun() {
    std::string log = std::move(state.log);
    log.clear();
    // Assigns only the Run part, so State's memory keeps its contents. The log is moved out first
    // because this would discard its buffer, and recording is set afterwards because Run() puts it
    // back to everything.
    static_cast<Run&>(state) = Run();
    state.log = std::move(log);
    state.recording = Recording::logAndCounters;
    resetProgramState();
}

void setParams(std::vector<std::string> params) {
    state.params = std::move(params);
}

std::string plainScreen() {
    std::string out;
    const std::string& s = state.consoleStream;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '{') {
            size_t close = s.find('}', i);
            // Stops on the closing brace and lets the loop step past it: in "a{c12}b", i goes from
            // 1 to 5 and b is taken next.
            i = close;
            continue;
        }
        out += s[i];
    }
    return out;
}

namespace {

// The cursor never stands past the end of the line, so a character either replaces one or extends
// the line by one, and the colour string keeps the same length. After "abc" and a return, x gives
// "xbc".
void putOnScreen(char c) {
    std::string& line = state.screenLines.back();
    std::string& colors = state.screenColors.back();
    if (state.cursorColumn < line.size()) {
        line[state.cursorColumn] = c;
        colors[state.cursorColumn] = static_cast<char>(state.color);
    } else {
        line += c;
        colors += static_cast<char>(state.color);
    }
    ++state.cursorColumn;
}

void newLine() {
    state.screenLines.emplace_back();
    state.screenColors.emplace_back();
    state.cursorColumn = 0;
}

} // namespace

} // namespace fake

using fake::state;

// Every read of the address space goes through here, so that highestRead
// stays true for whatever service reads memory.
uint8_t peekByte(uint16_t segment, uint16_t offset) {
    // FFFFh:0010h gives 100000h, which highestRead keeps as it is, while the mask below reads the
    // byte at address 0.
    const uint32_t physical = uint32_t(segment) * 16 + offset;
    if (physical > state.highestRead) {
        state.highestRead = physical;
    }
    return state.memory[physical & (fake::addressSpaceSize - 1)];
}

uint16_t peekWord(uint16_t segment, uint16_t offset) {
    // The cast wraps the offset within the segment: a word at offset FFFFh has its high byte at
    // offset 0.
    return uint16_t(peekByte(segment, offset) | peekByte(segment, uint16_t(offset + 1)) << 8);
}

uint16_t probeFlags(bool setHighBits) {
    ++state.flagsProbes;
    // With the high bits set and then clear, the 8086 gives F202h twice, the 80286 0202h twice,
    // and the 80386 7202h and then 0202h, so two probes tell them apart.
    const uint16_t loaded = setHighBits ? 0xF202 : 0x0202;
    switch (state.cpu) {
    case fake::Cpu::i8086:
        return loaded | 0xF000;
    case fake::Cpu::i80286:
        return loaded & 0x0FFF;
    case fake::Cpu::i80386:
        return loaded & 0x7FFF;
    }
    return loaded;
}

void consoleInit() {}

void consoleWrite(const char* chars, uint16_t count) {
    if (!fake::recordingEverything()) {
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        char c = chars[i];
        // Keep the braces of the marker syntax unambiguous.
        state.consoleStream += (c == '{') ? std::string("{lb}") : std::string(1, c);
        fake::putOnScreen(c);
    }
}

void consoleLineEnd() {
    if (!fake::recordingEverything()) {
        return;
    }
    state.consoleStream += '\n';
    fake::newLine();
}

void consoleSetColor(uint8_t code) {
    if (!fake::recordingEverything()) {
        return;
    }
    state.consoleStream += "{c" + std::to_string(code) + "}";
    state.color = code;
}

void consoleWriteTransient(const char* chars, uint16_t count) {
    if (state.redirected || !fake::recordingEverything()) {
        return;
    }
    state.consoleStream += "{t:" + std::string(chars, count) + "}";
    for (uint16_t i = 0; i < count; ++i) {
        fake::putOnScreen(chars[i]);
    }
}

void consoleReturn() {
    if (state.redirected || !fake::recordingEverything()) {
        return;
    }
    state.consoleStream += "{cr}";
    state.cursorColumn = 0;
}

void consoleClearToLineEnd() {
    if (state.redirected || !fake::recordingEverything()) {
        return;
    }
    state.consoleStream += "{clr}";
    // Cuts text and colours at the same column, so that they stay equally long.
    state.screenLines.back().resize(state.cursorColumn);
    state.screenColors.back().resize(state.cursorColumn);
}

bool keyPressed() {
    return true;
}

void readKey() {
    if (state.keysAvailable <= 0) {
        throw fake::ExitRequested{255}; // the test ran out of keys: a hang
    }
    --state.keysAvailable;
    ++state.keysRead;
    if (fake::recordingEverything()) {
        state.consoleStream += "{key}";
    }
}

uint16_t paramCount() {
    return uint16_t(state.params.size());
}

Text paramString(uint16_t position) {
    // Positions count from 1; 0 or one past the last gives an empty text.
    if (position < 1 || position > state.params.size()) {
        return Text();
    }
    Text text;
    for (char c : state.params[position - 1]) {
        appendChar(text, c);
    }
    return text;
}

ClockDate readClockDate() {
    if (fake::recordingEverything()) {
        state.clockReads += 'D';
    }
    return state.date;
}

ClockTime readClockTime() {
    if (fake::recordingEverything()) {
        state.clockReads += 'T';
    }
    return state.time;
}

void logCreate() {
    ++state.logCreates;
    state.logOpen = true;
    state.log.clear();
}

void logWrite(const char* chars, uint16_t count) {
    if (!state.logOpen) {
        throw fake::ExitRequested{103}; // written while not open: a fault
    }
    state.log.append(chars, count);
}

void logClose() {
    state.logOpen = false;
    // Counted even when no log is open, so that a second close shows.
    ++state.logCloses;
}

void exitProgram(uint8_t code) {
    throw fake::ExitRequested{code};
}

void checkStack() {
    ++state.stackChecks;
}
