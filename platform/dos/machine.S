// The real machine under DOS: reads of the 1 MB real-mode address space,
// the FLAGS test on the processor the program runs on, and the program's
// data segment.
//
// Called from translated C++ code: arguments in AX, DX, CX, result in AX;
// SI, DI and BP are kept, BX, CX, DX and the flags may change, and ES is
// the program's segment again on return. The types each function is
// written for are in platform/dos/register_convention.h; the C++
// declarations (platform/platform.h, platform/dos/dos.h) are checked
// against them. Each function has a section of its own, which the link
// drops where nothing calls it.
#include "register_convention.h"

    .code16
    .arch i8086

// uint8_t peekByte(uint16_t segment, uint16_t offset)
// segment * 16 + offset, wrapped at 1 MiB as on an 8088 (so FFFF:0010
// reads 00000h whatever the A20 gate does). Up to segment F000h no address
// reaches past FFFFFh and the read goes straight through the segment; above
// it, through the segment (segment + offset / 16) mod 10000h and the offset
// offset mod 16. ES is made the program's segment again from DS.
    .section .text.peekByte, "ax"
    .globl peekByte
peekByte:
    cmp     $0xF001, %ax
    jae     1f
    mov     %ax, %es
    mov     %dx, %bx
    mov     %es:(%bx), %al
    xor     %ah, %ah
    mov     %ds, %bx
    mov     %bx, %es
    ret
1:  mov     %dx, %bx
    mov     $4, %cl
    shr     %cl, %bx
    add     %bx, %ax
    mov     %ax, %es
    mov     %dx, %bx
    and     $0x0F, %bx
    mov     %es:(%bx), %al
    xor     %ah, %ah
    mov     %ds, %bx
    mov     %bx, %es
    ret

// uint16_t peekWord(uint16_t segment, uint16_t offset): low byte at offset,
// high byte at offset + 1 within the segment. Up to segment F000h and below
// offset FFFFh one word read (no address past FFFFFh, no wrap within the
// segment, which an 80286 would fault on); otherwise two reads by peekByte.
    .section .text.peekWord, "ax"
    .globl peekWord
peekWord:
    cmp     $0xF001, %ax
    jae     1f
    cmp     $0xFFFF, %dx
    je      1f
    mov     %ax, %es
    mov     %dx, %bx
    mov     %es:(%bx), %ax
    mov     %ds, %bx
    mov     %bx, %es
    ret
1:  push    %ax
    push    %dx
    call    peekByte
    pop     %dx
    inc     %dx
    mov     %ax, %bx
    pop     %ax
    push    %bx
    call    peekByte
    pop     %bx
    mov     %al, %ah
    mov     %bl, %al
    ret

// uint8_t biosKeyOrBreakWaiting(): 1 where the BIOS keyboard buffer holds
// a key (its head at 0040:001A is not its tail at 001C) or the BIOS has
// noted a Ctrl-Break (bit 7 of 0040:0071), otherwise 0. Cheap enough for
// every console call.
    .section .text.biosKeyOrBreakWaiting, "ax"
    .globl biosKeyOrBreakWaiting
biosKeyOrBreakWaiting:
    mov     $0x0040, %ax
    mov     %ax, %es
    mov     %es:0x001A, %ax
    cmp     %es:0x001C, %ax
    mov     $1, %ax
    jne     1f
    testb   $0x80, %es:0x0071
    jnz     1f
    xor     %ax, %ax
1:  mov     %ds, %bx
    mov     %bx, %es
    ret

// uint16_t probeFlags(bool setHighBits): FLAGS with bits 12 to 15 cleared
// (AL = 0) or set (AL = 1) and bits 0 to 11 as read, loaded with POPF and
// read back with PUSHF; FLAGS is put back as it was found afterwards.
    .section .text.probeFlags, "ax"
    .globl probeFlags
probeFlags:
    pushf
    pop     %bx
    mov     %bx, %dx
    and     $0x0FFF, %dx
    test    %al, %al
    jz      1f
    or      $0xF000, %dx
1:  push    %dx
    popf
    pushf
    pop     %ax
    push    %bx
    popf
    ret

// uint16_t programSegment(): the program's segment (CS = DS = ES = SS).
    .section .text.programSegment, "ax"
    .globl programSegment
programSegment:
    mov     %ds, %ax
    ret

    .section .note.GNU-stack, "", @progbits
