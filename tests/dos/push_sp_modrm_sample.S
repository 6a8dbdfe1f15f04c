// A sample for the test of check_8086_only.py that assembles for the 8086
// without a complaint: PUSH SP in the encoding the assembler never picks
// for it (FFh /6 with SP as the operand; the assembler writes 54h), given
// as bytes among the instructions of .text.

    .code16
    .arch i8086
    .text

push_sp_by_modrm:
    .byte   0xFF, 0xF4
    ret

    .section .note.GNU-stack, "", @progbits
