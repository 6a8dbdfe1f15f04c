// The text console and the keyboard under DOS.
//
// Screen: where standard output is the console device, text is written
// through the video BIOS (INT 10h) in the current attribute: character and
// attribute with function 09h, then the cursor moved on with function 02h;
// a line end goes to column 1 of the next line and scrolls the screen up
// (function 06h) at the bottom row. The start-up attribute is the one at
// the cursor (function 08h), with blink (bit 7) off. A colour code changes
// the foreground (bits 0 to 3) and blink (bit 7) and never the background.
//
// Redirected standard output (a file, or a device other than the console,
// as IOCTL function 4400h tells): the same text bytes go out through DOS
// handle 1 with CR LF line ends and no attributes, and the transient output
// (pause prompts, progress texts and their erasure) is left out, so that
// "CARDPEEK /NOPAUSE > REPORT.TXT" is a clean report. That output is
// written in whole buffers, emptied before every key wait, before anything
// goes to standard error and before the process ends. Where standard error
// is still the console, the transient output is shown on the screen
// instead, so that a user at the machine sees what a key wait is for; there
// a carriage return also clears the line, since the report line that would
// cover a progress text goes to the file.
//
// Keyboard: DOS console input, so that redirected standard input works.
// With the console as standard input, function 0Bh tells whether a key is
// waiting (and lets DOS see a Ctrl-Break), function 07h reads it without
// echo; a 0 is followed by a scan code and both make one key; a Ctrl-C
// read as a key (03h) is a Ctrl-Break. Any other standard input gives one
// key per byte, and its end counts as a key that is always waiting, so a
// scripted run never hangs.
//
// Every console call and key read first acts on a pending Ctrl-Break.
#include "platform/dos/dos.h"
#include "platform/output_buffer.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t stdinHandle = 0;
constexpr uint16_t stdoutHandle = 1;
constexpr uint16_t stderrHandle = 2;

// IOCTL 4400h device information bits.
constexpr uint16_t deviceBit = 0x0080;
constexpr uint16_t consoleInputBit = 0x0001;
constexpr uint16_t consoleOutputBit = 0x0002;

bool ready;
bool screenOutput;    // standard output is the console: video BIOS output
bool screenTransient; // transient output goes to the screen
bool consoleInput;    // standard input is the console keyboard
uint8_t attribute;    // current text attribute
uint8_t page;         // active video page
uint8_t columns;      // characters per row
uint8_t lastRow;      // number of the bottom row
uint8_t cursorRow;
uint8_t cursorColumn;

// Redirected output is gathered into whole buffers: on a floppy each DOS
// write costs far more than its bytes. The buffer is emptied before the
// write, so that a failing write reports its error without writing again.
constexpr uint16_t outputBufferSize = 1024;
char outputBytes[outputBufferSize];

void writeOutputOrFail(const char* bytes, uint16_t count) {
    writeAllOrFail(stdoutHandle, bytes, count);
}

OutputBuffer outputBuffer{outputBytes, outputBufferSize, 0, writeOutputOrFail};

void flushOutput() {
    flushOutputBuffer(outputBuffer);
}

// True when the handle is a device with the given console bit.
bool isConsole(uint16_t handle, uint16_t consoleBit) {
    DosRegisters registers = dosRegisters(0x4400);
    registers.bx = handle;
    if (!dosCall(registers)) {
        return false;
    }
    return (registers.dx & deviceBit) != 0 && (registers.dx & consoleBit) != 0;
}

void videoCall(DosRegisters& registers) {
    callVideoBios(&registers);
}

void placeCursor() {
    DosRegisters registers = dosRegisters(0x0200);
    registers.bx = static_cast<uint16_t>(page << 8);
    registers.dx = static_cast<uint16_t>((cursorRow << 8) | cursorColumn);
    videoCall(registers);
}

// Where the cursor stands now (DOS may have written to the screen too).
void readCursor() {
    DosRegisters registers = dosRegisters(0x0300);
    registers.bx = static_cast<uint16_t>(page << 8);
    videoCall(registers);
    cursorRow = static_cast<uint8_t>(registers.dx >> 8);
    cursorColumn = static_cast<uint8_t>(registers.dx & 0xFF);
    if (cursorRow > lastRow) {
        cursorRow = lastRow;
    }
    if (cursorColumn >= columns) {
        cursorColumn = static_cast<uint8_t>(columns - 1);
    }
}

void setUpScreen() {
    DosRegisters registers = dosRegisters(0x0F00);
    videoCall(registers);
    columns = static_cast<uint8_t>(registers.ax >> 8);
    page = static_cast<uint8_t>(registers.bx >> 8);
    if (columns == 0) {
        columns = 80;
    }
    // The BIOS data area's row count (EGA and later); 25 rows otherwise.
    lastRow = peekByte(0x0040, 0x0084);
    if (lastRow == 0) {
        lastRow = 24;
    }
    readCursor();
    registers = dosRegisters(0x0800);
    registers.bx = static_cast<uint16_t>(page << 8);
    videoCall(registers);
    attribute = static_cast<uint8_t>((registers.ax >> 8) & 0x7F);
}

