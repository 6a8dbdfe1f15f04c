// The resident part of KEYLATER (keylater.cpp): a handler of the timer's
// INT 1Ch that types a blank, through the keyboard BIOS, at each key
// prompt that it finds on the text screen, once the prompt is there. It
// types one key per prompt: a prompt answered gets the attribute 01h in its
// first cell, which stays until the program writes that cell again (to
// erase the prompt or to show a new one), so no prompt is answered twice.

    .code16
    .arch i8086

    .set    answeredAttribute, 0x01

    .section .text.keyWatcherTick, "ax"
    .globl keyWatcherTick
keyWatcherTick:
    push    %ax
    push    %cx
    push    %dx
    push    %si
    push    %di
    push    %ds
    push    %es
    cld
    push    %cs
    pop     %ds
    // The screen's rows and the bytes of a row, from the BIOS data area.
    mov     $0x40, %ax
    mov     %ax, %es
    mov     %es:0x4A, %dx           // columns
    shl     $1, %dx                 // two bytes a cell
    mov     %es:0x84, %cl           // rows less one
    xor     %ch, %ch
    inc     %cx
    mov     $0xB800, %ax
    mov     %ax, %es
    xor     %di, %di
1:  // each row: an unanswered prompt at its first column?
    cmpb    $answeredAttribute, %es:1(%di)
    je      4f
    mov     $keyWatcherPrompt, %si
    push    %di
2:  lodsb
    test    %al, %al
    jz      3f
    cmp     %es:(%di), %al
    jne     5f
    add     $2, %di
    jmp     2b
3:  pop     %di
    movb    $answeredAttribute, %es:1(%di)
    push    %cx
    mov     $0x0500, %ax            // into the keyboard buffer
    mov     $0x3920, %cx            // the blank key
    int     $0x16
    pop     %cx
    incb    keyWatcherServed
    jmp     4f
5:  pop     %di
4:  add     %dx, %di
    loop    1b
    pop     %es
    pop     %ds
    pop     %di
    pop     %si
    pop     %dx
    pop     %cx
    pop     %ax
    ljmp    *%cs:keyWatcherOld

    .section .rodata.keyWatcherPrompt, "a"
keyWatcherPrompt:
    .asciz  "Press a key"

    .section .data.keyWatcher, "aw"
    .globl keyWatcherOld
    .globl keyWatcherServed
keyWatcherOld:
    .word   0, 0                    // the handler before this one: offset, segment
keyWatcherServed:
    .byte   0                       // prompts answered

    .section .note.GNU-stack, "", @progbits
