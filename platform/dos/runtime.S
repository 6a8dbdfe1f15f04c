// What translated C++ code calls besides the program's own functions: the
// memory cells of the MSP430 registers that have no 8086 register, the
// status-register reads, the shared saves and restores of the callee-saved
// registers, and the library functions clang calls for
// structure copies, fills, compares, string lengths, multiplication,
// division and shifts.
//
// Arguments in AX, DX, CX and the cell of R15 (32-bit values as AX:DX and
// CX:R15, low word first), results in AX or AX:DX. The registers follow
// the translator's convention: SI, DI and the cells of R4 to R8 are kept;
// AX, BX, CX, DX, BP, the cells of R11 and R15 and the flags may change.
// The direction flag is clear and ES equals DS on entry and on return.
// The cells' names come from platform/dos/register_convention.h.
//
// Each helper has a section of its own (.text. and its name), so that the
// link drops those that nothing calls; entries that share code share one.

#include "register_convention.h"

    .code16
    .arch i8086

    .bss
    .globl MSP430_R4_CELL, MSP430_R5_CELL, MSP430_R6_CELL, MSP430_R7_CELL
    .globl MSP430_R8_CELL, MSP430_R11_CELL, MSP430_R15_CELL
    .p2align 1
MSP430_R4_CELL:     .skip 2
MSP430_R5_CELL:     .skip 2
MSP430_R6_CELL:     .skip 2
MSP430_R7_CELL:     .skip 2
MSP430_R8_CELL:     .skip 2
MSP430_R11_CELL:    .skip 2
MSP430_R15_CELL:    .skip 2

// The MSP430 status register from the 8086 flags as they are on entry,
// in BX: C (bit 0), Z (1), N (2) and V (8). The three entries differ in
// where C is found: CF (after an addition), the inverse of CF (after a
// subtraction or compare), the inverse of ZF (after AND, BIT or XOR). Only
// BX and the flags change.
    .section .text.__msp_sr, "ax"
    .globl __msp_sr_cf, __msp_sr_ncf, __msp_sr_nzf
__msp_sr_cf:
    pushf
    pop     %bx
    push    %ax
    mov     %bx, %ax
    and     $1, %bx
    jmp     1f
__msp_sr_ncf:
    pushf
    pop     %bx
    push    %ax
    mov     %bx, %ax
    and     $1, %bx
    xor     $1, %bx
    jmp     1f
__msp_sr_nzf:
    pushf
    pop     %bx
    push    %ax
    mov     %bx, %ax
    xor     %bx, %bx
    test    $0x0040, %ax
    jnz     1f
    inc     %bx
1:  test    $0x0040, %ax            // ZF
    jz      2f
    or      $0x0002, %bx
2:  test    $0x0080, %ax            // SF
    jz      3f
    or      $0x0004, %bx
3:  test    $0x0800, %ax            // OF
    jz      4f
    or      $0x0100, %bx
4:  pop     %ax
    ret

// The saves and restores of the callee-saved registers that most functions
// begin and end with, shared: a function that pushes R10, R9, R8 and on
// down to Rn calls __msp_save_rn, one that pops them again and returns
// jumps to __msp_restore_rn, which pops Rn up to R8, then DI and SI, and
// returns to the function's caller. The stack is as the pushes and pops
// of the function's own would leave it; BX changes in the saves, no flag
// in either.
    // The save down to the cell \n: SI, DI, then the cells from R8 down.
    .macro SAVE_DOWN_TO n
    .section .text.__msp_save_r\n, "ax"
    .globl __msp_save_r\n
__msp_save_r\n:
    pop     %bx
    push    %si
    push    %di
    pushw   MSP430_R8_CELL
    .if \n <= 7
    pushw   MSP430_R7_CELL
    .endif
    .if \n <= 6
    pushw   MSP430_R6_CELL
    .endif
    .if \n <= 5
    pushw   MSP430_R5_CELL
    .endif
    .if \n <= 4
    pushw   MSP430_R4_CELL
    .endif
    jmp     *%bx
    .endm

    SAVE_DOWN_TO 8
    SAVE_DOWN_TO 7
    SAVE_DOWN_TO 6
    SAVE_DOWN_TO 5
    SAVE_DOWN_TO 4

    .section .text.__msp_restore, "ax"
    .globl __msp_restore_r4, __msp_restore_r5, __msp_restore_r6, __msp_restore_r7
    .globl __msp_restore_r8
