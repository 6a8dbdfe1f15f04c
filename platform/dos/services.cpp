// DOS calls, the run-time error report, the stack check, the clock, the log
// file, the Ctrl-Break handling and the process exit under DOS.
#include "platform/dos/dos.h"
#include "platform/output_buffer.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t stderrHandle = 2;

struct DosErrorName {
    uint16_t number;
    const char* text;
};

// The DOS error numbers that creating, writing, closing, deleting and
// renaming a file in the current directory can give.
constexpr DosErrorName dosErrorNames[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "Access denied"},
    {6, "Invalid handle"},
    {8, "Insufficient memory"},
    {15, "Invalid drive"},
    {19, "Disk write-protected"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {23, "Data error"},
    {25, "Seek error"},
    {26, "Unknown media type"},
    {27, "Sector not found"},
    {29, "Write fault"},
    {30, "Read fault"},
    {31, "General failure"},
    {32, "Sharing violation"},
    {33, "Lock violation"},
    {39, "Insufficient disk space"},
    {65, "Network access denied"},
    {82, "Cannot make directory entry"},
    {83, "Fail on INT 24h"},
};

// "Runtime error " + the number in decimal, written into `out`.
uint16_t formatErrorHead(uint16_t number, char* out) {
    const char head[] = "Runtime error ";
    uint16_t length = 0;
    for (; head[length] != '\0'; ++length) {
        out[length] = head[length];
    }
    char digits[5];
    uint16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number = static_cast<uint16_t>(number / 10);
    } while (number != 0);
    while (count > 0) {
        out[length++] = digits[--count];
    }
    return length;
}

// The log is written through a buffer, flushed when full and when closed,
// into a file of its own: an earlier CARDPEEK.TXT is replaced only by a
// complete log. The new log is CARDPEEK.$$$ in the same directory until
// the program ends with the whole report written; then the earlier file is
// deleted and the new one renamed (DOS renames onto no existing name). A
// run that ends before that closes and deletes CARDPEEK.$$$.
constexpr char logName[] = "CARDPEEK.TXT";
constexpr char temporaryLogName[] = "CARDPEEK.$$$";
uint16_t logHandle;
bool temporaryLogOpen;
constexpr uint16_t logBufferSize = 2048;
char logBytes[logBufferSize];

void writeLogOrFail(const char* bytes, uint16_t count) {
    writeAllOrFail(logHandle, bytes, count);
}

// The buffer's bytes are bound by logCreate, so that a program that never
// opens a log (CARDMAP.COM) links no 2 KB for it.
OutputBuffer logBuffer{nullptr, 0, 0, writeLogOrFail};

} // namespace

void writeAllOrFail(uint16_t handle, const char* chars, uint16_t count) {
    uint16_t error = 0;
    const int32_t written = dosWrite(handle, chars, count, error);
    if (written < 0) {
        runtimeError(error);
    }
    if (written < count) {
        runtimeError(dosErrorDiskFull);
    }
}

DosRegisters dosRegisters(uint16_t ax) {
    DosRegisters registers{};
    registers.ax = ax;
    registers.ds = programSegment();
    registers.es = registers.ds;
    return registers;
}

void (*catchUpScreenFirst)();

uint8_t (*settleLog)(uint8_t code);

namespace {

// DOS function `ax` on one of the log's files, with DS:DX at `name` and, for
// the functions that take them, CX 0 (the attributes of a created file), BX
// the log's handle (a close) and ES:DI the log's own name (a rename); true
// on success, with what DOS returned in `registers`. One call for all of
// them keeps the DOS program small.
[[gnu::noinline]] bool logFileCall(DosRegisters& registers, uint16_t ax, const char* name) {
    registers = dosRegisters(ax);
    registers.bx = logHandle;
    registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    registers.di = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(logName));
    return dosCall(registers);
}

