// The text console and the keyboard under DOS.
//
// Screen: where standard output is the console device, text is written in
// the current attribute at the cursor, which moves on; a line end goes to
// column 1 of the next line and scrolls the screen up at the bottom row,
// the new row blank in the current attribute without blink. The start-up
// attribute is the one at the cursor (function 08h), with blink (bit 7)
// off. A colour code changes the foreground (bits 0 to 3) and blink (bit 7)
// and never the background.
//
// In the text modes of the PC's own adapters (0 to 3 at B8000h, 7 at
// B0000h, at most 80 columns) the cells go straight into video memory, at
// the places where the video BIOS would put them: the page's start is the
// page number times the page size of the BIOS data area. An 8088 pays a
// BIOS call per character and a whole-screen move per scroll otherwise:
// here a run of characters is one loop, and scrolls are gathered: up to
// eight new bottom rows are kept in a buffer and moved onto the screen
// with one move of the screen. What is gathered goes onto the screen, and
// the BIOS cursor to where the text ends, before every DOS call (DOS may
// write on the screen, as its "^C" does), before a key wait, after a
// progress text, and at the first console call of each new BIOS timer
// tick, so that the screen is never more than a tick behind. On a colour
// card without an EGA or VGA BIOS in 80-column text each cell is written
// in a horizontal retrace or a run of them in the vertical blank, and the
// picture is turned off around a move, as that card's BIOS does against
// snow (platform/dos/video.S). Any other mode goes through the
// video BIOS: character and attribute with function 09h, the cursor moved
// on with function 02h, the scroll with function 06h.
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
// Every console call and key read first acts on a pending Ctrl-Break; DOS is
// asked to look for one (function 0Bh) once per BIOS timer tick, as each
// DOS call costs an 8088 about a millisecond, and over and over while a key
// is awaited.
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

// Straight into video memory (see above).
bool directVideo;
uint16_t videoSegment;
uint16_t pageStart;      // offset of the page in video memory
uint16_t snowPort;       // status port of a colour card that shows snow, or 0
uint8_t pictureOn;       // that card's mode select value with the picture on
bool screenBehind;       // the screen or the BIOS cursor is not yet up to date
uint16_t behindSince;    // the BIOS timer tick of the first change not shown
uint16_t lastBreakCheck; // the BIOS timer tick of the last function 0Bh call
bool breakChecked;       // function 0Bh has been called for the waiting key
// The new bottom rows not yet on the screen: the text's row r is row
// r + gatheredRows of the screen above the last gatheredRows rows, and row
// r - (rows - gatheredRows) of the buffer below.
constexpr uint8_t gatheredCapacity = 8;
constexpr uint8_t directColumnsLimit = 80;
uint16_t gatheredCells[gatheredCapacity * directColumnsLimit];
uint8_t gatheredRows;
uint8_t gatheredLimit;

constexpr uint16_t biosDataSegment = 0x0040;

uint16_t biosTicks() {
    return peekWord(biosDataSegment, 0x006C);
}

// Redirected output is gathered into whole buffers: on a floppy each DOS
// write costs far more than its bytes, a turn of the disk or more. Each
// program binds a buffer of its own size (bindRedirectedOutput): CARDPEEK's
// 3 KB hold a whole report, which then goes out in one write on the way
// out; CARDMAP keeps the 1 KB its saves were timed with. But a floppy left
// idle for 2 s has its motor turned off by the BIOS (a write then waits about 1 s for
// it to come up to speed) and, without a change line, is read again by DOS
// to see whether it was changed: so what is gathered is also written out
// once 20 ticks (1.1 s) have passed since the output was set up or last
// written, which keeps the drive busy from the program's load to its exit
// on a slow machine: in whole sectors of 512 bytes, the rest kept, since
// DOS reads a sector before it writes a part of it. The buffer is emptied
// before the write, so that a failing write reports its error without
// writing again.
constexpr uint16_t outputIdleTicks = 20;
constexpr uint16_t sectorBytes = 512;
uint16_t outputWrittenAt; // the BIOS timer tick of the set-up or the last write

void writeOutputOrFail(const char* bytes, uint16_t count) {
    writeAllOrFail(stdoutHandle, bytes, count);
    outputWrittenAt = biosTicks();
}

OutputBuffer outputBuffer{nullptr, 0, 0, writeOutputOrFail};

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