__msp_restore_r4:
    popw    MSP430_R4_CELL
__msp_restore_r5:
    popw    MSP430_R5_CELL
__msp_restore_r6:
    popw    MSP430_R6_CELL
__msp_restore_r7:
    popw    MSP430_R7_CELL
__msp_restore_r8:
    popw    MSP430_R8_CELL
    pop     %di
    pop     %si
    ret

// void* memcpy(void* destination, const void* source, size_t count)
    .section .text.memcpy, "ax"
    .globl memcpy
memcpy:
    push    %si
    push    %di
    mov     %ax, %di
    mov     %dx, %si
    shr     $1, %cx
    rep movsw
    adc     %cx, %cx
    rep movsb
    pop     %di
    pop     %si
    ret

// size_t strlen(const char* text): the bytes before the first 0.
    .section .text.strlen, "ax"
    .globl strlen
strlen:
    push    %di
    mov     %ax, %di
    mov     $-1, %cx
    xor     %al, %al
    repne scasb
    mov     %cx, %ax
    not     %ax
    dec     %ax
    pop     %di
    ret

// void* memset(void* destination, int value, size_t count)
    .section .text.memset, "ax"
    .globl memset
memset:
    push    %di
    mov     %ax, %di
    mov     %ax, %bx
    mov     %dl, %al
    mov     %al, %ah
    shr     $1, %cx
    rep stosw
    adc     %cx, %cx
    rep stosb
    mov     %bx, %ax
    pop     %di
    ret

// void* memmove(void* destination, const void* source, size_t count)
    .section .text.memmove, "ax"
    .globl memmove
memmove:
    cmp     %dx, %ax
    ja      3f
    jmp     memcpy                  // destination at or below the source
3:
    push    %si
    push    %di
    mov     %ax, %di
    mov     %dx, %si
    jcxz    1f
    add     %cx, %si
    dec     %si
    add     %cx, %di
    dec     %di
    std
    rep movsb
    cld
1:  pop     %di
    pop     %si
    ret

// int memcmp(const void* left, const void* right, size_t count)
    .section .text.memcmp, "ax"
    .globl memcmp
memcmp:
    push    %si
    push    %di
    mov     %ax, %si
    mov     %dx, %di
    xor     %ax, %ax
    jcxz    2f
    repe cmpsb
    je      2f
    mov     $1, %ax
    ja      2f
    mov     $-1, %ax
2:  pop     %di
    pop     %si
    ret

// int __mspabi_mpyi(int, int): the low 16 bits of the product.
    .section .text.__mspabi_mpyi, "ax"
    .globl __mspabi_mpyi
__mspabi_mpyi:
    mul     %dx
    ret

// long __mspabi_mpyl(long, long): the low 32 bits of the product of
// DX:AX and R15:CX.
    .section .text.__mspabi_mpyl, "ax"
    .globl __mspabi_mpyl
__mspabi_mpyl:
    push    %si
    push    %di
    mov     %ax, %si                // low word of the first factor
    mov     %dx, %di                // high word
    mov     %di, %ax
    mul     %cx                     // high * low
    mov     %ax, %bx
    mov     %si, %ax
    mulw    MSP430_R15_CELL         // low * high
    add     %ax, %bx
    mov     %si, %ax
    mul     %cx                     // low * low
    add     %bx, %dx
    pop     %di
    pop     %si
    ret

// unsigned __mspabi_divu(unsigned, unsigned) and __mspabi_remu: quotient
// and remainder of AX / DX.
    .section .text.__mspabi_divu, "ax"
    .globl __mspabi_divu, __mspabi_remu
__mspabi_divu:
    mov     %dx, %bx
    xor     %dx, %dx
    div     %bx
    ret
    .section .text.__mspabi_remu, "ax"
__mspabi_remu:
    mov     %dx, %bx
    xor     %dx, %dx
    div     %bx
    mov     %dx, %ax
    ret

// unsigned long __mspabi_divul(unsigned long, unsigned long) and
// __mspabi_remul: quotient and remainder of DX:AX / R15:CX, by shifting
// and subtracting one bit at a time (the quotient builds up in DX:AX as
// the dividend moves out of it into the remainder BP:BX).
    .section .text.__mspabi_divul, "ax"
    .globl __mspabi_divul, __mspabi_remul
