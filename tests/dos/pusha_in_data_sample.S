// A sample for the test of check_8086_only.py: an 80186 PUSHA assembled
// into .data, which a disassembly of the code sections never reads.

    .code16
    .arch i186
    .text

code:
    ret

    .data
before:
    .word   0x1234
pusha_in_data:
    pusha

    .section .note.GNU-stack, "", @progbits
