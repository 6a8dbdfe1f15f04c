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

// The registers handed to and returned by a BIOS or DOS call.
struct DosRegisters {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
    uint16_t flags; // after the call
};

constexpr uint16_t carryFlag = 0x0001;

extern "C" {
// interrupt.S
void callVideoBios(DosRegisters* registers);    // INT 10h
void callDos(DosRegisters* registers);          // INT 21h
void callKeyboardBios(DosRegisters* registers); // INT 16h
void dosBreakHandler();                         // for INT 23h
void dosCriticalErrorHandler();                 // for INT 24h
extern volatile uint8_t dosBreakSeen;           // set by dosBreakHandler

// start.S calls these two, in this order.
void splitCommandTail(const char* tail, uint16_t length);
uint8_t dosProgramMain(); // the program's exit code
}

// The segment that holds the program (CS = DS = ES = SS).
uint16_t programSegment();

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

// Set by the console where standard output is redirected and buffered:
// writes out what is buffered. Called before anything goes to standard
// error and before the process ends, so that nothing is lost or reordered.
extern void (*flushBufferedOutput)();
void flushOutputFirst();

// Set by the console where it writes straight into video memory: puts on
// the screen what it holds back, and the BIOS cursor where the text ends.
// Called before every DOS call, which may write on the screen or read the
// cursor.
extern void (*catchUpScreenFirst)();

// Ctrl-Break: "^C" and a line end on the console, exit code 255. Acts only
// when a Ctrl-Break or Ctrl-C has been noted.
void checkBreak();
// Notes a Ctrl-C read as a key from the console keyboard.
void noteBreakKey();

// Installs the Ctrl-Break and critical-error handlers; DOS puts the old
// ones back itself when the program ends.
void installDosHandlers();

// The parameters of the command tail (command_tail.cpp).
uint16_t commandParameterCount();
// Position 1 is the first; the characters are not NUL-terminated.
const char* commandParameter(uint16_t position, uint8_t& length);
