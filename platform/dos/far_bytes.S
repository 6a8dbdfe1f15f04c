// The loops over far memory as 8086 string instructions, for ranges that
// lie below 1 MiB (platform/dos/far_bytes.cpp decides). Called from
// translated C++ code: arguments in AX, DX, CX and the cell of R15; SI, DI
// and BP are kept, ES is the program's segment again on return. The types
// each function is written for, the records' layouts and the name of the
// cell are in platform/dos/register_convention.h. Each function has a
// section of its own.
#include "register_convention.h"

    .code16
    .arch i8086

// The loops run eight bytes a turn (the CRC-32 loop four: eight of its
// steps are too long for LOOP's reach), and the bytes besides the whole
// turns one by one: a LOOP costs an 8088 as much as the work on a byte of
// the sum.

// void dosSumBytes(uint32_t* sum, uint16_t segment, uint16_t offset,
//                  uint16_t count): *sum += the count bytes from
// segment:offset (the offset wrapping within the segment). The bytes are
// added in blocks of up to 256 into a 16-bit sum, which they cannot carry
// out of (256 * FFh < 10000h), and each block's sum into a 32-bit one: an
// 8088 fetches three bytes of code per byte summed, not six.
    .macro SUM_STEP
    lodsb
    add     %ax, %bx
    .endm

    .section .text.dosSumBytes, "ax"
    .globl dosSumBytes
dosSumBytes:
    push    %si
    push    %di
    push    %bp
    push    %ax                     // the sum's address
    mov     %cx, %si
    mov     MSP430_R15_CELL, %di    // the bytes left
    push    %ds
    mov     %dx, %ds
    xor     %ah, %ah
    xor     %bp, %bp                // DX:BP: the blocks' sum
    xor     %dx, %dx
1:  mov     %di, %cx                // a block: CX bytes of the DI left
    cmp     $256, %cx
    jbe     2f
    mov     $256, %cx
2:  sub     %cx, %di
    xor     %bx, %bx
    push    %cx
    and     $7, %cx                 // the bytes before the whole turns
    jcxz    4f
3:  SUM_STEP
    loop    3b
4:  pop     %cx
    shr     $1, %cx
    shr     $1, %cx
    shr     $1, %cx
    jcxz    6f
5:  SUM_STEP
    SUM_STEP
    SUM_STEP
    SUM_STEP
    SUM_STEP
    SUM_STEP
    SUM_STEP
    SUM_STEP
    loop    5b
6:  add     %bx, %bp
    adc     $0, %dx
    test    %di, %di
    jnz     1b
    pop     %ds
    pop     %di
    add     %bp, (%di)
    adc     %dx, 2(%di)
    pop     %bp
    pop     %di
    pop     %si
    ret

// void dosCopyFarBytes(uint16_t targetSegment, uint16_t segment,
//                      uint16_t offset, uint16_t count): the count bytes from
// segment:offset copied to targetSegment:0, a word at a time.
    .section .text.dosCopyFarBytes, "ax"
    .globl dosCopyFarBytes
dosCopyFarBytes:
    push    %si
    push    %di
    mov     %cx, %si
    mov     MSP430_R15_CELL, %cx    // read while DS is the program's
    push    %ds
    mov     %ax, %es
    xor     %di, %di
    mov     %dx, %ds
    shr     $1, %cx
    rep movsw
    jnc     1f
    movsb
1:  pop     %ds
    push    %ds
    pop     %es
    pop     %di
    pop     %si
    ret

// void dosCrc32Bytes(uint32_t* crc, uint16_t segment, uint16_t offset,
//                    uint16_t count): the CRC-32 register *crc run over the
// count bytes from segment:offset through dosCrc32Table:
//   crc = table[(crc ^ byte) & FFh] ^ (crc >> 8)
// with the register in DX:BX, the bytes read through DS and the table
// through SS (the program's segment, the default of an address in BP).
    .macro CRC32_STEP
    lodsb
    xor     %bl, %al
    mov     %bh, %bl                // crc >> 8
    mov     %dl, %bh
    mov     %dh, %dl
    mov     %ah, %dh                // AH is 0
    mov     %ax, %bp
    shl     $1, %bp
    shl     $1, %bp
    xor     dosCrc32Table(%bp), %bx
    xor     dosCrc32Table+2(%bp), %dx
    .endm

    .section .text.dosCrc32Bytes, "ax"
    .globl dosCrc32Bytes
