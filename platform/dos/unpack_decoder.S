// The unpacker of the packed CARDPEEK.COM (platform/dos/unpack_entry.S
// moves it to the top of the segment and enters it there): runs wherever
// it lies, as it holds no address of its own.
//
// It works backwards, from the packed image's last byte and the image's
// last byte down, in the place DOS loaded the file: the image, longer than
// its packed form, grows down over packed bytes already read, so nothing
// has to be moved first.
//   DS:SI the packed image's last byte, ES:DI the image's last byte
//   (DS = ES), DF set; on the stack the length and the address of the
//   image's first bytes, kept as they are, which go to 100h at the end.
//
// The packed form (tools/pack_com/pack_com.py), read downwards: groups of
// eight items, each led by a byte whose bits, lowest first, tell the kind
// of each item: 1, a byte copied as it is; 0, a copy of output already
// written, two bytes: first the length less 3 (3 to 18) in its high four
// bits and the high four bits of the distance up (1 to 4095) in its low
// four, then the distance's low byte. The packed image ends with a whole
// group; its end, the address below its first byte, is the word at
// END_CELL.
//
// The eight items of a group are unrolled, each with its own copy, so
// that a byte as it is costs an 8088 five bytes of code and no jump; the
// length of a copy comes from a table of 256 bytes at LENGTHS, made first.

#include "unpack_layout.h"

    .code16
    .arch i8086

    .set LENGTHS, UNPACK_LENGTHS    // the length of a copy by its high byte
    .set END_CELL, UNPACK_END_CELL  // written by unpack_entry.S

    // A copy as item \k of its group, going on with item \next.
    .macro COPY k, next
copy\k:
    mov     -1(%si), %ax            // AH: length and the distance's high bits
    dec     %si                     // the packed bytes after this item
    dec     %si
    mov     %ah, %bl
    mov     (%bx), %cl              // CH is 0
    and     $0x0F, %ah              // AX: the distance up
    add     %di, %ax
    xchg    %ax, %si                // AX keeps the packed bytes' place
    rep movsb                       // downwards, so a copy may overlap itself
    xchg    %ax, %si
    jmp     \next
    .endm

    // Item \k: a byte as it is, or its copy.
    .macro ITEM k
item\k:
    shr     $1, %dl
    jnc     copy\k
    movsb
    .endm

    .text
    .globl unpack
unpack:
    mov     $LENGTHS, %bx           // LENGTHS + x: (x >> 4) + 3
    mov     $4, %cl
1:  mov     %bl, %al
    shr     %cl, %al
    add     $3, %al
    mov     %al, (%bx)
    inc     %bl
    jnz     1b
    xor     %cx, %cx
    jmp     group

    // The copies of items 0 to 3 before the group and those of 4 to 7
    // after it, each within a short jump of its item.
    COPY    0, item1
    COPY    1, item2
    COPY    2, item3
    COPY    3, item4
group:
    cmp     END_CELL, %si
    je      done
    mov     (%si), %dl              // the kinds of the next eight items
    dec     %si
    ITEM    0
    ITEM    1
    ITEM    2
    ITEM    3
    ITEM    4
    ITEM    5
    ITEM    6
    ITEM    7
    jmp     group
    COPY    4, item5
    COPY    5, item6
    COPY    6, item7
    COPY    7, group

done:
    cld
    pop     %cx                     // the image's first bytes, to 100h
    pop     %si
    mov     $0x0100, %di
    rep movsb
    mov     $0x0100, %ax
    jmp     *%ax

    .section .note.GNU-stack, "", @progbits
