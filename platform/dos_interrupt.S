// Calls of the video BIOS (INT 10h), the keyboard BIOS (INT 16h, for the
// test helpers) and DOS (INT 21h) for the C++ code,
// and the program's own Ctrl-Break and critical-error handlers.
//
// callVideoBios, callKeyboardBios and callDos take a DosRegisters record (platform/dos.h):
// AX, BX, CX, DX, SI, DI, DS, ES are loaded from it, the interrupt is
// raised, and AX to ES and FLAGS are stored back. Every 32-bit register is
// saved and restored around the call, since a BIOS or DOS may leave the
// upper halves of registers changed, while the g++ -m16 code relies on them.
// The functions are called by the C++ code with 32-bit near calls (calll)
// and return with retl; the record's address is their only argument.

// The C preprocessor predefines i386 as 1; here it is an .arch name.
#undef i386

    .code16
    .arch i386

    .set REG_AX, 0
    .set REG_BX, 2
    .set REG_CX, 4
    .set REG_DX, 6
    .set REG_SI, 8
    .set REG_DI, 10
    .set REG_DS, 12
    .set REG_ES, 14
    .set REG_FLAGS, 16

    // The argument: above ES, DS (2 bytes each), PUSHAL (32) and the
    // 32-bit return address.
    .set ARGUMENT, 2 + 2 + 32 + 4

    .macro INTERRUPT_CALL name, vector
    .text
    .globl \name
\name:
    pushal
    pushw   %ds
    pushw   %es
    movl    ARGUMENT(%esp), %esi
    movw    %si, %cs:record
    movw    REG_AX(%si), %ax
    movw    REG_BX(%si), %bx
    movw    REG_CX(%si), %cx
    movw    REG_DX(%si), %dx
    movw    REG_DI(%si), %di
    movw    REG_ES(%si), %es
    pushw   REG_DS(%si)
    movw    REG_SI(%si), %si
    popw    %ds
    int     $\vector
    pushfw
    pushw   %si
    pushw   %ds
    movw    %cs:record, %si
    movw    %ax, %cs:REG_AX(%si)
    movw    %bx, %cs:REG_BX(%si)
    movw    %cx, %cs:REG_CX(%si)
    movw    %dx, %cs:REG_DX(%si)
    movw    %di, %cs:REG_DI(%si)
    movw    %es, %cs:REG_ES(%si)
    popw    %cs:REG_DS(%si)
    popw    %cs:REG_SI(%si)
    popw    %cs:REG_FLAGS(%si)
    popw    %es
    popw    %ds
    popal
    cld
    retl
    .endm

    INTERRUPT_CALL callVideoBios, 0x10
    INTERRUPT_CALL callDos, 0x21
    INTERRUPT_CALL callKeyboardBios, 0x16

    // INT 23h (Ctrl-C or Ctrl-Break seen by DOS): noted for the next console
    // write or key read, which ends the run; DOS goes on with its function.
    .globl dosBreakHandler
dosBreakHandler:
    movb    $1, %cs:dosBreakSeen
    iretw

    // INT 24h (critical error): "fail", so that the DOS function returns
    // its error to the program, which reports it as a run-time error.
    .globl dosCriticalErrorHandler
dosCriticalErrorHandler:
    movb    $3, %al
    iretw

    .bss
record:
    .skip   2
    .globl  dosBreakSeen
dosBreakSeen:
    .skip   1

    .section .note.GNU-stack, "", @progbits