dosCrc32Bytes:
    push    %si
    push    %di
    push    %bp
    mov     %ax, %di                // the register's address
    mov     %dx, %bp                // the segment
    mov     %cx, %si
    mov     MSP430_R15_CELL, %cx
    mov     (%di), %bx
    mov     2(%di), %dx
    push    %di
    push    %ds
    mov     %bp, %ds
    xor     %ah, %ah
    mov     %cx, %di
    and     $3, %di                 // the bytes after the last whole turn
    shr     $1, %cx
    shr     $1, %cx
    jcxz    2f
1:  CRC32_STEP
    CRC32_STEP
    CRC32_STEP
    CRC32_STEP
    loop    1b
2:  mov     %di, %cx
    jcxz    4f
3:  CRC32_STEP
    loop    3b
4:  pop     %ds
    pop     %di
    mov     %bx, (%di)
    mov     %dx, 2(%di)
    pop     %bp
    pop     %di
    pop     %si
    ret

// void dosMakeCrc32Table(): fills dosCrc32Table, once (entry 1, 77073096h,
// is 0 only before): each entry is its byte value run through eight steps
// of the reflected register, crc = crc >> 1, then ^ EDB88320h where the bit
// shifted out was 1.
    .section .text.dosMakeCrc32Table, "ax"
    .globl dosMakeCrc32Table
dosMakeCrc32Table:
    cmpw    $0, dosCrc32Table+4
    jne     4f
    push    %di
    mov     $dosCrc32Table, %di     // ES = DS, DF clear
    xor     %bx, %bx                // BL: the byte value
1:  mov     %bx, %ax                // DX:AX: the register
    xor     %dx, %dx
    mov     $8, %cx
2:  shr     $1, %dx
    rcr     $1, %ax
    jnc     3f
    xor     $0x8320, %ax
    xor     $0xEDB8, %dx
3:  loop    2b
    stosw
    xchg    %ax, %dx
    stosw
    inc     %bl
    jnz     1b
    pop     %di
4:  ret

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

// bool dosSkipBytes(DosSkip* skip): the loop of a text search. The record
// (DosSkip, platform/dos/dos.h): segment, offset, last, reach, the address
// of the table of 256 skips, the skip after a candidate place, the first
// byte. From offset on, while offset <= last: the byte at offset + reach,
// through the table (XLAT), gives how far to move on; 0 makes the place a
// candidate, which stops the loop (true) where its own byte is the first
// byte and moves on by the candidate skip otherwise. The offset where the
// loop stopped, or the first past last (false), goes back into the record.
    .set SKIP_SEGMENT, DOS_SKIP_SEGMENT
    .set SKIP_OFFSET, DOS_SKIP_OFFSET
    .set SKIP_LAST, DOS_SKIP_LAST
    .set SKIP_REACH, DOS_SKIP_REACH
    .set SKIP_TABLE, DOS_SKIP_SKIPS
    .set SKIP_CANDIDATE, DOS_SKIP_CANDIDATE_SKIP // and the first byte after it

    .section .text.dosSkipBytes, "ax"
    .globl dosSkipBytes
dosSkipBytes:
    push    %si
    push    %di
    push    %bp
    mov     %ax, %si                // the record
    mov     SKIP_TABLE(%si), %bx
    mov     SKIP_OFFSET(%si), %di
    mov     SKIP_LAST(%si), %dx
    mov     SKIP_REACH(%si), %bp
    mov     SKIP_CANDIDATE(%si), %cx // CL: the candidate skip, CH: the first byte
    mov     SKIP_SEGMENT(%si), %es
    xor     %ax, %ax
    cmp     %dx, %di
    ja      3f
1:  mov     %es:(%bp,%di), %al      // the byte at offset + reach
    xlat
    test    %al, %al
    jz      4f
2:  add     %ax, %di
    cmp     %dx, %di
    jbe     1b
3:  xor     %ax, %ax                // false
    jmp     6f
4:  cmp     %es:(%di), %ch
    je      5f
    mov     %cl, %al
    jmp     2b
5:  mov     $1, %ax                 // true
6:  mov     %di, SKIP_OFFSET(%si)
    push    %ds
    pop     %es
    pop     %bp
    pop     %di
    pop     %si
    ret

    .section .note.GNU-stack, "", @progbits
