// void pokeByte(uint16_t segment, uint16_t offset, uint8_t value) for the
// test helpers: AX = segment, DX = offset, CL = value.
    .code16
    .arch i8086
    .text
    .globl pokeByte
pokeByte:
    mov     %ax, %es
    mov     %dx, %bx
    mov     %cl, %es:(%bx)
    push    %ds
    pop     %es
    ret

    .section .note.GNU-stack, "", @progbits
