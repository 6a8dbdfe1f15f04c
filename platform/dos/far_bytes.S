// The loops over far memory as 8086 string instructions, for ranges that
// lie below 1 MiB (platform/dos/far_bytes.cpp decides). Called from
// translated C++ code: arguments in AX, DX, CX and the cell of R15; SI, DI
// and BP are kept, ES is the program's segment again on return. The types
// each function is written for, and the name of the cell, are in
// platform/dos/register_convention.h. Each function has a section of its
// own.
#include "register_convention.h"

    .code16
    .arch i8086

// void dosSumBytes(uint32_t* sum, uint16_t segment, uint16_t offset,
//                  uint16_t count): *sum += the count bytes from
// segment:offset (the offset wrapping within the segment).
    .section .text.dosSumBytes, "ax"
    .globl dosSumBytes
dosSumBytes:
    push    %si
    push    %di
    push    %bp
    mov     %ax, %di                // the sum's address
    mov     (%di), %bx              // low word
    mov     2(%di), %bp             // high word
    mov     %cx, %si
    mov     MSP430_R15_CELL, %cx
    push    %ds
    mov     %dx, %ds
    xor     %ah, %ah
1:  lodsb
    add     %ax, %bx
    jnc     2f
    inc     %bp
2:  loop    1b
    pop     %ds
    mov     %bx, (%di)
    mov     %bp, 2(%di)
    pop     %bp
    pop     %di
    pop     %si
    ret

// void dosCrc32Bytes(uint32_t* crc, uint16_t segment, uint16_t offset,
//                    uint16_t count): the CRC-32 register *crc run over the
// count bytes from segment:offset through dosCrc32Table:
//   crc = table[(crc ^ byte) & FFh] ^ (crc >> 8)
// with the register in DX:BX and the bytes read through ES.
    .section .text.dosCrc32Bytes, "ax"
    .globl dosCrc32Bytes
dosCrc32Bytes:
    push    %si
    push    %di
    push    %bp
    mov     %ax, %bp                // the register's address
    mov     %dx, %es
    mov     %cx, %si
    mov     MSP430_R15_CELL, %cx
    mov     (%bp), %bx
    mov     2(%bp), %dx
1:  lodsb   %es:(%si), %al
    xor     %bl, %al
    xor     %ah, %ah
    mov     %ax, %di
    shl     $1, %di
    shl     $1, %di
    mov     %bh, %bl                // crc >> 8
    mov     %dl, %bh
    mov     %dh, %dl
    xor     %dh, %dh
    xor     dosCrc32Table(%di), %bx
    xor     dosCrc32Table+2(%di), %dx
    loop    1b
    mov     %bx, (%bp)
    mov     %dx, 2(%bp)
    push    %ds
    pop     %es
    pop     %bp
    pop     %di
    pop     %si
    ret

// uint16_t dosFindByte(uint16_t segment, uint16_t offset, uint16_t count,
//                      uint8_t value): how many bytes from segment:offset
// were examined up to and with the first that is value; 0 when none of the
// count bytes is (count > 0).
    .section .text.dosFindByte, "ax"
    .globl dosFindByte
dosFindByte:
    push    %di
    mov     %ax, %es
    mov     %dx, %di
    mov     %cx, %bx                // the count
    mov     MSP430_R15_CELL, %al
    repne scasb
    jne     1f
    sub     %cx, %bx
    mov     %bx, %ax
    jmp     2f
1:  xor     %ax, %ax
2:  push    %ds
    pop     %es
    pop     %di
    ret

    .section .note.GNU-stack, "", @progbits
