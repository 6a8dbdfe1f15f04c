// Start-up code of the DOS .COM programs (CARDPEEK.COM and the test helpers).
//
// DOS loads a .COM image at offset 100h of one segment and enters it with
// CS = DS = ES = SS = the segment of its PSP. The C++ code is compiled with
// g++ -m16, which uses 32-bit registers and operand-size prefixes: it needs
// an 80386. So the very first thing done here is the processor test, in
// 8086 instructions only (the assembler is told to accept nothing else up
// to the label `processor_ok`). On an 8086-class processor (FLAGS bits 12 to
// 15 stuck at 1) or an 80286 (stuck at 0 in real mode) a one-line message
// is printed through INT 21h function 09h and the program ends with exit
// code 1 before any 32-bit instruction is reached.
//
// Then: a check that DOS gave the program enough memory for its image, its
// zeroed data and its stack; the stack; the zeroed BSS; the static
// constructors (.init_array); the command tail at PSP:80h handed to
// splitCommandTail; the program's main function; INT 21h function 4Ch with
// its result as exit code.
//
// Built with -DCARDPEEK_FORCE_GUARD=8086 or =80286 the processor test reads
// back what such a processor would give, so that the refusal path can be
// run on an emulator that is itself a 386 or later.

// The C preprocessor predefines i386 as 1; here it is an .arch name.
#undef i386

    .code16
    .arch i8086

    .section .startup, "ax"
    .globl _start
_start:
    // Bits 12 to 15 cleared: an 8086-class processor reads them back as 1.
    pushf
    pop     %ax
    mov     %ax, %cx                // FLAGS as found, put back below
    and     $0x0FFF, %ax
    push    %ax
    popf
    pushf
    pop     %ax
#if CARDPEEK_FORCE_GUARD == 8086
    mov     $0xF002, %ax
#elif CARDPEEK_FORCE_GUARD == 80286
    mov     $0x0002, %ax
#endif
    and     $0xF000, %ax
    cmp     $0xF000, %ax
    je      needs_80386
    // Bits 12 to 15 set: an 80286 in real mode reads them back as 0.
    mov     %cx, %ax
    or      $0xF000, %ax
    push    %ax
    popf
    pushf
    pop     %ax
#if CARDPEEK_FORCE_GUARD == 80286
    mov     $0x0002, %ax
#endif
    push    %cx
    popf
    test    $0xF000, %ax
    jnz     processor_ok

needs_80386:
    mov     $needs_80386_text, %dx
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4C01, %ax
    int     $0x21

not_enough_memory:
    mov     $not_enough_memory_text, %dx
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4C08, %ax
    int     $0x21

processor_ok:
    // PSP:0002 holds the first segment past the memory that DOS gave us.
    mov     0x0002, %ax
    mov     %cs, %bx
    sub     %bx, %ax
    cmp     $__image_paragraphs, %ax
    jb      not_enough_memory

    .arch i386
    // From here on the processor is an 80386 or later.
    cli
    movl    $__stack_top, %esp      // upper half zero: C++ code addresses the stack through ESP
    sti
    cld
    xorl    %ebp, %ebp

    // Zero the BSS (the stack lies above it and is left as it is).
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep stosb

    // Paint the stack with 53h, so that a memory dump taken after a run
    // shows how deep the stack went (the DOS tests check the headroom).
    movw    $__stack_bottom, %di
    movw    $__stack_top, %cx
    subw    %di, %cx
    movb    $0x53, %al
    rep stosb

    // Static constructors, in the order the linker put them.
    movw    $__init_array_start, %si
1:  cmpw    $__init_array_end, %si
    jae     2f
    calll   *(%si)
    addw    $4, %si
    jmp     1b
2:

    // The command tail: its length at PSP:80h, its characters from PSP:81h.
    movzbl  0x0080, %eax
    pushl   %eax
    pushl   $0x0081
    calll   splitCommandTail
    addl    $8, %esp

    calll   dosProgramMain
    movb    $0x4C, %ah              // exit code in AL
    int     $0x21

    .section .rodata.startup, "a"
needs_80386_text:
    .ascii  "This build of the program needs an 80386 or later processor.\r\n$"
not_enough_memory_text:
    .ascii  "Not enough memory to run this program.\r\n$"

    .section .note.GNU-stack, "", @progbits
