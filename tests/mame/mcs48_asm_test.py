#!/usr/bin/env python3
"""The UPI-41 / MCS-48 assembler of the IBM AT test (mcs48_asm.py): each
operand form against the opcode table of the UPI-41 user's manual, the
jumps' page and 2 KB limits, labels, EQU and the refusals."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mcs48_asm  # noqa: E402
from mcs48_asm import AsmError, assemble  # noqa: E402


def code(source, length):
    return assemble(source)[:length]


class Encodings(unittest.TestCase):
    # (source line at address 0, bytes) for one instruction of each form.
    CASES = [
        ("NOP", "00"), ("RET", "83"), ("RETR", "93"),
        ("MOV A, #55h", "2355"), ("MOV A, R7", "ff"), ("MOV R3, A", "ab"),
        ("MOV R6, #0AAh", "beaa"), ("MOV A, @R1", "f1"), ("MOV @R0, A", "a0"),
        ("MOV @R1, #12", "b10c"), ("MOV STS, A", "90"), ("MOV A, PSW", "c7"),
        ("MOV T, A", "62"), ("MOV A, T", "42"),
        ("IN A, DBB", "22"), ("OUT DBB, A", "02"), ("IN A, P1", "09"), ("IN A, P2", "0a"),
        ("OUTL P2, A", "3a"), ("ANL P2, #0FEh", "9afe"), ("ORL P2, #10h", "8a10"),
        ("ANL P1, #7Fh", "997f"), ("ORL P1, #1", "8901"),
        ("ADD A, #0FEh", "03fe"), ("ADD A, R2", "6a"), ("ADDC A, #1", "1301"),
        ("ANL A, #0F0h", "53f0"), ("ANL A, R7", "5f"), ("ORL A, R1", "49"),
        ("ORL A, #40h", "4340"), ("XRL A, #0D1h", "d3d1"), ("XRL A, R5", "dd"),
        ("XCH A, R2", "2a"), ("XCH A, @R0", "20"),
        ("CLR A", "27"), ("CPL A", "37"), ("INC A", "17"), ("DEC A", "07"), ("SWAP A", "47"),
        ("RL A", "e7"), ("RR A", "77"), ("RLC A", "f7"), ("RRC A", "67"),
        ("INC R4", "1c"), ("DEC R1", "c9"), ("INC @R1", "11"),
        ("CLR C", "97"), ("CPL C", "a7"), ("CLR F0", "85"), ("CPL F0", "95"),
        ("CLR F1", "a5"), ("CPL F1", "b5"),
        ("EN FLAGS", "f5"), ("EN DMA", "e5"), ("EN I", "05"), ("DIS I", "15"),
        ("EN TCNTI", "25"), ("DIS TCNTI", "35"),
        ("STRT T", "55"), ("STRT CNT", "45"), ("STOP TCNT", "65"),
        ("SEL RB0", "c5"), ("SEL RB1", "d5"), ("JMPP @A", "b3"), ("MOVP A, @A", "a3"),
        # Conditional jumps to their own address (0).
        ("JNIBF 0", "d600"), ("JOBF 0", "8600"), ("JF0 0", "b600"), ("JF1 0", "7600"),
        ("JZ 0", "c600"), ("JNZ 0", "9600"), ("JC 0", "f600"), ("JNC 0", "e600"),
        ("JT0 0", "3600"), ("JNT0 0", "2600"), ("JT1 0", "5600"), ("JNT1 0", "4600"),
        ("JTF 0", "1600"), ("JB0 0", "1200"), ("JB4 0", "9200"), ("JB7 0", "f200"),
        ("DJNZ R0, 0", "e800"), ("DJNZ R7, 0", "ef00"),
        # JMP and CALL carry address bits 8-10 in the opcode.
        ("JMP 0", "0400"), ("JMP 123h", "2423"), ("JMP 7FFh", "e4ff"),
        ("CALL 0", "1400"), ("CALL 5A0h", "b4a0"),
    ]

    def test_each_form(self):
        for line, expected in self.CASES:
            with self.subTest(line=line):
                self.assertEqual(code(line, len(expected) // 2).hex(), expected)

    def test_every_table_entry_is_one_opcode(self):
        # No two forms share an opcode (a typing error in the table would).
        opcodes = {}
        for key, opcode in mcs48_asm.OPCODES.items():
            width = 8 if "R" in key[1].split(",") else 2 if "@R" in key[1].split(",") else 1
            if key[0] in ("JMP", "CALL"):
                width = 1
            for value in range(opcode, opcode + width):
                self.assertNotIn(value, opcodes, f"{key} and {opcodes.get(value)}")
                opcodes[value] = key
        for bits in range(1, 8):
            for base in (0x04, 0x14):
                self.assertNotIn(base | bits << 5, opcodes)


class Program(unittest.TestCase):
    def test_labels_equ_org_and_sums(self):
        image = assemble("""
BIT     EQU 10h
        ORG 0
        JMP start        ; forward
        ORG 10h
start:  MOV A, #0FFh - BIT
loop:   DJNZ R2, loop
        JMP start
""")
        self.assertEqual(len(image), 2048)
        self.assertEqual(image[0:2].hex(), "0410")
        self.assertEqual(image[2:0x10], bytes(14))
        self.assertEqual(image[0x10:0x18].hex(), "23efea1204100000")

    def test_a_conditional_jump_stays_on_its_page(self):
        # The page is that of the jump's second byte: at FEh it is page 0.
        assemble("ORG 0FEh\nJNZ 0")
        with self.assertRaisesRegex(AsmError, "not on this page"):
            assemble("ORG 0FEh\nJNZ 100h")
        with self.assertRaisesRegex(AsmError, "not on this page"):
            assemble("ORG 0FFh\nJNZ 0")

    def test_refusals(self):
        for source, message in (("JMP 800h", "outside the 2 KB"),
                                ("MOV A, #256", "does not fit"),
                                ("MOV R8, A", "no instruction"),
                                ("JMP nowhere", "unknown name"),
                                ("x: NOP\nx: NOP", "defined twice"),
                                ("ORG 7FFh\nMOV A, #1", "passes")):
            with self.subTest(source=source):
                with self.assertRaisesRegex(AsmError, message):
                    assemble(source)

    def test_the_keyboard_controller_program_assembles(self):
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "at_kbc.asm")) as file:
            image = assemble(file.read())
        self.assertEqual(image[0:2].hex(), "0410")  # JMP start
        self.assertIn(bytes([0xF5]), image[0x10:0x40])  # EN FLAGS at the start


if __name__ == "__main__":
    unittest.main()
