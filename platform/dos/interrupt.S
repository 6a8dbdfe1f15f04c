// Calls of the video BIOS (INT 10h), the keyboard BIOS (INT 16h, for the
// test helpers) and DOS (INT 21h) for the C++ code, and the program's own
// Ctrl-Break and critical-error handlers.
//
// callVideoBios, callKeyboardBios and callDos take the address of a
// DosRegisters record (platform/dos/dos.h) in AX, as the translated code
// passes its first argument: AX, BX, CX, DX, SI, DI, DS, ES are loaded
// from it, the interrupt is raised, and AX to ES and FLAGS are stored back.
// SI, DI and BP are kept (some BIOSes change BP), DS and ES come back as
// the program's segment.

    .code16
    .arch i8086

    .set REG_AX, 0
    .set REG_BX, 2
    .set REG_CX, 4
    .set REG_DX, 6
    .set REG_SI, 8
    .set REG_DI, 10
    .set REG_DS, 12
    .set REG_ES, 14
    .set REG_FLAGS, 16

    .macro INTERRUPT_CALL name, vector
    .text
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
    .globl dosBreakHandler
dosBreakHandler:
    movb    $1, %cs:dosBreakSeen
    iret

    // INT 24h (critical error): "fail", so that the DOS function returns
    // its error to the program, which reports it as a run-time error.
    .globl dosCriticalErrorHandler
dosCriticalErrorHandler:
    mov     $3, %al
    iret

    .bss
    .globl  dosBreakSeen
dosBreakSeen:
    .skip   1

    .section .note.GNU-stack, "", @progbits
