// The 64-bit arithmetic helpers that clang's MSP430 code calls and the DOS
// runtime (platform/dos/runtime.S) does not have, because nothing in the
// program uses 64-bit shifts, products or quotients. The random test
// programs do; they link this file after the DOS runtime.
//
// Registers as the translator maps them: R12 = AX, R13 = DX, R14 = CX and
// the cells __msp_r8, __msp_r11, __msp_r15; R9 = DI, R10 = SI.
// - Shifts (__ashldi3, __lshrdi3, __ashrdi3): the value in R12 to R15 (AX,
//   DX, CX, cell R15, low word first), the count (0 to 63) a word on the
//   stack above the return address; the result in R12 to R15.
// - Products and quotients (__mspabi_mpyll, __mspabi_divull and the
//   others): the first operand in R8 to R11, the second in R12 to R15, the
//   result in R12 to R15. R8 to R10 are kept, as the MSP430's callee-saved
//   registers.
// AX, BX, CX, DX, BP, the cells of R11 and R15 and the flags may change.

    .code16
    .arch i8086

    .bss
    .p2align 1
operand_a:  .skip 8                 // the first operand; the quotient
operand_b:  .skip 8                 // the second operand
partial:    .skip 8                 // the product; the remainder
signs:      .skip 2                 // bit 0: negate the quotient; bit 1: the remainder

    .text

// __ashldi3, __lshrdi3, __ashrdi3: R12..R15 shifted by the count on the stack.
    .globl __ashldi3, __lshrdi3, __ashrdi3
__ashldi3:
    mov     %sp, %bx
    mov     2(%bx), %bx
    and     $63, %bx
    jz      2f
1:  shl     $1, %ax
    rcl     $1, %dx
    rcl     $1, %cx
    rclw    $1, __msp_r15
    dec     %bx
    jnz     1b
2:  ret

__lshrdi3:
    mov     %sp, %bx
    mov     2(%bx), %bx
    and     $63, %bx
    jz      2f
1:  shrw    $1, __msp_r15
    rcr     $1, %cx
    rcr     $1, %dx
    rcr     $1, %ax
    dec     %bx
    jnz     1b
2:  ret

__ashrdi3:
    mov     %sp, %bx
    mov     2(%bx), %bx
    and     $63, %bx
    jz      2f
1:  sarw    $1, __msp_r15
    rcr     $1, %cx
    rcr     $1, %dx
    rcr     $1, %ax
    dec     %bx
    jnz     1b
2:  ret

// Copies R8..R11 to operand_a and R12..R15 to operand_b.
store_operands:
    mov     __msp_r8, %bx
    mov     %bx, operand_a
    mov     %di, operand_a + 2
    mov     %si, operand_a + 4
    mov     __msp_r11, %bx
    mov     %bx, operand_a + 6
    mov     %ax, operand_b
    mov     %dx, operand_b + 2
    mov     %cx, operand_b + 4
    mov     __msp_r15, %bx
    mov     %bx, operand_b + 6
    ret

// R12..R15 from the 8 bytes at BX.
load_result:
    mov     (%bx), %ax
    mov     2(%bx), %dx
    mov     4(%bx), %cx
    mov     6(%bx), %bx
    mov     %bx, __msp_r15
    ret

// The 8 bytes at BX negated (two's complement).
negate64:
    notw    (%bx)
    notw    2(%bx)
    notw    4(%bx)
    notw    6(%bx)
    addw    $1, (%bx)
    adcw    $0, 2(%bx)
    adcw    $0, 4(%bx)
    adcw    $0, 6(%bx)
    ret

// unsigned long long __mspabi_mpyll(R8..R11, R12..R15): the low 64 bits of
// the product, by shifting and adding one bit of the second operand at a
// time.
    .globl __mspabi_mpyll
__mspabi_mpyll:
    call    store_operands
    xor     %bx, %bx
    mov     %bx, partial
    mov     %bx, partial + 2
    mov     %bx, partial + 4
    mov     %bx, partial + 6
    mov     $64, %bp
1:  shrw    $1, operand_b + 6
    rcrw    $1, operand_b + 4
    rcrw    $1, operand_b + 2
    rcrw    $1, operand_b
    jnc     2f
    mov     operand_a, %bx          // MOV keeps the carry between the words
    add     %bx, partial
    mov     operand_a + 2, %bx
    adc     %bx, partial + 2
    mov     operand_a + 4, %bx
    adc     %bx, partial + 4
    mov     operand_a + 6, %bx
    adc     %bx, partial + 6
2:  shlw    $1, operand_a
    rclw    $1, operand_a + 2
    rclw    $1, operand_a + 4
    rclw    $1, operand_a + 6
    dec     %bp
    jnz     1b
    mov     $partial, %bx
    jmp     load_result

// operand_a / operand_b, unsigned: the quotient in operand_a, the remainder
// in partial, by shifting and subtracting one bit at a time.
divide64:
    xor     %bx, %bx
    mov     %bx, partial
    mov     %bx, partial + 2
    mov     %bx, partial + 4
    mov     %bx, partial + 6
    mov     $64, %bp
1:  shlw    $1, operand_a
    rclw    $1, operand_a + 2
    rclw    $1, operand_a + 4
    rclw    $1, operand_a + 6
    rclw    $1, partial
    rclw    $1, partial + 2
    rclw    $1, partial + 4
    rclw    $1, partial + 6
    jc      3f                      // the remainder outgrew 64 bits: above the divisor
    mov     partial + 6, %bx
    cmp     operand_b + 6, %bx
    jb      2f
    ja      3f
    mov     partial + 4, %bx
    cmp     operand_b + 4, %bx
    jb      2f
    ja      3f
    mov     partial + 2, %bx
    cmp     operand_b + 2, %bx
    jb      2f
    ja      3f
    mov     partial, %bx
    cmp     operand_b, %bx
    jb      2f
3:  mov     operand_b, %bx
    sub     %bx, partial
    mov     operand_b + 2, %bx
    sbb     %bx, partial + 2
    mov     operand_b + 4, %bx
    sbb     %bx, partial + 4
    mov     operand_b + 6, %bx
    sbb     %bx, partial + 6
    orw     $1, operand_a
2:  dec     %bp
    jnz     1b
    ret

// The signed division: the magnitudes divided, the quotient negative when
// the signs differ, the remainder with the sign of the dividend.
divide64s:
    call    store_operands
    xor     %ax, %ax
    testw   $0x8000, operand_a + 6
    jz      1f
    mov     $3, %ax
    mov     $operand_a, %bx
    call    negate64
1:  testw   $0x8000, operand_b + 6
    jz      2f
    xor     $1, %ax
    mov     $operand_b, %bx
    call    negate64
2:  mov     %ax, signs
    call    divide64
    testw   $1, signs
    jz      3f
    mov     $operand_a, %bx
    call    negate64
3:  testw   $2, signs
    jz      4f
    mov     $partial, %bx
    call    negate64
4:  ret

    .globl __mspabi_divull, __mspabi_remull, __mspabi_divlli, __mspabi_remlli
__mspabi_divull:
    call    store_operands
    call    divide64
    mov     $operand_a, %bx
    jmp     load_result
__mspabi_remull:
    call    store_operands
    call    divide64
    mov     $partial, %bx
    jmp     load_result
__mspabi_divlli:
    call    divide64s
    mov     $operand_a, %bx
    jmp     load_result
__mspabi_remlli:
    call    divide64s
    mov     $partial, %bx
    jmp     load_result

    .section .note.GNU-stack, "", @progbits
