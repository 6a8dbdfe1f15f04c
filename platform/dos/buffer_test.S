// The start-up test of the program's own data buffers, in 8086 code: the
// six store-and-read-back passes of driver/self_test_passes.h, which the
// translated C++ runs on an 8088 in 0.3 s, in about a quarter of that.
//
// uint16_t dosCountMismatchedPasses(volatile uint8_t* bytes,
//     volatile uint16_t* words, volatile uint8_t* small): over a byte buffer
// and a word buffer of POSITIONS positions and a byte buffer of
// SMALL_POSITIONS, the number of passes in which a value read back
// differed from the one just stored. At each position, in ascending order:
// b stored into the byte buffer, w into the word buffer and, for the small
// buffer's positions, b into it; then each read back in the same order.
// The values: in passes 1 to 4 b is 00h, FFh, 55h and AAh and w holds b in
// its high byte and its complement in the low one; in pass 5 b counts 0 to
// 255 and on from 0, in pass 6 it is (s >> 8) % 255 for each new state s
// of the generator s = s * 25173 + 13849 from 2A5Dh; in both w = b. The
// buffers keep the values of pass 6.
//
// Holds no address of its own (its test runs it wherever it lies). BP
// holds the frame only between passes: in a pass it gathers the words'
// differences.

#include "register_convention.h"

    .code16
    .arch i8086

    .set POSITIONS, BUFFER_TEST_POSITIONS
    .set SMALL_POSITIONS, BUFFER_TEST_SMALL_POSITIONS
    .set FIRST_STATE, 0x2A5D

    // One position: b (AL) and w (DX) stored at SI, DI and, with \small,
    // BX; then read back in the same order, the differences gathered: of
    // the bytes in CL, of the words in BP. AH is free.
    .macro POSITION small
    mov     %al, (%si)
    mov     %dx, (%di)
    .if \small
    mov     %al, (%bx)
    push    %bx
    .endif
    mov     (%si), %ah
    xor     %al, %ah
    or      %ah, %cl
    mov     (%di), %bx
    xor     %dx, %bx
    or      %bx, %bp
    .if \small
    pop     %bx
    mov     (%bx), %ah
    xor     %al, %ah
    or      %ah, %cl
    inc     %bx
    .endif
    inc     %si
    inc     %di
    inc     %di
    .endm

    // The values of passes 1 to 4 stay as they are.
    .macro SAME_VALUES
    .endm

    // Pass 5: b one more than at the position before (AL starts at FFh), DH 0.
    .macro COUNTED_VALUES
    inc     %al
    mov     %al, %dl
    .endm

    // Pass 6: the generator's state lies on top of the stack.
    .macro GENERATED_VALUES
    pop     %ax
    mov     $25173, %dx
    mul     %dx
    add     $13849, %ax
    push    %ax
    mov     %ah, %al
    cmp     $255, %al               // (s >> 8) % 255
    jne     3f
    xor     %al, %al
3:  mov     %al, %dl
    xor     %dh, %dh
    .endm

    // One pass, the values of each position made by \values first; \frame
    // is the number of bytes pushed on the frame since it was set up. One
    // more to the mismatched passes where something read back differed.
    .macro PASS values, frame
    mov     %sp, %bp
    mov     \frame+8(%bp), %si
    mov     \frame+6(%bp), %di
    mov     \frame+4(%bp), %bx
    xor     %cl, %cl
    xor     %bp, %bp
    mov     $SMALL_POSITIONS, %ch
1:  \values
    POSITION 1
    dec     %ch
    jnz     1b
    mov     $(POSITIONS - SMALL_POSITIONS) / 2, %ch
2:  \values
    POSITION 0
    \values
    POSITION 0
    dec     %ch
    jnz     2b
    mov     %bp, %bx
    or      %cl, %bl
    mov     %sp, %bp
    neg     %bx                     // CF where something differed
    adcw    $0, \frame+2(%bp)
    .endm

    .section .text.dosCountMismatchedPasses, "ax"
    .globl dosCountMismatchedPasses
dosCountMismatchedPasses:
    push    %si
    push    %di
    push    %ax                     // the byte buffer: frame + 8
    push    %dx                     // the word buffer: frame + 6
    push    %cx                     // the small buffer: frame + 4
    xor     %ax, %ax
    push    %ax                     // the mismatched passes: frame + 2
    mov     $FIRST_STATE, %ax
    push    %ax                     // the generator's state: the frame's top
    mov     $0x00FF, %dx
    mov     $0x00, %al
    call    same_values_pass
    mov     $0xFF00, %dx
    mov     $0xFF, %al
    call    same_values_pass
    mov     $0x55AA, %dx
    mov     $0x55, %al
    call    same_values_pass
    mov     $0xAA55, %dx
    mov     $0xAA, %al
    call    same_values_pass
    xor     %dx, %dx
    mov     $0xFF, %al
    PASS    COUNTED_VALUES, 0
    PASS    GENERATED_VALUES, 0
    pop     %ax                     // the generator's state
    pop     %ax
    add     $6, %sp
    pop     %di
    pop     %si
    ret

// Passes 1 to 4: b in AL and w in DX, kept.
same_values_pass:
    PASS    SAME_VALUES, 2
    ret

    .section .note.GNU-stack, "", @progbits
