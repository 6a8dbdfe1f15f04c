#!/usr/bin/env python3
"""Tests of tools/pack_com/pack_com.py and of the 8086 unpacker.

usage: pack_com_test.py ENTRY UNPACKER IMAGE

ENTRY and UNPACKER are the flat binaries of platform/dos/unpack_entry.S and
unpack_decoder.S, IMAGE a real program's image (CARDPEEK.COM unpacked).
The packer's model of the unpacker must give back every image; the 8086
unpacker itself runs in an emulated x86 in real mode (the unicorn engine,
Debian's python3-unicorn) on each packed image, from the .COM's first
instruction to its jump to 100h, and must leave the image at 100h.
"""

import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pack_com  # noqa: E402

from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR  # noqa: E402
from unicorn import x86_const as X86  # noqa: E402

ENTRY, UNPACKER, IMAGE = (open(path, "rb").read() for path in sys.argv[1:4])
SEGMENT = 0x1000


def images():
    rng = random.Random(5)
    real = IMAGE
    return {
        "program": real,
        "one byte": b"\x90",
        "random": bytes(rng.randrange(256) for _ in range(20000)),
        "one value": b"\x00" * 40000,
        "repeats across the window": (bytes(range(256)) * 8 + bytes(rng.randrange(256) for _ in range(300))) * 12,
        "copies that overlap themselves": b"ab" * 9000 + b"abc" * 5000,
    }


def run_unpacker(packed):
    """Memory of the segment once the unpacker jumps to 100h."""
    emu = Uc(UC_ARCH_X86, UC_MODE_16)
    emu.mem_map(0, 0x110000)
    base = SEGMENT * 16
    emu.mem_write(base + 0x100, packed)
    emu.mem_write(base + 2, (SEGMENT + 0x1000).to_bytes(2, "little"))  # PSP:0002
    for register in (X86.UC_X86_REG_CS, X86.UC_X86_REG_DS, X86.UC_X86_REG_ES, X86.UC_X86_REG_SS):
        emu.reg_write(register, SEGMENT)
    emu.reg_write(X86.UC_X86_REG_SP, 0xFFFE)
    arrivals = []

    def at_instruction(uc, address, size, data):
        if address == base + 0x100:
            arrivals.append(address)
            if len(arrivals) == 2:
                uc.emu_stop()

    emu.hook_add(UC_HOOK_CODE, at_instruction)
    emu.emu_start(base + 0x100, base + 0x10000, count=50_000_000)
    if len(arrivals) != 2:
        raise AssertionError("the unpacker did not jump to 100h")
    return bytes(emu.mem_read(base, 0x10000)), emu.reg_read(X86.UC_X86_REG_SP)


def run_short_of_memory(packed, dos_major):
    """The DOS calls of the unpacker's start when DOS gave the program one
    paragraph less than 64 KB: (AH, the text of function 09h or AL) for
    each INT 21h, and "INT 20h" for an INT 20h, which ends the run."""
    emu = Uc(UC_ARCH_X86, UC_MODE_16)
    emu.mem_map(0, 0x110000)
    base = SEGMENT * 16
    emu.mem_write(base + 0x100, packed)
    emu.mem_write(base + 2, (SEGMENT + 0x0FFF).to_bytes(2, "little"))
    for register in (X86.UC_X86_REG_CS, X86.UC_X86_REG_DS, X86.UC_X86_REG_ES, X86.UC_X86_REG_SS):
        emu.reg_write(register, SEGMENT)
    emu.reg_write(X86.UC_X86_REG_SP, 0xFFFE)
    calls = []

    def interrupt(uc, number, data):
        ah = uc.reg_read(X86.UC_X86_REG_AH)
        if number == 0x20:
            calls.append("INT 20h")
            uc.emu_stop()
        elif number == 0x21 and ah == 0x30:
            calls.append((ah, None))
            uc.reg_write(X86.UC_X86_REG_AL, dos_major)
        elif number == 0x21 and ah == 0x09:
            text = bytes(uc.mem_read(base + uc.reg_read(X86.UC_X86_REG_DX), 80))
            calls.append((ah, text[:text.index(b"$")].decode()))
        elif number == 0x21 and ah == 0x4C:
            calls.append((ah, uc.reg_read(X86.UC_X86_REG_AL)))
            uc.emu_stop()
        else:
            calls.append(("INT %02Xh" % number, ah))
            uc.emu_stop()

    emu.hook_add(UC_HOOK_INTR, interrupt)
    emu.emu_start(base + 0x100, base + 0x10000, count=100_000)
    return calls


class PackCom(unittest.TestCase):
    def test_the_model_gives_back_every_image(self):
        for name, image in images().items():
            with self.subTest(name):
                packed, _ = pack_com.encode(pack_com.pack_items(image))
                self.assertEqual(pack_com.unpack(packed), image)

    def test_the_8086_unpacker_leaves_every_image_at_100h(self):
        for name, image in images().items():
            with self.subTest(name):
                packed = pack_com.pack(image, ENTRY, UNPACKER)
                memory, sp = run_unpacker(packed)
                self.assertEqual(memory[0x100:0x100 + len(image)], image)
                self.assertEqual(sp, 0xFFFE)

    def test_the_block_lengths_stand_after_the_first_jump(self):
        packed = pack_com.pack(IMAGE, ENTRY, UNPACKER)
        block = int.from_bytes(packed[2:4], "little")
        unpacker = int.from_bytes(packed[4:6], "little")
        self.assertEqual(len(ENTRY) + block, len(packed))
        self.assertEqual(packed[-unpacker:][:len(UNPACKER)], UNPACKER)
        self.assertLess(len(packed), len(IMAGE) * 3 // 4)

    def test_less_than_64_kb_ends_with_the_programs_own_message(self):
        packed = pack_com.pack(IMAGE, ENTRY, UNPACKER)
        text = "Not enough memory to run this program.\r\n"
        self.assertEqual(run_short_of_memory(packed, 3), [(0x30, None), (0x09, text), (0x4C, 8)])
        # DOS 1 has no function 4Ch.
        self.assertEqual(run_short_of_memory(packed, 1), [(0x30, None), "INT 20h"])

    def test_an_image_that_would_reach_the_unpacker_is_refused(self):
        with self.assertRaisesRegex(ValueError, "into the unpacker"):
            pack_com.pack(b"\x00" * 0xFE00, ENTRY, UNPACKER)

    def test_an_image_that_would_overwrite_its_packed_bytes_is_refused(self):
        # Its packed bytes end just past where the image ends, and its
        # first part packs so well that the image written from 100h
        # overtakes them there.
        rng = random.Random(7)
        image = b"\x00" * 0x2000 + bytes(rng.randrange(256) for _ in range(0x800))
        top = 0x100 + len(image) + len(UNPACKER) + 2
        with self.assertRaisesRegex(ValueError, "packed bytes not yet read"):
            pack_com.pack(image, ENTRY, UNPACKER, top)
        pack_com.pack(image, ENTRY, UNPACKER)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
