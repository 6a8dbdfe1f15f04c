// The services that the core asks of the machine it runs on.
//
// The core (everything outside platform/ and programs/, which holds each
// program's main and its host-only parts) reaches the operating system only through these plain
// functions. The host build (platform/host/) examines a
// snapshot of an address space and a terminal; the DOS build
// (platform/dos/) reads the real machine under DOS. The tests link a
// third implementation that records what the core does.
//
// I/O errors never come back to the core: a console, log or file service
// that fails reports the run-time error and ends the process with the
// error's number as exit code. Ctrl-Break (Ctrl-C) is acted on at the next
// console write or key read: "^C" and a line end are shown and the process
// ends with exit code 255.
#pragma once

#include <stdint.h>

#include "format/text.h"

// peekByte, peekWord and probeFlags have C names: the DOS build defines them
// in assembly (platform/dos/machine.S), which a C++ name would bind to the
// argument types only by a hand-written mangled name.
extern "C" {

// --- The PC's real-mode address space (read only) --------------------------
// segment * 16 + offset, wrapping at 1 MiB; a read cannot fail and gives the
// same value every time during one run.
uint8_t peekByte(uint16_t segment, uint16_t offset);
// Low byte at offset, high byte at offset + 1 (within the segment).
uint16_t peekWord(uint16_t segment, uint16_t offset);

// --- The processor's FLAGS register ----------------------------------------
// Reads FLAGS, clears bits 12 to 15 (setHighBits false) or sets them (true),
// keeping bits 0 to 11 as read, loads the result into FLAGS and gives what
// FLAGS then reads back.
uint16_t probeFlags(bool setHighBits);
}

// --- Loops over far memory ------------------------------------------------------
// The loops that read most of the address space, behind the platform so that
// the DOS build can run them as 8086 string instructions. Each gives exactly
// what the same loop over peekByte gives: offsets wrap within the segment,
// addresses at 1 MiB.
//
// Adds the bytes segment:offset to segment:offset + count - 1 to `sum`.
void sumFarBytes(uint32_t& sum, uint16_t segment, uint16_t offset, uint16_t count);
// Runs the CRC-32 register `crc` (reflected, polynomial EDB88320h, no final
// inversion) over the same bytes.
void crc32FarBytes(uint32_t& crc, uint16_t segment, uint16_t offset, uint16_t count);
// The first of the offsets `offset` to `last` (offset <= last) whose byte is
// `value`: true, with `offset` set to it; false when there is none.
bool findFarByte(uint16_t segment, uint16_t& offset, uint16_t last, uint8_t value);
// The loop of a text search (Horspool's): from `offset` on, as long as
// offset <= last, the byte at offset + reach is looked at, and offset moves
// on by skips[byte] where that is not 0. Where it is 0, a place whose own
// byte is `first` stops the loop (true, `offset` there), and any other
// moves on by candidateSkip. False once offset has passed last, with
// `offset` at the first place past it. The caller keeps last + 255 within
// the segment.
struct SkipSearch {
    const uint8_t* skips; // 256 entries
    uint8_t reach;
    uint8_t first;
    uint8_t candidateSkip;
};
bool skipFarBytes(uint16_t segment, uint16_t& offset, uint16_t last, const SkipSearch& search);

// --- Text console ------------------------------------------------------------
// Takes over the console; the current attribute is the one already on the
// screen at the cursor, with blink off.
void consoleInit();
// Report text. Any byte value may appear. On a screen it is shown at once;
// redirected output may be gathered, and is written out before every key
// wait, before anything goes to standard error and before the process ends.
void consoleWrite(const char* chars, uint16_t count);
void consoleLineEnd();
// 0..15 set the foreground and clear blink; 16 and above set blink and take
// the low four bits as foreground. The background is never changed.
void consoleSetColor(uint8_t code);
// Transient screen output (pause prompts, progress texts and their erasure):
// shown on a screen, left out where the console is redirected to a file,
// so that a redirected report is clean.
void consoleWriteTransient(const char* chars, uint16_t count);
// Carriage return, no line feed. Where the report goes elsewhere than the
// screen that shows the transient output, no report line will be written
// over that line, so the return also clears it: a progress text is never
// left behind.
void consoleReturn();
void consoleClearToLineEnd(); // from the cursor, in the current colour

// --- Keyboard ------------------------------------------------------------
// True when a key is waiting, and also once input has ended, so that a
// scripted run never hangs.
bool keyPressed();
// Reads and discards one key; a two-part key (function or cursor key) is
// consumed as one. Returns at once when input has ended.
void readKey();

// --- Command line --------------------------------------------------------
// The program's own parameters, split at runs of characters 32 or below.
uint16_t paramCount();
// Position 1 is the first; a position beyond the last gives an empty text.
Text paramString(uint16_t position);

// --- System clock --------------------------------------------------------
struct ClockDate {
    uint16_t year;
    uint8_t month;
    uint8_t day;
};
struct ClockTime {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};
ClockDate readClockDate();
ClockTime readClockTime();

// --- The log file CARDPEEK.TXT in the current directory ----------------------
// An earlier file of that name is replaced only by a complete log: the new
// one takes the name when the process ends normally after logClose, and a
// run that ends otherwise leaves the earlier file as it was.
void logCreate(); // new and empty
void logWrite(const char* chars, uint16_t count);
void logClose(); // complete on disk afterwards

// --- Process -------------------------------------------------------------
[[noreturn]] void exitProgram(uint8_t code);
// Called by the driver after each report section: where the platform's
// stack can run into the program's data unnoticed, ends the run with a
// run-time error when the stack has grown past its end.
void checkStack();
