// Where translated C++ code and the 8086 assembly of platform/dos/*.S and
// tests/dos/*.S meet. The assembly files include this header through the C
// preprocessor and see only its macros; the C++ files see, besides, the type
// of every function that an assembly file defines or calls, in the form that
// the assembly is written for.
//
// The register convention is the translator's (tools/msp430_to_8086/):
// arguments in AX, DX, CX and the cell of R15, in that order, a 32-bit
// value in a pair (AX:DX, CX:R15, low word first); a result in AX (AL for a
// byte) or AX:DX. SI, DI and the cells of R4 to R8 are kept; AX, BX, CX,
// DX, BP, the cells of R11 and R15 and the flags may change. The direction
// flag is clear and ES equals DS on entry and on return.
//
// Which register an argument lands in follows from its position and its
// size alone, so an assembly function is bound to the C++ type of its
// declaration. platform/dos/dos.h checks each declaration against the type
// below: a declaration changed without its assembly (and this header) fails
// the build. Two arguments of one type that trade places keep the type; the
// names below say which is which.
#pragma once

// --- The cells of the MSP430 registers without an 8086 register -------------
// The translator keeps R4 to R8, R11 and R15 in 2-byte cells of the data
// segment named __msp_r and the register's number; runtime.S defines them.
// A name here that differs from the translator's leaves the translated
// code's references undefined, and the link fails.
#define MSP430_R4_CELL __msp_r4
#define MSP430_R5_CELL __msp_r5
#define MSP430_R6_CELL __msp_r6
#define MSP430_R7_CELL __msp_r7
#define MSP430_R8_CELL __msp_r8
#define MSP430_R11_CELL __msp_r11
#define MSP430_R15_CELL __msp_r15 // the fourth argument

// --- The buffers of the start-up test (buffer_test.S) --------------------------
#define BUFFER_TEST_POSITIONS 512
#define BUFFER_TEST_SMALL_POSITIONS 10

// --- The records that assembly reads by offset --------------------------------
// DosRegisters (platform/dos/dos.h), for interrupt.S.
#define DOS_REGISTERS_AX 0
#define DOS_REGISTERS_BX 2
#define DOS_REGISTERS_CX 4
#define DOS_REGISTERS_DX 6
#define DOS_REGISTERS_SI 8
#define DOS_REGISTERS_DI 10
#define DOS_REGISTERS_DS 12
#define DOS_REGISTERS_ES 14
#define DOS_REGISTERS_FLAGS 16
#define DOS_REGISTERS_SIZE 18
// VideoCursor (platform/dos/dos.h), for video.S.
#define VIDEO_CURSOR_PAGE 0
#define VIDEO_CURSOR_ATTRIBUTE 1
#define VIDEO_CURSOR_ROW 2
#define VIDEO_CURSOR_COLUMN 3
#define VIDEO_CURSOR_COLUMNS 4
#define VIDEO_CURSOR_SIZE 5

// VideoSpan (platform/dos/dos.h), for video.S.
#define VIDEO_SPAN_SEGMENT 0
#define VIDEO_SPAN_OFFSET 2
#define VIDEO_SPAN_SOURCE_SEGMENT 4
#define VIDEO_SPAN_SOURCE_OFFSET 6
#define VIDEO_SPAN_COUNT 8
#define VIDEO_SPAN_CELL 10
#define VIDEO_SPAN_STATUS_PORT 12

// DosSkip (platform/dos/dos.h), for far_bytes.S; the first byte follows the
// candidate skip.
#define DOS_SKIP_SEGMENT 0
#define DOS_SKIP_OFFSET 2
#define DOS_SKIP_LAST 4
#define DOS_SKIP_REACH 6
#define DOS_SKIP_SKIPS 8
#define DOS_SKIP_CANDIDATE_SKIP 10

// --- The stack guard ----------------------------------------------------------
// STACK_GUARD_WORDS words of STACK_GUARD_VALUE right below the stack
// (dosStackGuard in platform/dos/dos.ld), written by start.S before anything
// is pushed. A stack that grew into them has overwritten one of them.
#define STACK_GUARD_WORDS 4
#define STACK_GUARD_VALUE 0xC35A

#ifndef __ASSEMBLER__

#include <stdint.h>

struct DosRegisters;
struct VideoCursor;
struct VideoSpan;
struct DosSkip;

