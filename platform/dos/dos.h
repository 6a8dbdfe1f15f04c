// CARDPEEK.COM on the vintage machine: the platform services over the real
// address space, the BIOS video and keyboard and DOS 2.0 file handles, in
// translated C++ and 8086 assembly (platform/dos/*.S). This header is what
// the files of platform/dos/ share with each other and with the DOS test
// helpers; the core never sees it.
//
// Everything here runs in real mode inside one 64 KB .COM segment: code,
// data and stack share the segment of the program's PSP, and a near pointer
// is an offset into it.
#pragma once

#include <stdint.h>

#include "platform/dos/register_convention.h"
#include "platform/platform.h"

// The registers handed to and returned by a BIOS or DOS call.
struct DosRegisters {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
    uint16_t flags; // after the call
};

constexpr uint16_t carryFlag = 0x0001;

// Where screen output goes next, and in which attribute (video.S).
struct VideoCursor {
    uint8_t page;
    uint8_t attribute;
    uint8_t row;
    uint8_t column;
    uint8_t columns;
};

// The span record of the loops over video memory (video.S).
struct VideoSpan {
    uint16_t segment;
    uint16_t offset;
    uint16_t sourceSegment;
    uint16_t sourceOffset;
    uint16_t count;
    uint16_t cell;       // character, attribute in the high byte
    uint16_t statusPort; // nonzero: each cell in a horizontal retrace
};

// The loop of skipFarBytes over segment:offset to segment:last + reach,
// all below 1 MiB, and last + 255 within the segment (far_bytes.S).
struct DosSkip {
    uint16_t segment;
    uint16_t offset; // where the loop starts; where it stopped, on return
    uint16_t last;
    uint16_t reach;
    const uint8_t* skips;
    uint8_t candidateSkip;
    uint8_t first;
};

// What the assembly files define or call, with C names; each is checked
// against the type its assembly is written for at the end of this header.
extern "C" {
// interrupt.S
void callVideoBios(DosRegisters* registers);    // INT 10h
void callDos(DosRegisters* registers);          // INT 21h
void callKeyboardBios(DosRegisters* registers); // INT 16h
void dosBreakHandler();                         // for INT 23h
void dosCriticalErrorHandler();                 // for INT 24h
// Set by dosBreakHandler, read by the services' break check (checkBreak) and
// CARDMAP.COM's main.
extern volatile uint8_t dosBreakSeen;

// machine.S, besides the reads and the FLAGS test of platform/platform.h:
// the segment that holds the program (CS = DS = ES = SS).
uint16_t programSegment();
// 1 where a key waits in the BIOS keyboard buffer or the BIOS has noted a
// Ctrl-Break, otherwise 0.
uint8_t biosKeyOrBreakWaiting();

// far_bytes.S: the loops over far memory of platform/platform.h as string
// instructions, for ranges below 1 MiB.
void dosSumBytes(uint32_t* sum, uint16_t segment, uint16_t offset, uint16_t count);
void dosCrc32Bytes(uint32_t* crc, uint16_t segment, uint16_t offset, uint16_t count);
// Fills the table that dosCrc32Bytes reads, on the first call only.
void dosMakeCrc32Table();
// How many bytes were examined up to and with the first that is `value`;
// 0 when none of the count bytes is.
uint16_t dosFindByte(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value);
// The count bytes from segment:offset copied to targetSegment:0.
void dosCopyFarBytes(uint16_t targetSegment, uint16_t segment, uint16_t offset, uint16_t count);
// The skip loop of a text search: true where it stopped at a candidate.
bool dosSkipBytes(DosSkip* skip);

// buffer_test.S: the six passes of the start-up test of the program's own
// buffers (driver/self_test_passes.h) over buffers of
// BUFFER_TEST_POSITIONS and BUFFER_TEST_SMALL_POSITIONS positions; the
// number of passes in which a value read back differed.
uint16_t dosCountMismatchedPasses(volatile uint8_t* bytes, volatile uint16_t* words,
                                  volatile uint8_t* small);

// video.S: writes characters from the cursor on, until the count is written
// or the cursor reaches the last column; how many were written.
uint16_t dosVideoWrite(VideoCursor* cursor, const char* chars, uint16_t count);
// Straight into video memory: characters in the span's attribute, one cell
// filled over the span, cells moved within the screen, and the picture
// turned off or on around a move.
void dosVideoText(const VideoSpan* span, const char* chars);
void dosVideoFill(const VideoSpan* span);
void dosVideoMove(const VideoSpan* span);
void dosVideoPicture(uint16_t statusPort, uint8_t modeSelect);

// start.S calls these two, in this order, and then dosCheckStack.
void splitCommandTail(const char* tail, uint16_t length);
uint8_t dosProgramMain(); // the program's exit code

// Ends the run with the stack-overflow error where the stack has grown into
// its guard (platform/dos/register_convention.h); does nothing otherwise.
void dosCheckStack();
// The guard words, below the stack (platform/dos/dos.ld): filled by start.S,
// read by dosCheckStack (services.cpp).
extern volatile uint16_t dosStackGuard[STACK_GUARD_WORDS];
}