// The new log is kept for exit code 0 only: after a complete report, and
// with no Ctrl-C that DOS saw on the way out (it showed "^C" itself; the run
// then ends with 255). Otherwise it is closed, where still open, and
// deleted: closed first, since DOS would write back the directory entry of
// a deleted file that is still open. A failed delete leaves nothing better
// to do. A failed rename leaves the complete log as CARDPEEK.$$$, since the
// earlier one is gone by then.
uint8_t settleTemporaryLog(uint8_t code) {
    settleLog = nullptr;
    if (dosBreakSeen) {
        code = 255;
    }
    bool keep = code == 0;
    DosRegisters registers;
    if (temporaryLogOpen) {
        temporaryLogOpen = false;
        logFileCall(registers, 0x3E00, temporaryLogName);
        keep = false;
    }
    uint16_t error = 0;
    if (keep) {
        if (logFileCall(registers, 0x4100, logName) || registers.ax == dosErrorFileNotFound) {
            if (!logFileCall(registers, 0x5600, temporaryLogName)) {
                runtimeError(registers.ax);
            }
            return code;
        }
        error = registers.ax;
    }
    logFileCall(registers, 0x4100, temporaryLogName);
    if (error != 0) {
        runtimeError(error);
    }
    return code;
}

} // namespace

bool dosCall(DosRegisters& registers) {
    if (catchUpScreenFirst != nullptr) {
        catchUpScreenFirst();
    }
    callDos(&registers);
    return (registers.flags & carryFlag) == 0;
}

int32_t dosWrite(uint16_t handle, const char* chars, uint16_t count, uint16_t& error) {
    DosRegisters registers = dosRegisters(0x4000);
    registers.bx = handle;
    registers.cx = count;
    registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(chars));
    if (!dosCall(registers)) {
        error = registers.ax;
        return -1;
    }
    return registers.ax;
}

void (*flushBufferedOutput)();

void flushOutputFirst() {
    if (flushBufferedOutput != nullptr) {
        flushBufferedOutput();
    }
}

namespace {

// The process ends at once, with nothing more written.
[[noreturn]] void endProcess(uint8_t code) {
    DosRegisters registers = dosRegisters(static_cast<uint16_t>(0x4C00 | code));
    callDos(&registers);
    for (;;) {
    }
}

// "Runtime error N (name)" on the standard error handle, and N as exit code.
[[noreturn]] void reportRuntimeError(uint16_t number, const char* name) {
    char message[80];
    uint16_t length = formatErrorHead(number, message);
    message[length++] = ' ';
    message[length++] = '(';
    for (const char* c = name; *c != '\0'; ++c) {
        message[length++] = *c;
    }
    message[length++] = ')';
    message[length++] = '\r';
    message[length++] = '\n';
    // Straight to DOS, past the screen's catching up: after a stack
    // overflow no pointer in the data can be trusted.
    DosRegisters registers = dosRegisters(0x4000);
    registers.bx = stderrHandle;
    registers.cx = length;
    registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(message));
    callDos(&registers);
    endProcess(number > 0 && number < 256 ? static_cast<uint8_t>(number) : 255);
}

} // namespace

[[noreturn]] void runtimeError(uint16_t dosError) {
    dosCheckStack();
    if (settleLog != nullptr) {
        settleLog(255);
    }
    flushOutputFirst();
    if (catchUpScreenFirst != nullptr) {
        catchUpScreenFirst(); // the message follows what the screen shows
    }
    const char* name = "DOS error";
    for (const DosErrorName& entry : dosErrorNames) {
        if (entry.number == dosError) {
            name = entry.text;
        }
    }
    reportRuntimeError(dosError, name);
}

// Four compares of a word in memory with a constant: cheap enough on an
// 8088 to be made after every report section and before the process ends.
// A stack that grew into the guard may have changed the zeroed data below
// it, buffered output included, so nothing buffered is written out then.
static_assert(STACK_GUARD_WORDS == 4, "dosCheckStack compares four words");
void dosCheckStack() {
    if (dosStackGuard[0] != STACK_GUARD_VALUE || dosStackGuard[1] != STACK_GUARD_VALUE ||
        dosStackGuard[2] != STACK_GUARD_VALUE || dosStackGuard[3] != STACK_GUARD_VALUE) {
        reportRuntimeError(stackOverflowError, "Stack overflow");
    }
}