void setUp() {
    if (ready) {
        return;
    }
    ready = true;
    screenOutput = isConsole(stdoutHandle, consoleOutputBit);
    screenTransient = screenOutput || isConsole(stderrHandle, consoleOutputBit);
    consoleInput = isConsole(stdinHandle, consoleInputBit);
    if (!screenOutput) {
        flushBufferedOutput = flushOutput;
    }
    if (screenTransient) {
        setUpScreen();
    }
}

// Lets DOS look for a Ctrl-Break typed at the console, then acts on one.
void beginCall() {
    setUp();
    if (consoleInput) {
        DosRegisters registers = dosRegisters(0x0B00);
        dosCall(registers);
    }
    checkBreak();
}

void screenLineEnd() {
    cursorColumn = 0;
    if (cursorRow < lastRow) {
        ++cursorRow;
    } else {
        DosRegisters registers = dosRegisters(0x0601);
        registers.bx = static_cast<uint16_t>((attribute & 0x7F)
                                             << 8); // the new row: background kept, no blink
        registers.cx = 0;
        registers.dx = static_cast<uint16_t>((lastRow << 8) | (columns - 1));
        videoCall(registers);
    }
}

// Each character at the cursor (function 09h), the cursor moved on
// (function 02h), the line ended at the last column; the loop within a
// line runs in platform/dos/video.S.
void screenWrite(const char* chars, uint16_t count) {
    readCursor();
    while (count > 0) {
        VideoCursor cursor{page, attribute, cursorRow, cursorColumn, columns};
        const uint16_t written = dosVideoWrite(&cursor, chars, count);
        chars += written;
        count = static_cast<uint16_t>(count - written);
        cursorColumn = cursor.column;
        if (cursorColumn == columns) {
            screenLineEnd();
            placeCursor();
        }
    }
}

void fileWrite(const char* chars, uint16_t count) {
    appendToOutputBuffer(outputBuffer, chars, count);
}

// 07h: one character from standard input, no echo, no Ctrl-C check by DOS.
uint8_t readCharacter() {
    DosRegisters registers = dosRegisters(0x0700);
    dosCall(registers);
    return static_cast<uint8_t>(registers.ax & 0xFF);
}

bool characterWaiting() {
    DosRegisters registers = dosRegisters(0x0B00);
    dosCall(registers);
    return (registers.ax & 0xFF) != 0;
}

} // namespace

void consoleInit() {
    ready = false;
    beginCall();
}

void consoleWrite(const char* chars, uint16_t count) {
    beginCall();
    if (screenOutput) {
        screenWrite(chars, count);
    } else {
        fileWrite(chars, count);
    }
}

void consoleLineEnd() {
    beginCall();
    if (screenOutput) {
        readCursor();
        screenLineEnd();
        placeCursor();
    } else {
        fileWrite("\r\n", 2);
    }
}

void consoleSetColor(uint8_t code) {
    beginCall();
    const uint8_t blink = code >= 16 ? 0x80 : 0x00;
    attribute = static_cast<uint8_t>((attribute & 0x70) | blink | (code & 0x0F));
}

void consoleWriteTransient(const char* chars, uint16_t count) {
    beginCall();
    if (screenTransient) {
        screenWrite(chars, count);
    }
}

namespace {

// Blanks from the cursor to the end of its row (function 09h), the cursor
// left where it is.
void clearScreenToLineEnd() {
    readCursor();
    DosRegisters registers = dosRegisters(0x0920);
    registers.bx = static_cast<uint16_t>((page << 8) | attribute);
    registers.cx = static_cast<uint16_t>(columns - cursorColumn);
    videoCall(registers);
}

} // namespace

void consoleReturn() {
    beginCall();
    if (screenTransient) {
        readCursor();
        cursorColumn = 0;
        placeCursor();
        if (!screenOutput) {
            clearScreenToLineEnd(); // the report line goes to the file
        }
    }
}

void consoleClearToLineEnd() {
    beginCall();
    if (screenTransient) {
        clearScreenToLineEnd();
    }
}

bool keyPressed() {
    beginCall();
    flushOutput();
    if (!consoleInput) {
        return true; // a byte is waiting, or the input has ended
    }
    return characterWaiting();
}

void readKey() {
    beginCall();
    flushOutput();
    if (!consoleInput) {
        if (characterWaiting()) {
            readCharacter();
        }
        return;
    }
    const uint8_t key = readCharacter();
    if (key == 0) {
        readCharacter(); // the scan code of a function or cursor key
    } else if (key == 3) {
        noteBreakKey();
    }
    checkBreak();
}