// Where the cursor stands now (DOS may have written to the screen too);
// while the screen is behind, no DOS call has been made since the cursor
// was last known.
void readCursor() {
    if (screenBehind) {
        return;
    }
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

uint16_t rowCount() {
    return static_cast<uint16_t>(lastRow + 1);
}

// True where an EGA or VGA BIOS answers function 12h, subfunction 10h.
bool hasEgaBios() {
    DosRegisters registers = dosRegisters(0x1200);
    registers.bx = 0x0010;
    videoCall(registers);
    return (registers.bx & 0xFF) != 0x10;
}

// Direct output in the text modes of the PC's own adapters.
void chooseVideoPath(uint8_t mode) {
    const uint16_t pageSize = peekWord(biosDataSegment, 0x004C);
    directVideo = (mode <= 3 || mode == 7) && columns <= directColumnsLimit && pageSize != 0;
    if (!directVideo) {
        return;
    }
    videoSegment = mode == 7 ? 0xB000 : 0xB800;
    pageStart = static_cast<uint16_t>(page * pageSize);
    gatheredRows = 0;
    gatheredLimit =
        rowCount() < gatheredCapacity ? static_cast<uint8_t>(rowCount()) : gatheredCapacity;
    snowPort = 0;
    if ((mode == 2 || mode == 3) && peekWord(biosDataSegment, 0x0063) == 0x03D4 && !hasEgaBios()) {
        snowPort = 0x03DA;
        pictureOn = peekByte(biosDataSegment, 0x0065);
    }
}

void setUpScreen() {
    DosRegisters registers = dosRegisters(0x0F00);
    videoCall(registers);
    const uint8_t mode = static_cast<uint8_t>(registers.ax & 0x7F);
    columns = static_cast<uint8_t>(registers.ax >> 8);
    page = static_cast<uint8_t>(registers.bx >> 8);
    if (columns == 0) {
        columns = 80;
    }
    // The BIOS data area's row count (EGA and later); 25 rows otherwise.
    lastRow = peekByte(biosDataSegment, 0x0084);
    if (lastRow == 0) {
        lastRow = 24;
    }
    chooseVideoPath(mode);
    readCursor();
    registers = dosRegisters(0x0800);
    registers.bx = static_cast<uint16_t>(page << 8);
    videoCall(registers);
    attribute = static_cast<uint8_t>((registers.ax >> 8) & 0x7F);
}

void catchUpScreen();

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
        outputWrittenAt = biosTicks();
    }
    screenBehind = false;
    breakChecked = false;
    directVideo = false;
    if (screenTransient) {
        setUpScreen();
        catchUpScreenFirst = catchUpScreen;
    }
}

// --- Straight into video memory ----------------------------------------------

// Where the cells of the text's row `row` from column `column` lie: on the
// screen, or in the buffer of gathered rows.
VideoSpan cellsAt(uint8_t row, uint8_t column) {
    VideoSpan span{};
    const uint16_t shownRows = static_cast<uint16_t>(rowCount() - gatheredRows);
    if (row < shownRows) {
        span.segment = videoSegment;
        span.offset =
            static_cast<uint16_t>(pageStart + ((row + gatheredRows) * columns + column) * 2);
        span.statusPort = snowPort;
    } else {
        span.segment = programSegment();
        span.offset = static_cast<uint16_t>(
            reinterpret_cast<uintptr_t>(&gatheredCells[(row - shownRows) * columns + column]));
    }
    return span;
}

void markBehind() {
    if (!screenBehind) {
        screenBehind = true;
        behindSince = biosTicks();
    }
}

// The gathered rows onto the screen: the screen moved up by their number,
// they below it.
void showGatheredRows() {
    if (gatheredRows == 0) {
        return;
    }
    if (snowPort != 0) {
        dosVideoPicture(snowPort, static_cast<uint8_t>(pictureOn & ~0x08));
    }
    const uint16_t rowCells = columns;
    const uint16_t keptRows = static_cast<uint16_t>(rowCount() - gatheredRows);
    VideoSpan move{};
    move.segment = move.sourceSegment = videoSegment;
    move.offset = pageStart;
    move.sourceOffset = static_cast<uint16_t>(pageStart + gatheredRows * rowCells * 2);
    move.count = static_cast<uint16_t>(keptRows * rowCells);
    dosVideoMove(&move);
    move.offset = static_cast<uint16_t>(pageStart + keptRows * rowCells * 2);
    move.sourceSegment = programSegment();
    move.sourceOffset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(gatheredCells));
    move.count = static_cast<uint16_t>(gatheredRows * rowCells);
    dosVideoMove(&move);
    if (snowPort != 0) {
        dosVideoPicture(snowPort, pictureOn);
    }
    gatheredRows = 0;
}

// The screen, and the BIOS cursor, up to date.
void catchUpScreen() {
    if (!screenBehind) {
        return;
    }
    screenBehind = false;
    showGatheredRows();
    placeCursor();
}

// A new blank bottom row, gathered: the rows above move up by one.
void scrollDirect() {
    if (gatheredRows == gatheredLimit) {
        showGatheredRows();
    }
    ++gatheredRows;
    VideoSpan fill = cellsAt(lastRow, 0);
    fill.count = columns;
    fill.cell = static_cast<uint16_t>((attribute & 0x7F) << 8 | ' ');
    dosVideoFill(&fill);
}

// --- The console ---------------------------------------------------------------

