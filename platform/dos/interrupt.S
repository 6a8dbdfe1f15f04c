// Calls of the video BIOS (INT 10h), the keyboard BIOS (INT 16h, for the
// test helpers) and DOS (INT 21h) for the C++ code, and the program's own
// Ctrl-Break and critical-error handlers.
//
// callVideoBios, callKeyboardBios and callDos take the address of a
// DosRegisters record (platform/dos/dos.h) in AX, as the translated code
// passes its first argument: AX, BX, CX, DX, SI, DI, DS, ES are loaded
// from it, the interrupt is raised, and AX to ES and FLAGS are stored back.
// SI, DI and BP are kept (some BIOSes change BP), DS and ES come back as
// the program's segment. The record's layout and the types each function
// is written for are in platform/dos/register_convention.h. Each function
// has a section of its own.
#include "register_convention.h"

    .code16
    .arch i8086

    .set REG_AX, DOS_REGISTERS_AX
    .set REG_BX, DOS_REGISTERS_BX
    .set REG_CX, DOS_REGISTERS_CX
    .set REG_DX, DOS_REGISTERS_DX
    .set REG_SI, DOS_REGISTERS_SI
    .set REG_DI, DOS_REGISTERS_DI
    .set REG_DS, DOS_REGISTERS_DS
    .set REG_ES, DOS_REGISTERS_ES
    .set REG_FLAGS, DOS_REGISTERS_FLAGS

    .macro INTERRUPT_CALL name, vector
    .section .text.\name, "ax"
    .globl \name
\name:
    push    %si
    push    %di
    push    %bp
    push    %ds
    push    %ax                     // the record's address
    mov     %ax, %bx
    mov     REG_CX(%bx), %cx
    mov     REG_DX(%bx), %dx
    mov     REG_SI(%bx), %si
    mov     REG_DI(%bx), %di
    mov     REG_ES(%bx), %es
    mov     REG_AX(%bx), %ax
    pushw   REG_DS(%bx)
    mov     REG_BX(%bx), %bx
    pop     %ds
    int     $\vector
    pushf
    push    %ds
    push    %bx
    // The stack: BX, DS, FLAGS as returned, the record, the program's DS.
    mov     %sp, %bp
    mov     %cs, %bx
    mov     %bx, %ds
    mov     6(%bp), %bx
    mov     %ax, REG_AX(%bx)
    mov     %cx, REG_CX(%bx)
    mov     %dx, REG_DX(%bx)
    mov     %si, REG_SI(%bx)
    mov     %di, REG_DI(%bx)
    mov     %es, REG_ES(%bx)
    popw    REG_BX(%bx)
    popw    REG_DS(%bx)
    popw    REG_FLAGS(%bx)
    pop     %ax
    pop     %ds
    push    %ds
    pop     %es
    pop     %bp
    pop     %di
    pop     %si
    cld
    ret
    .endm

    INTERRUPT_CALL callVideoBios, 0x10
    INTERRUPT_CALL callDos, 0x21
    INTERRUPT_CALL callKeyboardBios, 0x16

    // INT 23h (Ctrl-C or Ctrl-Break seen by DOS): noted for the next console
    // write or key read, which ends the run; DOS goes on with its function.
    .section .text.dosBreakHandler, "ax"
    .globl dosBreakHandler
dosBreakHandler:
    movb    $1, %cs:dosBreakSeen
    iret

    // INT 24h (critical error): "fail", so that the DOS function returns
    // its error to the program, which reports it as a run-time error.
    .section .text.dosCriticalErrorHandler, "ax"
    .globl dosCriticalErrorHandler
dosCriticalErrorHandler:
    mov     $3, %al
    iret

    .section .bss.dosBreakSeen, "aw", @nobits
    .globl  dosBreakSeen
dosBreakSeen:
    .skip   1

    .section .note.GNU-stack, "", @progbits
