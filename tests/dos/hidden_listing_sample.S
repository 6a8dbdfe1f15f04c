// A sample for the test of check_8086_only.py: an 80186 PUSHA in .data
// that the assembler's listing leaves out (.nolist), so that no line of it
// shows an instruction there.

    .code16
    .arch i186
    .text

code:
    ret

    .data
    .nolist
unlisted:
    pusha
    .list
listed:
    .word   0x1234

    .section .note.GNU-stack, "", @progbits
