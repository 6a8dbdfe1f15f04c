// The inner loop of screen output: characters written one by one through
// the video BIOS, with the cursor moved on after each, as
// platform/dos/console.cpp would do it call by call.
//
// uint16_t dosVideoWrite(VideoCursor* cursor, const char* chars,
//                        uint16_t count)
// cursor (AX): page, attribute, row, column, columns (bytes 0 to 4).
// Each character goes to the cursor with INT 10h function 09h (character
// and attribute, once); the column goes up by one, and the cursor is placed
// there with function 02h, until the count is written or the column reaches
// the number of columns, where the caller ends the line. Gives how many
// characters were written; the cursor record's column is updated. SI, DI
// and BP are kept across every BIOS call (some BIOSes change them). The
// record's layout and the function's type are in
// platform/dos/register_convention.h.
#include "register_convention.h"

    .code16
    .arch i8086
    .text

    .set PAGE, VIDEO_CURSOR_PAGE
    .set ATTRIBUTE, VIDEO_CURSOR_ATTRIBUTE
    .set ROW, VIDEO_CURSOR_ROW
    .set COLUMN, VIDEO_CURSOR_COLUMN
    .set COLUMNS, VIDEO_CURSOR_COLUMNS

    // INT 10h with SI, DI and BP kept.
    .macro VIDEO_BIOS
    push    %si
    push    %di
    push    %bp
    int     $0x10
    pop     %bp
    pop     %di
    pop     %si
    .endm

    .globl dosVideoWrite
dosVideoWrite:
    push    %si
    push    %di
    push    %bp
    mov     %ax, %di
    mov     %dx, %si
    mov     %cx, %bp                // characters left
    push    %cx
    jcxz    2f
1:  lodsb
    mov     $0x09, %ah
    mov     PAGE(%di), %bh
    mov     ATTRIBUTE(%di), %bl
    mov     $1, %cx
    VIDEO_BIOS
    dec     %bp
    mov     COLUMN(%di), %dl
    inc     %dl
    mov     %dl, COLUMN(%di)
    cmp     COLUMNS(%di), %dl
    je      2f
    mov     ROW(%di), %dh
    mov     PAGE(%di), %bh
    mov     $0x02, %ah
    VIDEO_BIOS
    test    %bp, %bp
    jnz     1b
2:  pop     %ax
    sub     %bp, %ax
    pop     %bp
    pop     %di
    pop     %si
    ret

    .section .note.GNU-stack, "", @progbits
