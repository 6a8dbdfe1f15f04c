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
//   (DS = ES), DF set, CX 0 and DL 0; on the stack the last byte of the
//   rest, and 0.
//
// The packed form (tools/pack_com/pack_com.py), read downwards: sequences
// of some bytes as they are and a copy of output already written, each led
// by a token byte: bits 0-1 the number of bytes as they are (3: a count
// follows), bits 2-4 the copy's length less 2 (7: a count follows), bits
// 5-7 where the distance up comes from (Z is bit 5): 00Z a nibble N and a
// byte B, ((N << 1 | Z) << 8 | B) + 513; 01Z a byte B, (Z << 8 | B) + 1;
// 10Z a nibble N, (N << 1 | Z) + 1; 110 the distance of the copy before;
// 111 two bytes, low then high. A count that follows is a nibble added to
// the base (3 for the bytes, 9 for the length), but 15: a byte added to the
// base + 15, but 255: two bytes, low then high, the count itself. The
// order: the token, the bytes' count, the bytes, the distance, the length's
// count. A nibble is the high half of a byte read for it, the next nibble
// that byte's low half. A copy whose length is given as two bytes that
// hold 0 ends a part: the unpacker goes on with the rest (its nibbles from
// a byte of its own), and after the rest jumps to 100h.
//
// Copies and counted runs of bytes as they are move a word at a time (an
// odd byte first, at the top): MOVSW reads both bytes of a word before it
// writes them, so a copy from 2 bytes up or more, which reads only bytes
// already written, may overlap itself. A copy from 1 byte up, which reads
// the byte just written, moves a byte at a time; the packer gives it only
// as a nibble distance, with its length in the token.
//
// Each kind of distance has its own copy of the length and the copy, so
// that a sequence costs one jump back to the next; the far distances, the
// most common, are the first test's way through.
//
// Registers: SI the packed bytes, DI the image, BP the distance, BL the
// token, CX a count (CH 0 between sequences), DH a byte whose low half
// waits when bit 0 of DL is set.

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

    // CX words, and first a byte if CF is set, from the packed bytes to the
    // image: DI and SI at the next byte, both downwards.
    .macro WORDS
    jnc     1f
    movsb
1:  dec     %si
    dec     %di
    rep movsw
    inc     %di
    .endm

    // The copy's length from the token as words and CF an odd byte, the
    // copy, and the next sequence; LONG: where a length that follows goes
    // (long_copy, or for a copy too far from it another copy's jump there,
    // ZF still set), NAME: a label for this copy's jump.
    .macro COPY long, name
    mov     %bl, %cl
    and     $0x1C, %cl
    cmp     $0x1C, %cl
    .ifnb   \name
\name:
    .endif
    je      \long
    shr     %cl
    shr     %cl
    shr     %cl                     // CF: the length's low bit
    inc     %cx                     // (the length >> 1), CF kept
    xchg    %ax, %si                // AX keeps the packed bytes' place
    lea     (%bp,%di), %si
    WORDS
    xchg    %ax, %si
    jmp     sequence
    .endm

    .text
    .globl unpack
unpack:                             // CX 0, DL 0: no half waits
    jmp     sequence

    // CX: 3, the base of the count that follows.
many_bytes:
    NIBBLE
    cmp     $15, %al
    je      7f
    add     %al, %cl
many_bytes_words:                   // CX: the count
    shr     %cx                     // CF: an odd byte
    WORDS
    inc     %si
    mov     %bl, %al
    jmp     distance

7:  call    counted
    jmp     many_bytes_words

    // CX: the count that follows in a byte or two (its nibble 15), from
    // the base in CX.
counted:
    lodsb
    cmp     $255, %al
    je      1f
    xor     %ah, %ah
    add     $15, %ax
    add     %ax, %cx
    ret
1:  lodsb
    mov     %al, %cl
    lodsb
    mov     %al, %ch
    ret

sequence:
    lodsb
    mov     %al, %bl                // the token
    mov     %al, %cl
    and     $3, %cl
    cmp     $3, %cl
    je      many_bytes
    rep movsb                       // the bytes as they are, 0 to 2
distance:                           // AL: the token
    add     %al, %al                // CF: bit 7, SF: bit 6
    jc      near_repeat_or_word
    js      byte_distance
    add     %al, %al                // 00Z, SF: Z
    cbw                             // AH: 0 - Z
    NIBBLE
    add     %al, %al
    sub     %ah, %al                // N << 1 | Z
    mov     %al, %ah
    lodsb
    add     $513, %ax
    xchg    %ax, %bp
    COPY    near_long

byte_distance:                      // 01Z
    add     %al, %al                // SF: Z
    cbw
    neg     %ah
    lodsb
    inc     %ax
    xchg    %ax, %bp
    COPY    near_long

near_repeat_or_word:
    js      repeat_or_word
    add     %al, %al                // 10Z, SF: Z
    cbw                             // AH: 0 - Z
    NIBBLE
    add     %al, %al
    sub     %ah, %al                // N << 1 | Z
    jz      distance_one
    cbw
    inc     %ax
    xchg    %ax, %bp
    COPY    long_copy, near_long

repeat_or_word:
    add     %al, %al                // SF: Z
    jns     repeat                  // 110: the distance of the copy before
    lodsb                           // 111
    mov     %al, %ah
    lodsb
    xchg    %al, %ah
    xchg    %ax, %bp
repeat:
    COPY    long_copy

distance_one:                       // AX: 0
    inc     %ax
    xchg    %ax, %bp
    mov     %bl, %cl
    shr     %cl
    shr     %cl
    and     $7, %cl
    inc     %cx
    inc     %cx
    xchg    %ax, %si
    lea     (%bp,%di), %si
    rep movsb
    xchg    %ax, %si
    jmp     sequence

    // The length that follows the token, from 9; then the copy, or at the
    // end of a part the rest.
long_copy:
    NIBBLE
    cmp     $15, %al
    je      7f
    add     $9, %al
    mov     %al, %cl
long_copy_words:                    // CX: the length
    shr     %cx                     // CF: an odd byte
    xchg    %ax, %si
    lea     (%bp,%di), %si
    WORDS
    xchg    %ax, %si
    jmp     sequence

7:  mov     $9, %cl
    call    counted
    jcxz    1f
    jmp     long_copy_words
1:  pop     %si                     // the rest's last byte, or 0 after it
    xor     %dl, %dl                // no half waits
    test    %si, %si
    jz      2f
    jmp     sequence
2:  cld
    mov     $0x0100, %ax
    jmp     *%ax

    .section .note.GNU-stack, "", @progbits