void checkStack() {
    dosCheckStack();
}

// A critical-error handler can answer "fail" from DOS
// 3.0 on (function 30h gives the major version in AL, 0 on DOS 1); under
// DOS 2 DOS's own "Abort, Retry, Ignore" question stays.
void installDosHandlers() {
    DosRegisters registers = dosRegisters(0x2523);
    registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&dosBreakHandler));
    dosCall(registers);
    registers = dosRegisters(0x3000);
    dosCall(registers);
    if ((registers.ax & 0xFF) < 3) {
        return;
    }
    registers = dosRegisters(0x2524);
    registers.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&dosCriticalErrorHandler));
    dosCall(registers);
}

// DOS itself shows "^C" and a line end before it raises INT 23h, so a
// Ctrl-Break that DOS noticed only ends the run; one that the program read
// as a key is shown here.
namespace {
bool breakKeyRead;
}

void noteBreakKey() {
    breakKeyRead = true;
}

void checkBreak() {
    if (breakKeyRead || dosBreakSeen) {
        flushOutputFirst();
    }
    if (breakKeyRead) {
        uint16_t ignored = 0;
        // Shown on the console even where standard output is redirected.
        dosWrite(stderrHandle, "^C\r\n", 4, ignored);
        exitProgram(255);
    }
    if (dosBreakSeen) {
        exitProgram(255);
    }
}

ClockDate readClockDate() {
    DosRegisters registers = dosRegisters(0x2A00);
    dosCall(registers);
    return ClockDate{registers.cx, static_cast<uint8_t>(registers.dx >> 8),
                     static_cast<uint8_t>(registers.dx & 0xFF)};
}

ClockTime readClockTime() {
    DosRegisters registers = dosRegisters(0x2C00);
    dosCall(registers);
    return ClockTime{static_cast<uint8_t>(registers.cx >> 8),
                     static_cast<uint8_t>(registers.cx & 0xFF),
                     static_cast<uint8_t>(registers.dx >> 8)};
}

void logCreate() {
    checkBreak();
    // A name that the log could not replace at the end (a read-only file,
    // a directory, a volume label) is refused before the report, as
    // creating the log over it would be.
    DosRegisters registers;
    if (logFileCall(registers, 0x4300, logName) && (registers.cx & unreplaceableAttributes) != 0) {
        runtimeError(dosErrorAccessDenied);
    }
    if (!logFileCall(registers, 0x3C00, temporaryLogName)) {
        runtimeError(registers.ax);
    }
    logHandle = registers.ax;
    temporaryLogOpen = true;
    settleLog = settleTemporaryLog;
    logBuffer.bytes = logBytes;
    logBuffer.capacity = logBufferSize;
    logBuffer.used = 0;
}

void logWrite(const char* chars, uint16_t count) {
    appendToOutputBuffer(logBuffer, chars, count);
}

void logClose() {
    flushOutputBuffer(logBuffer);
    temporaryLogOpen = false; // a failed close leaves no handle either
    DosRegisters registers;
    if (!logFileCall(registers, 0x3E00, temporaryLogName)) {
        runtimeError(registers.ax);
    }
}

[[noreturn]] void exitProgram(uint8_t code) {
    dosCheckStack();
    flushOutputFirst();
    if (settleLog != nullptr) {
        code = settleLog(code); // the whole report is out
    }
    // Through dosCall, so that a screen written straight into video memory
    // has its BIOS cursor placed before DOS writes its prompt.
    DosRegisters registers = dosRegisters(static_cast<uint16_t>(0x4C00 | code));
    dosCall(registers);
    for (;;) {
    }
}
