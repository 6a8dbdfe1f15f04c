// The start of a packed program, CARDPEEK.COM or CARDMAP.COM
// (tools/pack_com/pack_com.py): the program's image, packed, and its
// unpacker follow this code in the file. A floppy delivers an 8088 about
// 10 KB a second, and the unpacker turns out about 130 KB a second, so the
// smaller file starts sooner.
//
// The file after this code: the packed image, then the tail: the unpacker
// (platform/dos/unpack_decoder.S, which runs wherever it lies) and the rest
// of the packed image, for the image's first bytes. The tail is moved to
// the top of the segment, below the stack DOS set at FFFEh, and the
// unpacker is entered there: it writes the image downwards from where its
// end goes, over the packed bytes it has read, then the image's first bytes
// from the rest, and jumps to 100h with the registers of a freshly loaded
// .COM but AX, BX, CX, DX, SI, DI and BP (the program's own start-up sets
// what it uses). The packer makes sure that the image it writes never
// reaches the packed bytes not yet read, and fills in the five lengths at
// the end of this code. Only the image and the tail need room here: the program's zeroed data and stack, which its
// start-up sets up once it is entered, may take the tail's place.
//
// All of this needs the whole 64 KB segment: with less, the program's own
// "Not enough memory" message and exit code 8 (under DOS 1, INT 20h).

#include "unpack_layout.h"

    .code16
    .arch i8086
    .text
    .globl _start

    .set TOP, UNPACK_TOP

_start:
    mov     0x0002, %ax             // PSP:0002, the first segment past ours
    mov     %cs, %bx
    sub     %bx, %ax
    cmp     $0x1000, %ax
    jb      not_enough_memory
    cld
    mov     $TOP, %bx
    sub     tail_length, %bx        // the unpacker's new place
    mov     $entry_end, %si
    add     stream_length, %si      // the tail in the file
    mov     %bx, %di
    mov     tail_length, %cx
    shr     $1, %cx
    rep movsw
    xor     %ax, %ax                // after the rest, nothing more
    push    %ax
    cwd                             // DL 0 (and CX 0) for the unpacker
    mov     %bx, %ax                // the rest of the packed image, after the unpacker
    add     unpacker_length, %ax
    add     rest_length, %ax
    dec     %ax
    push    %ax                     // its last byte
    mov     $entry_end - 1, %si
    add     stream_length, %si      // the packed image's last byte
    mov     $0x00FF, %di
    add     image_length, %di       // the image's last byte
    std
    jmp     *%bx

not_enough_memory:
    mov     $0x30, %ah              // DOS 1 has no function 4Ch
    int     $0x21
    cmp     $2, %al
    jb      2f
    mov     $not_enough_memory_text, %dx
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4C08, %ax
    int     $0x21
2:  int     $0x20

    // The text and the lengths after the code, the packed image after them.
    .section .rodata, "a"
not_enough_memory_text:
    .ascii  "Not enough memory to run this program.\r\n$"
    .balign 2
    // Filled in by the packer: the last ten bytes before the packed image.
image_length:
    .word   0                       // the image
rest_length:
    .word   0                       // the rest of the packed image, in the tail
unpacker_length:
    .word   0
tail_length:
    .word   0                       // the unpacker and the first bytes, even
stream_length:
    .word   0                       // the packed image
entry_end:

    .section .note.GNU-stack, "", @progbits
