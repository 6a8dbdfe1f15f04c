// The start of the packed CARDPEEK.COM (tools/pack_com/pack_com.py): the
// program's image, packed, and its unpacker follow this code in the file.
// A floppy delivers an 8088 about 10 KB a second, and the unpacker turns
// out some 150 KB a second, so the smaller file starts sooner.
//
// The packed image and the unpacker (platform/dos/unpack_decoder.S, which
// runs wherever it lies) are moved as one block to the top of the segment,
// below the stack DOS set at FFFEh, and the unpacker is entered there: it
// writes the image from 100h upwards, where DOS would have loaded it, and
// jumps to it with the registers of a freshly loaded .COM but AX, BX, CX,
// DX, SI, DI and BP (the program's own start-up sets what it uses). The
// packer makes sure that the image it writes never reaches the packed
// bytes not yet read. The block's length and the unpacker's are the two
// words after the first jump, written by the packer.
//
// All of this needs the whole 64 KB segment: with less, the program's own
// "Not enough memory" message and exit code 8 (under DOS 1, INT 20h).

    .code16
    .arch i8086
    .text
    .globl _start
_start:
    jmp     1f
    // The two lengths are data among the entry's instructions, jumped over;
    // their own global names let the disassembly check allow them alone.
    .globl block_length, unpacker_length
block_length:
    .word   0                       // the packed image and the unpacker
unpacker_length:
    .word   0

    .set TOP, 0xFF00                // the block ends here; the stack above

    .globl unpack_entry_code
unpack_entry_code:
1:  mov     0x0002, %ax             // PSP:0002, the first segment past ours
    mov     %cs, %bx
    sub     %bx, %ax
    cmp     $0x1000, %ax
    jb      not_enough_memory
    mov     $entry_end - 2, %si     // the block's last word in the file
    add     block_length, %si
    mov     $TOP - 2, %di
    mov     block_length, %cx
    shr     $1, %cx
    std
    rep movsw
    cld
    mov     $TOP, %si
    sub     block_length, %si       // the packed image at its new place
    mov     $0x0100, %di
    mov     $TOP, %ax
    sub     unpacker_length, %ax
    jmp     *%ax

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

    // The text after the code, and the block after the text.
    .section .rodata, "a"
not_enough_memory_text:
    .ascii  "Not enough memory to run this program.\r\n$"
    .balign 2
entry_end:

    .section .note.GNU-stack, "", @progbits
