// The real machine under DOS: reads of the 1 MB real-mode address space,
// the FLAGS test on the processor the program runs on, and the program's
// data segment.
//
// Called from translated C++ code: arguments in AX, DX, CX, result in AX;
// SI, DI and BP are kept, BX, CX, DX and the flags may change, and ES is
// the program's segment again on return.

    .code16
    .arch i8086
    .text

// uint8_t peekByte(uint16_t segment, uint16_t offset)
// segment * 16 + offset, wrapped at 1 MiB as on an 8088 (so FFFF:0010
// reads 00000h whatever the A20 gate does): the read goes through the
// segment (segment + offset / 16) mod 10000h and the offset offset mod 16.
    .globl _Z8peekBytett
_Z8peekBytett:
    mov     %dx, %bx
    mov     $4, %cl
    shr     %cl, %bx
    add     %bx, %ax
    mov     %ax, %es
    mov     %dx, %bx
    and     $0x0F, %bx
    mov     %es:(%bx), %al
    xor     %ah, %ah
    push    %ds
    pop     %es
    ret

// uint16_t peekWord(uint16_t segment, uint16_t offset): low byte at offset,
// high byte at offset + 1 within the segment.
    .globl _Z8peekWordtt
_Z8peekWordtt:
    push    %ax
    push    %dx
    call    _Z8peekBytett
    pop     %dx
    inc     %dx
    mov     %ax, %bx
    pop     %ax
    push    %bx
    call    _Z8peekBytett
    pop     %bx
    mov     %al, %ah
    mov     %bl, %al
    ret

// uint16_t probeFlags(bool setHighBits): FLAGS with bits 12 to 15 cleared
// (AL = 0) or set (AL = 1) and bits 0 to 11 as read, loaded with POPF and
// read back with PUSHF; FLAGS is put back as it was found afterwards.
    .globl _Z10probeFlagsb
_Z10probeFlagsb:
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
    .globl _Z14programSegmentv
_Z14programSegmentv:
    mov     %ds, %ax
    ret

    .section .note.GNU-stack, "", @progbits
