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
// The packed form (tools/pack_com/pack_com.py), read downwards: sequences
// of some bytes as they are and a copy of output already written, each led
// by a token byte: bits 0-1 the number of bytes as they are (3: a count
// follows), bits 2-4 the copy's length less 2 (7: a count follows), bits
// 5-7 where the distance up comes from (Z is bit 5): 00Z a nibble N,
// (N << 1 | Z) + 1; 01Z a byte B, (Z << 8 | B) + 1; 10Z a nibble N and a
// byte B, ((N << 1 | Z) << 8 | B) + 513; 110 two bytes, low then high;
// 111 the distance of the copy before. A count that follows is a nibble
// added to the base (3 for the bytes, 9 for the length), but 15: a byte
// added to the base + 15, but 255: two bytes, low then high, the count
// itself. The order: the token, the bytes' count, the bytes, the
// distance, the length's count. A nibble is the high half of a byte read
// for it, the next nibble that byte's low half. A copy whose length is
// given as two bytes that hold 0 ends a part: the unpacker goes on with the
// rest (its nibbles from a byte of its own), and after the rest jumps to
// 100h.
//
// Each kind of distance has its own copy of the length and the copy, so
// that a sequence costs one jump back to the next.
//
// Registers: SI the packed bytes, DI the image, BP the distance, BL the
// token, CX a count, DH a byte whose low half waits when bit 0 of DL is
// set.

    .code16
    .arch i8086

    // AL: the next nibble.
    .macro NIBBLE
    xor     $1, %dl
    jz      1f
    lodsb
    mov     %al, %dh
    shr     %al
    shr     %al
    shr     %al
    shr     %al
    jmp     2f
1:  mov     %dh, %al
    and     $0x0F, %al
2:
    .endm

    // The copy's length from the token, the copy, and the next sequence.
    .macro COPY
    mov     %bl, %cl
    shr     %cl
    shr     %cl
    and     $7, %cl
    cmp     $7, %cl
    je      3f
    inc     %cx
    inc     %cx
4:  xchg    %ax, %si                // AX keeps the packed bytes' place
    lea     (%bp,%di), %si
    rep movsb                       // downwards, so a copy may overlap itself
    xchg    %ax, %si
    jmp     sequence
3:  call    long_copy
    jmp     4b
    .endm

    .text
    .globl unpack
unpack:
    xor     %cx, %cx
    xor     %dl, %dl                // no half waits

sequence:
    lodsb
    mov     %al, %bl                // the token
    mov     %al, %cl
    and     $3, %cl
    jz      distance
    cmp     $3, %cl
    je      many_bytes
bytes:
    rep movsb                       // the bytes as they are
distance:                           // AL: the token
    add     %al, %al                // CF: bit 7, SF: bit 6
    jc      far_word_or_repeat
    js      byte_distance
    add     %al, %al                // 00Z, SF: Z
    cbw                             // AH: 0 - Z
    NIBBLE
    add     %al, %al
    sub     %ah, %al                // N << 1 | Z
    cbw
    inc     %ax
    xchg    %ax, %bp
    COPY

many_bytes:
    call    count                   // from 3
    mov     %bl, %al
    jmp     bytes

byte_distance:                      // 01Z
    add     %al, %al                // SF: Z
    cbw
    neg     %ah
    lodsb
    inc     %ax
    xchg    %ax, %bp
    COPY

far_word_or_repeat:
    js      word_or_repeat
    add     %al, %al                // 10Z, SF: Z
    cbw
    NIBBLE
    add     %al, %al
    sub     %ah, %al                // N << 1 | Z
    mov     %al, %ah
    lodsb
    add     $513, %ax
    xchg    %ax, %bp
    COPY

word_or_repeat:
    add     %al, %al                // SF: Z
    js      repeat                  // 111: the distance of the copy before
    lodsb                           // 110
    mov     %al, %ah
    lodsb
    xchg    %al, %ah
    xchg    %ax, %bp
repeat:
    COPY

    // CX: the length that follows the token, from 9; at the end of a part
    // no return.
long_copy:
    add     $2, %cl
    call    count
    jcxz    1f
    ret
1:  pop     %ax
    pop     %si                     // the rest's last byte, or 0 after it
    xor     %dl, %dl                // no half waits
    test    %si, %si
    jz      2f
    jmp     sequence
2:  cld
    mov     $0x0100, %ax
    jmp     *%ax

    // CX: the count that follows, from the base in CX.
count:
    NIBBLE
    cmp     $15, %al
    je      3f
    add     %al, %cl
    ret
3:  lodsb
    cmp     $255, %al
    je      4f
    xor     %ah, %ah
    add     $15, %ax
    add     %ax, %cx
    ret
4:  lodsb
    mov     %al, %cl
    lodsb
    mov     %al, %ch
    ret

    .section .note.GNU-stack, "", @progbits
