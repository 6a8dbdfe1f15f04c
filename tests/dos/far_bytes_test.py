#!/usr/bin/env python3
"""The 8086 loops over far memory of CARDPEEK.COM (platform/dos/far_bytes.S),
the byte sum and the CRC-32, run as linked in the program's image in an
emulated x86 in real mode (the unicorn engine), against Python's own sum
and zlib's CRC-32: counts around each loop's turns and blocks, offsets
that wrap within the segment, sums that carry into the high word.

usage: far_bytes_test.py NM ELF IMAGE

ELF is the linked program (its symbols give the functions' addresses and
the cell of R15, which carries the count), IMAGE its flat image from 100h.
"""

import random
import subprocess
import sys
import unittest
import zlib

from unicorn import Uc, UC_ARCH_X86, UC_MODE_16  # noqa: E402
from unicorn import x86_const as X86  # noqa: E402

NM, ELF, IMAGE = sys.argv[1:4]
PROGRAM, DATA = 0x1000, 0x3000           # segments
RETURN, STACK, ACCUMULATOR = 0xFF00, 0xFFF0, 0xFF80


def symbols():
    table = {}
    for line in subprocess.run([NM, ELF], stdout=subprocess.PIPE, text=True,
                               check=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 3:
            table[fields[2]] = int(fields[0], 16)
    return table


SYMBOLS = symbols()
IMAGE_BYTES = open(IMAGE, "rb").read()
DATA_BYTES = bytes(random.Random(8088).randrange(256) for _ in range(0x10000))


class Machine:
    def __init__(self):
        self.emu = Uc(UC_ARCH_X86, UC_MODE_16)
        self.emu.mem_map(0, 0x110000)
        self.emu.mem_write(PROGRAM * 16 + 0x100, IMAGE_BYTES)
        self.emu.mem_write(DATA * 16, DATA_BYTES)
        for register in (X86.UC_X86_REG_CS, X86.UC_X86_REG_DS, X86.UC_X86_REG_ES,
                         X86.UC_X86_REG_SS):
            self.emu.reg_write(register, PROGRAM)

    def call(self, name, ax=0, dx=0, cx=0, r15=0):
        """Calls the function as translated code does; gives the registers
        that it must keep, as they are on its return."""
        emu = self.emu
        base = PROGRAM * 16
        emu.mem_write(base + SYMBOLS["__msp_r15"], r15.to_bytes(2, "little"))
        emu.mem_write(base + STACK, RETURN.to_bytes(2, "little"))
        emu.reg_write(X86.UC_X86_REG_SP, STACK)
        for register, value in ((X86.UC_X86_REG_AX, ax), (X86.UC_X86_REG_DX, dx),
                                (X86.UC_X86_REG_CX, cx), (X86.UC_X86_REG_SI, 0x1234),
                                (X86.UC_X86_REG_DI, 0x5678), (X86.UC_X86_REG_BP, 0x9ABC)):
            emu.reg_write(register, value)
        emu.emu_start(base + SYMBOLS[name], base + RETURN, count=5_000_000)
        return tuple(emu.reg_read(register) for register in (
            X86.UC_X86_REG_SI, X86.UC_X86_REG_DI, X86.UC_X86_REG_BP, X86.UC_X86_REG_SP,
            X86.UC_X86_REG_DS, X86.UC_X86_REG_ES))

    def accumulator(self):
        return int.from_bytes(self.emu.mem_read(PROGRAM * 16 + ACCUMULATOR, 4), "little")

    def set_accumulator(self, value):
        self.emu.mem_write(PROGRAM * 16 + ACCUMULATOR, value.to_bytes(4, "little"))


KEPT = (0x1234, 0x5678, 0x9ABC, STACK + 2, PROGRAM, PROGRAM)
# (offset, count): every remainder of a turn, the 256-byte blocks' edges,
# the largest piece the callers hand over, and offsets that wrap.
CASES = [(0, 1), (5, 7), (0, 8), (3, 9), (0, 255), (1, 256), (0, 257), (7, 300),
         (0, 513), (0, 4096 + 3), (0, 0x8000), (0xFFF0, 0x20), (0xFF01, 0x1FF), (0x8000, 0x8000)]


def data(offset, count):
    return bytes(DATA_BYTES[(offset + i) & 0xFFFF] for i in range(count))


class FarBytes(unittest.TestCase):
    def test_sum(self):
        machine = Machine()
        for offset, count in CASES:
            for start in (0, 0xFFFFFF00):
                with self.subTest(offset=hex(offset), count=count, start=hex(start)):
                    machine.set_accumulator(start)
                    kept = machine.call("dosSumBytes", ACCUMULATOR, DATA, offset, count)
                    self.assertEqual(machine.accumulator(),
                                     (start + sum(data(offset, count))) & 0xFFFFFFFF)
                    self.assertEqual(kept, KEPT)

    def test_crc32(self):
        machine = Machine()
        self.assertEqual(machine.call("dosMakeCrc32Table"), KEPT)
        for offset, count in CASES:
            with self.subTest(offset=hex(offset), count=count):
                register = 0xFFFFFFFF ^ (count * 2654435761 & 0xFFFFFFFF)
                machine.set_accumulator(register)
                kept = machine.call("dosCrc32Bytes", ACCUMULATOR, DATA, offset, count)
                # zlib's crc32(data, c) runs the register from ~c and gives ~register.
                expected = zlib.crc32(data(offset, count), register ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
                self.assertEqual(machine.accumulator(), expected)
                self.assertEqual(kept, KEPT)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