// A register record with DS and ES set to the program's segment and all
// other registers zero.
DosRegisters dosRegisters(uint16_t ax);

// An INT 21h call; true when DOS reports success (carry clear).
bool dosCall(DosRegisters& registers);

// Writes through a DOS handle; the number of bytes written, or -1 with the
// DOS error number in `error`.
int32_t dosWrite(uint16_t handle, const char* chars, uint16_t count, uint16_t& error);
// Writes all bytes or ends the run: a DOS error, or a short write (a full
// disk), is the run-time error.
void writeAllOrFail(uint16_t handle, const char* chars, uint16_t count);

// Ends the run with "Runtime error N (text)" on the standard error handle
// and N as exit code. 39 (insufficient disk space) stands for a short write.
[[noreturn]] void runtimeError(uint16_t dosError);
constexpr uint16_t dosErrorDiskFull = 39;
constexpr uint16_t dosErrorFileNotFound = 2;
constexpr uint16_t dosErrorAccessDenied = 5;
// The attributes of a directory entry that no file may be written over:
// read-only (01h), volume label (08h), directory (10h).
constexpr uint16_t unreplaceableAttributes = 0x19;
// The run-time error of a stack that grew past its end: "Runtime error 202
// (Stack overflow)" and exit code 202, with nothing buffered written out
// (the overflow may have changed it).
constexpr uint16_t stackOverflowError = 202;

// Set by the console (console.cpp) where standard output is redirected and
// buffered, called by the services (services.cpp):
// writes out what is buffered. Called before anything goes to standard
// error and before the process ends, so that nothing is lost or reordered.
extern void (*flushBufferedOutput)();
void flushOutputFirst();

// Set by the console where it writes straight into video memory: puts on
// the screen what it holds back, and the BIOS cursor where the text ends.
// Called before every DOS call, which may write on the screen or read the
// cursor.
extern void (*catchUpScreenFirst)();

// Set by logCreate, cleared on its first call: on the way out with exit
// code `code`, gives the new log the name CARDPEEK.TXT (for 0) or takes the
// unfinished log away; the exit code to end with.
extern uint8_t (*settleLog)(uint8_t code);

// Ctrl-Break: "^C" and a line end on the console, exit code 255. Acts only
// when a Ctrl-Break or Ctrl-C has been noted.
void checkBreak();
// Notes a Ctrl-C read as a key from the console keyboard.
void noteBreakKey();

// Installs the Ctrl-Break and critical-error handlers; DOS puts the old
// ones back itself when the program ends.
void installDosHandlers();

// The buffer that gathers redirected standard output (a multiple of 512
// bytes, the sector): bound by each program before it writes anything.
void bindRedirectedOutput(char* bytes, uint16_t capacity);

// The parameters of the command tail (command_tail.cpp).
uint16_t commandParameterCount();
// Position 1 is the first; the characters are not NUL-terminated.
const char* commandParameter(uint16_t position, uint8_t& length);

// Each declaration above and in platform/platform.h that an assembly file
// implements or calls has the type the assembly is written for.
CHECK_ASSEMBLY_TYPE(peekByte, assemblyType::PeekByte);
CHECK_ASSEMBLY_TYPE(peekWord, assemblyType::PeekWord);
CHECK_ASSEMBLY_TYPE(probeFlags, assemblyType::ProbeFlags);
CHECK_ASSEMBLY_TYPE(programSegment, assemblyType::ProgramSegment);
CHECK_ASSEMBLY_TYPE(biosKeyOrBreakWaiting, assemblyType::KeyOrBreakWaiting);
CHECK_ASSEMBLY_TYPE(dosSumBytes, assemblyType::SumBytes);
CHECK_ASSEMBLY_TYPE(dosCrc32Bytes, assemblyType::Crc32Bytes);
CHECK_ASSEMBLY_TYPE(dosMakeCrc32Table, assemblyType::MakeCrc32Table);
CHECK_ASSEMBLY_TYPE(dosCopyFarBytes, assemblyType::CopyFarBytes);
CHECK_ASSEMBLY_TYPE(dosCountMismatchedPasses, assemblyType::CountMismatchedPasses);
CHECK_ASSEMBLY_TYPE(dosFindByte, assemblyType::FindByte);
CHECK_ASSEMBLY_TYPE(dosSkipBytes, assemblyType::SkipBytes);
CHECK_ASSEMBLY_TYPE(callVideoBios, assemblyType::InterruptCall);
CHECK_ASSEMBLY_TYPE(callDos, assemblyType::InterruptCall);
CHECK_ASSEMBLY_TYPE(callKeyboardBios, assemblyType::InterruptCall);
CHECK_ASSEMBLY_TYPE(dosBreakHandler, assemblyType::InterruptHandler);
CHECK_ASSEMBLY_TYPE(dosCriticalErrorHandler, assemblyType::InterruptHandler);
CHECK_ASSEMBLY_TYPE(dosBreakSeen, assemblyType::BreakSeen);
CHECK_ASSEMBLY_TYPE(dosVideoWrite, assemblyType::VideoWrite);
CHECK_ASSEMBLY_TYPE(dosVideoText, assemblyType::VideoText);
CHECK_ASSEMBLY_TYPE(dosVideoFill, assemblyType::VideoSpanLoop);
CHECK_ASSEMBLY_TYPE(dosVideoMove, assemblyType::VideoSpanLoop);
CHECK_ASSEMBLY_TYPE(dosVideoPicture, assemblyType::VideoPicture);
CHECK_ASSEMBLY_TYPE(splitCommandTail, assemblyType::SplitCommandTail);
CHECK_ASSEMBLY_TYPE(dosProgramMain, assemblyType::ProgramMain);
CHECK_ASSEMBLY_TYPE(dosCheckStack, assemblyType::CheckStack);