__mspabi_divul:
    call    divide32
    ret
    .section .text.__mspabi_remul, "ax"
__mspabi_remul:
    call    divide32
    mov     %bx, %ax
    mov     %bp, %dx
    ret

    .section .text.divide32, "ax"
divide32:
    push    %si
    xor     %bx, %bx
    xor     %bp, %bp
    mov     $32, %si
1:  shl     $1, %ax
    rcl     $1, %dx
    rcl     $1, %bx
    rcl     $1, %bp
    jc      3f                      // the remainder outgrew 32 bits: above the divisor
    cmp     MSP430_R15_CELL, %bp
    jb      2f
    ja      3f
    cmp     %cx, %bx
    jb      2f
3:  sub     %cx, %bx
    sbb     MSP430_R15_CELL, %bp
    or      $1, %al
2:  dec     %si
    jnz     1b
    pop     %si
    ret

// int __mspabi_divi(int, int) and __mspabi_remi: quotient and remainder of
// AX / DX, the quotient truncated towards zero and the remainder with the
// sign of the dividend, as C++ has them. The division is of the magnitudes
// with DIV: the 8086's IDIV faults on a quotient of -32768, which the
// 80286 and later allow.
    .section .text.__mspabi_divi, "ax"
    .globl __mspabi_divi, __mspabi_remi
__mspabi_divi:
    call    divide16s
    ret
    .section .text.__mspabi_remi, "ax"
__mspabi_remi:
    call    divide16s
    mov     %dx, %ax
    ret

    .section .text.divide16s, "ax"
divide16s:
    mov     %ax, %bp                // the sign of the remainder
    mov     %dx, %cx
    xor     %ax, %cx                // the sign of the quotient
    mov     %dx, %bx
    test    %ax, %ax
    jns     1f
    neg     %ax
1:  test    %bx, %bx
    jns     2f
    neg     %bx
2:  xor     %dx, %dx
    div     %bx
    test    %cx, %cx
    jns     3f
    neg     %ax
3:  test    %bp, %bp
    jns     4f
    neg     %dx
4:  ret

// long __mspabi_divli(long, long) and __mspabi_remli: quotient and
// remainder of DX:AX / R15:CX with the signs as for 16 bits, by divide32
// on the magnitudes.
    .section .text.__mspabi_divli, "ax"
    .globl __mspabi_divli, __mspabi_remli
__mspabi_divli:
    call    divide32s
    ret
    .section .text.__mspabi_remli, "ax"
__mspabi_remli:
    call    divide32s
    mov     %bx, %ax
    mov     %bp, %dx
    ret

    .section .text.divide32s, "ax"
divide32s:
    push    %di
    mov     %dx, %di                // the sign of the remainder
    mov     %dx, %bx
    xor     MSP430_R15_CELL, %bx
    push    %bx                     // the sign of the quotient
    test    %dx, %dx
    jns     1f
    neg     %dx                     // DX:AX = -DX:AX
    neg     %ax
    sbb     $0, %dx
1:  testw   $0x8000, MSP430_R15_CELL
    jz      2f
    negw    MSP430_R15_CELL         // R15:CX = -R15:CX
    neg     %cx
    sbbw    $0, MSP430_R15_CELL
2:  call    divide32
    pop     %cx
    test    %cx, %cx
    jns     3f
    neg     %dx
    neg     %ax
    sbb     $0, %dx
3:  test    %di, %di
    jns     4f
    neg     %bp                     // BP:BX = -BP:BX
    neg     %bx
    sbb     $0, %bp
4:  pop     %di
    ret

// long __mspabi_slll(long, int), __mspabi_srll and __mspabi_sral: DX:AX
// shifted left, right, or right with its sign, by CX places (0 to 31).
    .section .text.__mspabi_slll, "ax"
    .globl __mspabi_slll, __mspabi_srll, __mspabi_sral
__mspabi_slll:
    jcxz    2f
1:  shl     $1, %ax
    rcl     $1, %dx
    loop    1b
2:  ret
    .section .text.__mspabi_srll, "ax"
__mspabi_srll:
    jcxz    2f
1:  shr     $1, %dx
    rcr     $1, %ax
    loop    1b
2:  ret
    .section .text.__mspabi_sral, "ax"
__mspabi_sral:
    jcxz    2f
1:  sar     $1, %dx
    rcr     $1, %ax
    loop    1b
2:  ret

    .section .note.GNU-stack, "", @progbits
