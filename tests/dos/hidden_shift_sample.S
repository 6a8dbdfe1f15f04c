// A sample for the test of check_8086_only.py: an 80186 shift by an
// immediate count behind one byte of data in .text. Read from the start
// of the section, the byte is the opcode of MOV AX, imm16, which takes the
// shift's first two bytes for its immediate, so that a disassembly in a
// single pass never sees the shift's opcode.

    .code16
    .arch i186
    .text

hidden_shift:
    .byte   0xB8
    shl     $4, %ax             // C1h /4 ib
    ret

    .section .note.GNU-stack, "", @progbits