// The records as the assembly reads them.
static_assert(__builtin_offsetof(DosRegisters, ax) == DOS_REGISTERS_AX);
static_assert(__builtin_offsetof(DosRegisters, bx) == DOS_REGISTERS_BX);
static_assert(__builtin_offsetof(DosRegisters, cx) == DOS_REGISTERS_CX);
static_assert(__builtin_offsetof(DosRegisters, dx) == DOS_REGISTERS_DX);
static_assert(__builtin_offsetof(DosRegisters, si) == DOS_REGISTERS_SI);
static_assert(__builtin_offsetof(DosRegisters, di) == DOS_REGISTERS_DI);
static_assert(__builtin_offsetof(DosRegisters, ds) == DOS_REGISTERS_DS);
static_assert(__builtin_offsetof(DosRegisters, es) == DOS_REGISTERS_ES);
static_assert(__builtin_offsetof(DosRegisters, flags) == DOS_REGISTERS_FLAGS);
static_assert(sizeof(DosRegisters) == DOS_REGISTERS_SIZE);
static_assert(__builtin_offsetof(VideoCursor, page) == VIDEO_CURSOR_PAGE);
static_assert(__builtin_offsetof(VideoCursor, attribute) == VIDEO_CURSOR_ATTRIBUTE);
static_assert(__builtin_offsetof(VideoCursor, row) == VIDEO_CURSOR_ROW);
static_assert(__builtin_offsetof(VideoCursor, column) == VIDEO_CURSOR_COLUMN);
static_assert(__builtin_offsetof(VideoCursor, columns) == VIDEO_CURSOR_COLUMNS);
static_assert(sizeof(VideoCursor) == VIDEO_CURSOR_SIZE);

static_assert(__builtin_offsetof(VideoSpan, segment) == VIDEO_SPAN_SEGMENT);
static_assert(__builtin_offsetof(VideoSpan, offset) == VIDEO_SPAN_OFFSET);
static_assert(__builtin_offsetof(VideoSpan, sourceSegment) == VIDEO_SPAN_SOURCE_SEGMENT);
static_assert(__builtin_offsetof(VideoSpan, sourceOffset) == VIDEO_SPAN_SOURCE_OFFSET);
static_assert(__builtin_offsetof(VideoSpan, count) == VIDEO_SPAN_COUNT);
static_assert(__builtin_offsetof(VideoSpan, cell) == VIDEO_SPAN_CELL);
static_assert(__builtin_offsetof(VideoSpan, statusPort) == VIDEO_SPAN_STATUS_PORT);

// DosSkip holds a near pointer: its offsets are the DOS build's where a
// pointer is 2 bytes (the host's tests of the DOS files see 8).
#if __SIZEOF_POINTER__ == 2
static_assert(__builtin_offsetof(DosSkip, segment) == DOS_SKIP_SEGMENT);
static_assert(__builtin_offsetof(DosSkip, offset) == DOS_SKIP_OFFSET);
static_assert(__builtin_offsetof(DosSkip, last) == DOS_SKIP_LAST);
static_assert(__builtin_offsetof(DosSkip, reach) == DOS_SKIP_REACH);
static_assert(__builtin_offsetof(DosSkip, skips) == DOS_SKIP_SKIPS);
static_assert(__builtin_offsetof(DosSkip, candidateSkip) == DOS_SKIP_CANDIDATE_SKIP);
static_assert(__builtin_offsetof(DosSkip, first) == DOS_SKIP_CANDIDATE_SKIP + 1);
#endif
