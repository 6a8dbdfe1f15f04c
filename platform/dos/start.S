// Start-up code of the DOS .COM programs (CARDPEEK.COM and the test helpers).
//
// DOS loads a .COM image at offset 100h of one segment and enters it with
// CS = DS = ES = SS = the segment of its PSP. Code, data, zeroed data and
// stack all lie in that segment (platform/dos/dos.ld), and every near pointer
// of the translated C++ code, and BP, address it.
//
// Here, in 8086 instructions only: a check for DOS 2.0 or later (the
// file handles, IOCTL and exit codes it uses came with 2.0; INT 21h
// function 30h gives 0 on DOS 1, which then ends the program by INT 20h);
// a check that DOS gave the program enough memory for its image, its zeroed data and its stack; the stack;
// the zeroed data; the stack painted with 53h; the guard words below the
// stack; the static constructors; the command tail at PSP:80h handed to
// splitCommandTail; the program's main function; the stack guard checked
// (dosCheckStack); INT 21h function 4Ch with the main function's result as
// exit code. The types of the C++ functions called here, and the guard's
// size and value, are in platform/dos/register_convention.h.
#include "register_convention.h"

    .code16
    .arch i8086

    .section .startup, "ax"
    .globl _start
_start:
    mov     $0x30, %ah
    int     $0x21
    cmp     $2, %al
    jb      needs_dos2

    // PSP:0002 holds the first segment past the memory that DOS gave us.
    mov     0x0002, %ax
    mov     %cs, %bx
    sub     %bx, %ax
    cmp     $__image_paragraphs, %ax
    jb      not_enough_memory

    cli
    mov     $__stack_top, %sp
    sti
    cld

    // Zero the BSS (the stack lies above it), a word at a time and the odd
    // byte last: an 8088 stores a word in little more time than a byte.
    mov     $__bss_start, %di
    mov     $__bss_end, %cx
    sub     %di, %cx
    xor     %ax, %ax
    shr     $1, %cx
    rep stosw
    adc     %cx, %cx
    rep stosb

    // Paint the stack with 53h, so that a memory dump taken after a run
    // shows how deep the stack went (the DOS tests check the headroom).
    // Nothing has been pushed yet.
    mov     $__stack_bottom, %di
    mov     $__stack_top, %cx
    sub     %di, %cx
    mov     $0x5353, %ax
    shr     $1, %cx
    rep stosw
    adc     %cx, %cx
    rep stosb

    // The guard words right below the stack (platform/dos/dos.ld).
    mov     $dosStackGuard, %di
    mov     $STACK_GUARD_WORDS, %cx
    mov     $STACK_GUARD_VALUE, %ax
    rep stosw

    // Static constructors, in the order the linker put them.
    mov     $__init_array_start, %si
1:  cmp     $__init_array_end, %si
    jae     2f
    call    *(%si)
    add     $2, %si
    jmp     1b
2:

    // The command tail: its length at PSP:80h, its characters from PSP:81h.
    mov     $0x0081, %ax
    mov     0x0080, %dl
    xor     %dh, %dh
    call    splitCommandTail

    call    dosProgramMain
    push    %ax
    call    dosCheckStack
    pop     %ax
    mov     $0x4C, %ah              // exit code in AL
    int     $0x21

needs_dos2:
    mov     $needs_dos2_text, %dx
    mov     $0x09, %ah
    int     $0x21
    int     $0x20

not_enough_memory:
    mov     $not_enough_memory_text, %dx
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4C08, %ax
    int     $0x21

    .section .rodata.startup, "a"
needs_dos2_text:
    .ascii  "This program needs DOS 2.0 or later.\r\n$"
not_enough_memory_text:
    .ascii  "Not enough memory to run this program.\r\n$"

    .section .stack_guard, "aw", @nobits
    .p2align 1
    .skip   2 * STACK_GUARD_WORDS

    .section .note.GNU-stack, "", @progbits
