// The unpacker of a packed program (platform/dos/unpack_entry.S moves it
// to the top of the segment and enters it there): runs wherever it lies,
// as it holds no address of its own.
//
// It works backwards, from the packed image's last byte and the image's
// last byte down, in the place DOS loaded the file: the image, longer than
// its packed form, grows down over packed bytes already read, so nothing
// has to be moved first. Where the image's first bytes would overtake the
// packed bytes not yet read, the rest of the packed image lies in the tail
// above it instead.
//   DS:SI the packed image's last byte, ES:DI the image's last byte
//   (DS = ES), DF set; on the stack the last byte of the rest, and 0.
//
// The packed form (tools/pack_com/pack_com.py), read downwards: groups of
// eight items, each led by a byte whose bits, lowest first, tell the kind
// of each item: 1, a byte copied as it is; 0, a copy of output already
// written. A copy is a token: its length less 2 (2 to 8, or 7: a byte
// follows, the length less 9, 9 to 263) in the high three bits, and in the
// low five H: 0, the distance up of the copy before; 1 to 31, the distance
// less 1 has H - 1 as its high byte and the byte after the token as its
// low one (1 to 7936). The length byte 255 ends a part: the unpacker goes
// on with the rest, and after the rest jumps to 100h.
//
// The eight items of a group are unrolled, each with its own copy, so
// that a byte as it is costs an 8088 five bytes of code and no jump; the
// length of a copy comes from a table of 256 bytes at LENGTHS, made first.
// Registers: SI the packed bytes, DI the image, DL the kinds, BX LENGTHS
// plus the token, CX a length (CH 0), BP the distance.

#include "unpack_layout.h"

    .code16
    .arch i8086

    .set LENGTHS, UNPACK_LENGTHS    // the length of a copy by its token

    // A copy as item \k of its group, going on with item \next.
    .macro COPY k, next
copy\k:
    lodsb
    mov     %al, %bl
    mov     (%bx), %cl              // 0: a byte follows
    and     $0x1F, %al
    jz      1f                      // the distance before
    dec     %ax
    mov     %al, %ah
    lodsb
    inc     %ax
    xchg    %ax, %bp
1:  jcxz    3f
2:  xchg    %ax, %si                // AX keeps the packed bytes' place
    lea     (%bp,%di), %si
    rep movsb                       // downwards, so a copy may overlap itself
    xchg    %ax, %si
    jmp     \next
3:  call    long_length
    jmp     2b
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
    mov     $LENGTHS, %bx           // LENGTHS + x: (x >> 5) + 2, but 0 for 9
    mov     $5, %cl
1:  mov     %bl, %al
    shr     %cl, %al
    add     $2, %al
    cmp     $9, %al
    jne     2f
    xor     %al, %al
2:  mov     %al, (%bx)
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

    // CX: the length from the byte that follows its token, or the end of
    // a part.
long_length:
    lodsb
    cmp     $255, %al
    je      1f
    mov     %al, %cl
    add     $9, %cx
    ret
1:  pop     %ax                     // the end of a part: no return
    pop     %si                     // the rest's last byte, or 0 after it
    test    %si, %si
    jz      2f
    jmp     group
2:  cld
    mov     $0x0100, %ax
    jmp     *%ax

    .section .note.GNU-stack, "", @progbits
