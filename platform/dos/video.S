// Screen output for platform/dos/console.cpp: the loop that writes
// characters one by one through the video BIOS, and the loops that write,
// fill and move cells straight in video memory (further below).
//
// The BIOS loop: characters written one by one, with the cursor moved on
// after each, as console.cpp would do it call by call.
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

    .section .text.dosVideoWrite, "ax"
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

// The loops of screen output straight into video memory, for the text
// modes whose memory layout is known (platform/dos/console.cpp decides).
// Each takes the address of a span record in AX:
//   0 segment, 2 offset          where the cells go
//   4 source segment, 6 offset   where they come from (dosVideoMove)
//   8 count                      cells (2 bytes each) or characters
//  10 cell                       fill cell: character, attribute above it
//  12 status port                0, or the status port of a colour card
//                                that shows snow where the processor
//                                reaches its memory while it draws: each
//                                cell is then written in a horizontal
//                                retrace, as the video BIOS does it there,
//                                or in the vertical blank (below)
// SI, DI and BP are kept; DS and ES are the program's segment on return.

    .set SPAN_SEGMENT, VIDEO_SPAN_SEGMENT
    .set SPAN_OFFSET, VIDEO_SPAN_OFFSET
    .set SPAN_SOURCE_SEGMENT, VIDEO_SPAN_SOURCE_SEGMENT
    .set SPAN_SOURCE_OFFSET, VIDEO_SPAN_SOURCE_OFFSET
    .set SPAN_COUNT, VIDEO_SPAN_COUNT
    .set SPAN_CELL, VIDEO_SPAN_CELL
    .set SPAN_STATUS_PORT, VIDEO_SPAN_STATUS_PORT

    // A card that snows is reached only while it draws nothing: in a
    // horizontal retrace, one cell each, or in the vertical blank, where a
    // run of cells fits. The vertical sync (status bit 3) lies in the
    // vertical blank at least 22 scan lines (1.4 ms) before the picture
    // starts again, and the 6845 holds it 16 lines: each sighting of it lets
    // VERTICAL_RUN more cells go without a look at the status, which take an
    // 8088 at 4.77 MHz (the slowest machine) well under 1 ms, faster
    // machines less.
    .set VERTICAL_RUN, 32

    // Waits until a store at the card cannot snow, at status port DX: in
    // the vertical sync, or else at the start of a horizontal retrace (bit
    // 0 goes from 0 to 1) with interrupts off, so that the store that
    // follows falls within it; the caller turns interrupts on again. BP
    // counts the cells still free to go after a sighting of the vertical
    // sync: while it is not 0 there is no wait.
    .macro RETRACE_WAIT
    test    %bp, %bp
    jnz     76f
77: in      %dx, %al
    test    $8, %al
    jnz     75f
    test    $1, %al
    jnz     77b
    cli
78: in      %dx, %al
    test    $1, %al
    jz      78b
    jmp     79f
75: mov     $VERTICAL_RUN, %bp
76: dec     %bp
79:
    .endm

    // The cell in AX stored at ES:DI (DI moves on) where it cannot snow;
    // BX is used, BP as RETRACE_WAIT says (0 at the start of a span).
    .macro STORE_IN_RETRACE
    mov     %ax, %bx
    RETRACE_WAIT
    mov     %bx, %ax
    stosw
    sti
    .endm

// void dosVideoText(const VideoSpan* span, const char* chars): the count
// characters, each with the attribute of the cell's high byte.
    .section .text.dosVideoText, "ax"
    .globl dosVideoText
dosVideoText:
    push    %si
    push    %di
    push    %bp
    xor     %bp, %bp
    mov     %ax, %bx
    mov     %dx, %si
    mov     SPAN_COUNT(%bx), %cx
    mov     SPAN_OFFSET(%bx), %di
    mov     SPAN_STATUS_PORT(%bx), %dx
    mov     SPAN_CELL+1(%bx), %ah
    mov     SPAN_SEGMENT(%bx), %es
    cld
    jcxz    3f
    test    %dx, %dx
    jnz     2f
1:  lodsb
    stosw
    loop    1b
    jmp     3f
2:  lodsb
    STORE_IN_RETRACE
    loop    2b
3:  push    %ds
    pop     %es
    pop     %bp
    pop     %di
    pop     %si
    ret

// void dosVideoFill(const VideoSpan* span): count copies of the cell.
    .section .text.dosVideoFill, "ax"
    .globl dosVideoFill
dosVideoFill:
    push    %di
    push    %bp
    xor     %bp, %bp
    mov     %ax, %bx
    mov     SPAN_COUNT(%bx), %cx
    mov     SPAN_OFFSET(%bx), %di
    mov     SPAN_STATUS_PORT(%bx), %dx
    mov     SPAN_SEGMENT(%bx), %es
    mov     SPAN_CELL(%bx), %ax
    cld
    jcxz    3f
    test    %dx, %dx
    jnz     2f
    rep stosw
    jmp     3f
2:  STORE_IN_RETRACE
    loop    2b
3:  push    %ds
    pop     %es
    pop     %bp
    pop     %di
    ret

// void dosVideoMove(const VideoSpan* span): count cells from the source
// to the destination, first to last (the destination lies below the
// source or in another segment). No retrace waits: a colour card that
// shows snow has its picture turned off around a move (dosVideoPicture).
    .section .text.dosVideoMove, "ax"
    .globl dosVideoMove
dosVideoMove:
    push    %si
    push    %di
    mov     %ax, %bx
    mov     SPAN_COUNT(%bx), %cx
    mov     SPAN_OFFSET(%bx), %di
    mov     SPAN_SOURCE_OFFSET(%bx), %si
    mov     SPAN_SEGMENT(%bx), %es
    push    %ds
    mov     SPAN_SOURCE_SEGMENT(%bx), %ds
    cld
    rep movsw
    pop     %ds
    push    %ds
    pop     %es
    pop     %di
    pop     %si
    ret

// void dosVideoPicture(uint16_t statusPort, uint8_t modeSelect): writes
// the colour card's mode select register (two ports below the status
// port), as the video BIOS turns the picture off and on around a scroll.
// The BIOS first waits for the vertical sync, which only moves the blank
// band of the move (some 8 ms on an 8088) to the top of a frame: the same
// flash, and up to a frame's wait (16.7 ms) per scroll saved.
    .section .text.dosVideoPicture, "ax"
    .globl dosVideoPicture
dosVideoPicture:
    xchg    %ax, %dx                // DX: the status port, AL: the value
    sub     $2, %dx
    out     %al, %dx
    ret

    .section .note.GNU-stack, "", @progbits
