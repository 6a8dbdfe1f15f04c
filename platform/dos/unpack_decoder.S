// The unpacker of the packed CARDPEEK.COM (platform/dos/unpack_entry.S
// enters it): runs wherever it lies, as it holds no address of its own.
// DS:SI the packed image, ES:DI where the image goes (DS = ES), DF clear.
//
// The packed form (tools/pack_com/pack_com.py): groups of up to eight
// items, each led by a byte whose bits, lowest first, tell the kind of
// each item: 1, a byte copied as it is; 0, a copy of earlier output, two
// bytes: the distance back (1 to 4095) in the low 12 bits and the length
// less 3 (3 to 18 bytes) in the high 4. A distance of 0 ends the image;
// then the image is entered at 100h.

    .code16
    .arch i8086
    .text
    .globl unpack
unpack:
1:  lodsb                           // the kinds of the next eight items
    mov     %al, %dl
    mov     $8, %dh
2:  shr     $1, %dl
    jnc     3f
    movsb                           // a byte as it is
    dec     %dh
    jnz     2b
    jmp     1b
3:  lodsw                           // a copy of earlier output
    mov     %ax, %bx
    and     $0x0F, %bh              // the distance back
    test    %bx, %bx
    jz      4f
    mov     %ah, %cl                // four shifts by 1 cost an 8088 less
    shr     $1, %cl                 // than one by CL = 4
    shr     $1, %cl
    shr     $1, %cl
    shr     $1, %cl
    xor     %ch, %ch
    add     $3, %cx                 // the length
    mov     %si, %bp
    mov     %di, %si
    sub     %bx, %si
    rep movsb                       // forwards, so a copy may overlap itself
    mov     %bp, %si
    dec     %dh
    jnz     2b
    jmp     1b
4:  mov     $0x0100, %ax
    jmp     *%ax

    .section .note.GNU-stack, "", @progbits