// The types the assembly is written for, file by file, with the registers
// that carry each argument and result.
namespace assemblyType {

// machine.S
// peekByte: segment AX, offset DX; the byte in AL, AH zero.
using PeekByte = uint8_t(uint16_t segment, uint16_t offset);
// peekWord: segment AX, offset DX; the word in AX.
using PeekWord = uint16_t(uint16_t segment, uint16_t offset);
// probeFlags: setHighBits AL (0 or 1); FLAGS as read back in AX.
using ProbeFlags = uint16_t(bool setHighBits);
// programSegment: the segment in AX.
using ProgramSegment = uint16_t();
// biosKeyOrBreakWaiting: 1 or 0 in AX.
using KeyOrBreakWaiting = uint8_t();

// far_bytes.S
// dosSumBytes and dosCrc32Bytes: the accumulator's address AX, segment DX,
// offset CX, count in the cell of R15.
using SumBytes = void(uint32_t* sum, uint16_t segment, uint16_t offset, uint16_t count);
// dosCopyFarBytes: the target segment AX (offset 0), the source segment DX,
// offset CX, count in the cell of R15.
using CopyFarBytes = void(uint16_t targetSegment, uint16_t segment, uint16_t offset,
                          uint16_t count);
using Crc32Bytes = void(uint32_t* crc, uint16_t segment, uint16_t offset, uint16_t count);
// dosFindByte: segment AX, offset DX, count CX, value in the low byte of the
// cell of R15; the bytes examined in AX.
using FindByte = uint16_t(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value);
// dosSkipBytes: the record's address AX; stopped at a candidate in AL.
using SkipBytes = bool(DosSkip* skip);
// dosCrc32Table, read by dosCrc32Bytes and filled by dosMakeCrc32Table: 256
// entries of 4 bytes, low word first.
constexpr unsigned crc32TableSize = 1024;
// dosMakeCrc32Table: no arguments, no result.
using MakeCrc32Table = void();

// buffer_test.S
// dosCountMismatchedPasses: the byte buffer AX, the word buffer DX, the
// small buffer CX, of the positions below; the passes in AX.
using CountMismatchedPasses = uint16_t(volatile uint8_t* bytes, volatile uint16_t* words,
                                       volatile uint8_t* small);

// interrupt.S
// callVideoBios, callDos, callKeyboardBios: the record's address in AX.
using InterruptCall = void(DosRegisters* registers);
// dosBreakHandler, dosCriticalErrorHandler: interrupt handlers, whose
// addresses go to DOS; they take nothing and give nothing.
using InterruptHandler = void();
// dosBreakSeen: one byte, set to 1 by dosBreakHandler.
using BreakSeen = volatile uint8_t;

// video.S
// dosVideoWrite: the cursor record's address AX, the characters' address DX,
// count CX; the characters written in AX.
using VideoWrite = uint16_t(VideoCursor* cursor, const char* chars, uint16_t count);
// dosVideoText: the span record's address AX, the characters' address DX.
using VideoText = void(const VideoSpan* span, const char* chars);
// dosVideoFill, dosVideoMove: the span record's address AX.
using VideoSpanLoop = void(const VideoSpan* span);
// dosVideoPicture: the status port AX, the mode select byte DL.
using VideoPicture = void(uint16_t statusPort, uint8_t modeSelect);

// start.S, which calls these two: the tail's address AX and its length DX;
// then the exit code in AL.
using SplitCommandTail = void(const char* tail, uint16_t length);
using ProgramMain = uint8_t();
// start.S also calls dosCheckStack, with nothing and for nothing.
using CheckStack = void();

// tests/dos/poke.S
// pokeByte: segment AX, offset DX, value CL.
using PokeByte = void(uint16_t segment, uint16_t offset, uint8_t value);

} // namespace assemblyType

// True only for one and the same type (the freestanding build has no
// <type_traits>).
template <typename A, typename B> constexpr bool isSameType = false;
template <typename A> constexpr bool isSameType<A, A> = true;

// Fails the build where the function or object `name` is declared with
// another type than the assembly is written for.
#define CHECK_ASSEMBLY_TYPE(name, type)                                                            \
    static_assert(isSameType<decltype(name), type>,                                                \
                  #name " is declared with another type than its assembly is written for "         \
                        "(platform/dos/register_convention.h)")

#endif
