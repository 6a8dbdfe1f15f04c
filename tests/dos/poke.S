// void pokeByte(uint16_t segment, uint16_t offset, uint8_t value) for the
// test helpers: AX = segment, DX = offset, CL = value, the type in
// platform/dos/register_convention.h (tests/dos/helper.h is checked
// against it).
    .code16
    .arch i8086
    .section .text.pokeByte, "ax"
    .globl pokeByte
pokeByte:
    mov     %ax, %es
    mov     %dx, %bx
    mov     %cl, %es:(%bx)
    push    %ds
    pop     %es
    ret

    .section .note.GNU-stack, "", @progbits