// Acts on a pending Ctrl-Break: lets DOS look for one typed at the console
// first (function 0Bh), where a key or the BIOS's Ctrl-Break note waits: at
// once when it has newly come, then once per BIOS timer tick while it stays.
// With nothing typed DOS would find nothing, and the screen caught up before
// its call costs a colour card a move of the whole screen.
// Also brings the screen up to date once per tick.
void beginCall() {
    setUp();
    const uint16_t ticks = biosTicks();
    if (screenBehind && ticks != behindSince) {
        catchUpScreen();
    }
    if (consoleInput) {
        if (biosKeyOrBreakWaiting() == 0) {
            breakChecked = false;
        } else if (!breakChecked || ticks != lastBreakCheck) {
            breakChecked = true;
            lastBreakCheck = ticks;
            DosRegisters registers = dosRegisters(0x0B00);
            dosCall(registers);
        }
    }
    checkBreak();
}

void screenLineEnd() {
    cursorColumn = 0;
    if (cursorRow < lastRow) {
        ++cursorRow;
    } else if (directVideo) {
        scrollDirect();
    } else {
        DosRegisters registers = dosRegisters(0x0601);
        registers.bx = static_cast<uint16_t>((attribute & 0x7F)
                                             << 8); // the new row: background kept, no blink
        registers.cx = 0;
        registers.dx = static_cast<uint16_t>((lastRow << 8) | (columns - 1));
        videoCall(registers);
    }
}

// The cursor put where the text stands: at once through the BIOS, or with
// the screen when it catches up.
void showCursor() {
    if (directVideo) {
        markBehind();
    } else {
        placeCursor();
    }
}

// Straight into video memory: the characters up to the end of each row in
// one loop.
void screenWriteDirect(const char* chars, uint16_t count) {
    while (count > 0) {
        const uint16_t room = static_cast<uint16_t>(columns - cursorColumn);
        const uint16_t written = count < room ? count : room;
        VideoSpan text = cellsAt(cursorRow, cursorColumn);
        text.count = written;
        text.cell = static_cast<uint16_t>(attribute << 8);
        dosVideoText(&text, chars);
        chars += written;
        count = static_cast<uint16_t>(count - written);
        cursorColumn = static_cast<uint8_t>(cursorColumn + written);
        if (cursorColumn == columns) {
            screenLineEnd();
        }
    }
    markBehind();
}

// Through the BIOS: each character at the cursor (function 09h), the cursor
// moved on (function 02h), the line ended at the last column; the loop
// within a line runs in platform/dos/video.S.
void screenWrite(const char* chars, uint16_t count) {
    readCursor();
    if (directVideo) {
        screenWriteDirect(chars, count);
        return;
    }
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
    const uint16_t whole = static_cast<uint16_t>(outputBuffer.used & ~(sectorBytes - 1));
    if (whole == 0 || static_cast<uint16_t>(biosTicks() - outputWrittenAt) < outputIdleTicks) {
        return;
    }
    const uint16_t rest = static_cast<uint16_t>(outputBuffer.used - whole);
    outputBuffer.used = 0;
    char* const bytes = outputBuffer.bytes;
    writeOutputOrFail(bytes, whole);
    for (uint16_t i = 0; i < rest; ++i) {
        bytes[i] = bytes[whole + i];
    }
    outputBuffer.used = rest;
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

void bindRedirectedOutput(char* bytes, uint16_t capacity) {
    outputBuffer.bytes = bytes;
    outputBuffer.capacity = capacity;
}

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
        showCursor();
    } else {
        fileWrite("\r\n", 2);
    }
}

void consoleSetColor(uint8_t code) {
    beginCall();
    const uint8_t blink = code >= 16 ? 0x80 : 0x00;
    attribute = static_cast<uint8_t>((attribute & 0x70) | blink | (code & 0x0F));
}

// A progress text is shown at once: the computation it stands for follows.
void consoleWriteTransient(const char* chars, uint16_t count) {
    beginCall();
    if (screenTransient) {
        screenWrite(chars, count);
        catchUpScreen();
    }
}

namespace {

// Blanks from the cursor to the end of its row, the cursor left where it
// is: straight into video memory where the screen is written so, else by
// function 09h.
void clearScreenToLineEnd() {
    readCursor();
    if (directVideo) {
        VideoSpan fill = cellsAt(cursorRow, cursorColumn);
        fill.count = static_cast<uint16_t>(columns - cursorColumn);
        fill.cell = static_cast<uint16_t>(attribute << 8 | ' ');
        dosVideoFill(&fill);
        markBehind();
        return;
    }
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
        showCursor();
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
    catchUpScreen();
    flushOutput();
    if (!consoleInput) {
        return true; // a byte is waiting, or the input has ended
    }
    return characterWaiting();
}

void readKey() {
    beginCall();
    catchUpScreen();
    flushOutput();
    if (!consoleInput) {
        if (characterWaiting()) {
            readCharacter();
        }
        return;
    }
    // The wait is function 0Bh's, not 07h's: a Ctrl-C that DOS takes from
    // the keyboard itself (it may, while a function waits in its idle loop)
    // raises INT 23h and is acted on here, where 07h would go on waiting
    // for one more key.
    while (!characterWaiting()) {
        checkBreak();
    }
    checkBreak();
    const uint8_t key = readCharacter();
    if (key == 0) {
        readCharacter(); // the scan code of a function or cursor key
    } else if (key == 3) {
        noteBreakKey();
    }
    checkBreak();
}
