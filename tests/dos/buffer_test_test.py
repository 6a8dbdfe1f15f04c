#!/usr/bin/env python3
"""The 8086 passes of the start-up buffer test (platform/dos/buffer_test.S)
run in an emulated x86 in real mode (the unicorn engine), on sound memory
and on memory with a stuck bit in each of the three buffers.

usage: buffer_test_test.py OBJCOPY OBJECT

OBJECT is the assembled buffer_test.S. The passes' values come from the
model below (the program's six passes); a stuck bit is forced back into
memory before every instruction, as a failed memory chip would hold it.
"""

import os
import subprocess
import sys
import tempfile
import unittest

from unicorn import Uc, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE  # noqa: E402
from unicorn import x86_const as X86  # noqa: E402

OBJCOPY, OBJECT = sys.argv[1:3]
SEGMENT = 0x1000
CODE, RETURN = 0x0100, 0x0F00
BUFFERS = {"bytes": 0x4000, "words": 0x5000, "small": 0x6000}
POSITIONS, SMALL_POSITIONS = 512, 10


def code():
    with tempfile.TemporaryDirectory() as scratch:
        flat = os.path.join(scratch, "code.bin")
        subprocess.run([OBJCOPY, "-O", "binary", "-j", ".text.dosCountMismatchedPasses", OBJECT,
                        flat], check=True)
        return open(flat, "rb").read()


CODE_BYTES = code()


def passes():
    """For each pass, b and w at each position."""
    values = []
    for fixed in (0x00, 0xFF, 0x55, 0xAA):
        values.append([(fixed, fixed << 8 | fixed ^ 0xFF)] * POSITIONS)
    values.append([(i % 256, i % 256) for i in range(POSITIONS)])
    state, generated = 0x2A5D, []
    for _ in range(POSITIONS):
        state = (state * 25173 + 13849) & 0xFFFF
        b = (state >> 8) % 255
        generated.append((b, b))
    values.append(generated)
    return values


PASSES = passes()


def run(stuck=None):
    """(passes counted, the three buffers afterwards, SI, DI, SP) for a run;
    stuck: (buffer, index, bit, value) or None."""
    emu = Uc(UC_ARCH_X86, UC_MODE_16)
    emu.mem_map(0, 0x110000)
    base = SEGMENT * 16
    emu.mem_write(base + CODE, CODE_BYTES)
    for register in (X86.UC_X86_REG_CS, X86.UC_X86_REG_DS, X86.UC_X86_REG_ES, X86.UC_X86_REG_SS):
        emu.reg_write(register, SEGMENT)
    emu.reg_write(X86.UC_X86_REG_SP, 0xFFF0)
    emu.mem_write(base + 0xFFF0, RETURN.to_bytes(2, "little"))
    emu.reg_write(X86.UC_X86_REG_AX, BUFFERS["bytes"])
    emu.reg_write(X86.UC_X86_REG_DX, BUFFERS["words"])
    emu.reg_write(X86.UC_X86_REG_CX, BUFFERS["small"])
    emu.reg_write(X86.UC_X86_REG_SI, 0x1234)
    emu.reg_write(X86.UC_X86_REG_DI, 0x5678)
    if stuck:
        buffer, index, bit, value = stuck
        address = base + BUFFERS[buffer] + (2 * index if buffer == "words" else index) + bit // 8
        mask = 1 << bit % 8

        def hold(uc, instruction, size, data):
            byte = uc.mem_read(address, 1)[0]
            uc.mem_write(address, bytes([byte | mask if value else byte & ~mask]))

        emu.hook_add(UC_HOOK_CODE, hold)
    emu.emu_start(base + CODE, base + RETURN, count=2_000_000)
    memory = bytes(emu.mem_read(base, 0x10000))
    after = {
        "bytes": list(memory[BUFFERS["bytes"]:][:POSITIONS]),
        "words": [int.from_bytes(memory[BUFFERS["words"] + 2 * i:][:2], "little")
                  for i in range(POSITIONS)],
        "small": list(memory[BUFFERS["small"]:][:SMALL_POSITIONS]),
    }
    return (emu.reg_read(X86.UC_X86_REG_AX), after, emu.reg_read(X86.UC_X86_REG_SI),
            emu.reg_read(X86.UC_X86_REG_DI), emu.reg_read(X86.UC_X86_REG_SP))


def expected_mismatches(buffer, index, bit, value):
    count = 0
    for values in PASSES:
        b, w = values[index]
        stored = w if buffer == "words" else b
        count += (stored >> bit & 1) != value
    return count


class BufferTest(unittest.TestCase):
    def test_sound_memory_passes_and_keeps_the_last_passs_values(self):
        mismatched, after, si, di, sp = run()
        self.assertEqual(mismatched, 0)
        self.assertEqual((si, di, sp), (0x1234, 0x5678, 0xFFF2))
        last = PASSES[-1]
        self.assertEqual(after["bytes"], [b for b, _ in last])
        self.assertEqual(after["words"], [w for _, w in last])
        self.assertEqual(after["small"], [b for b, _ in last[:SMALL_POSITIONS]])

    def test_a_stuck_bit_fails_the_passes_that_store_the_other_value_there(self):
        cases = [
            ("bytes", 199, 0, 1),   # position 200, as the host's bad-RAM test
            ("bytes", 0, 3, 0),
            ("bytes", POSITIONS - 1, 7, 1),
            ("words", 9, 15, 0),
            ("words", POSITIONS - 1, 0, 1),
            ("words", 300, 8, 1),
            ("small", 0, 0, 0),
            ("small", SMALL_POSITIONS - 1, 6, 1),
        ]
        for case in cases:
            with self.subTest(case):
                expected = expected_mismatches(*case)
                self.assertGreater(expected, 0)
                mismatched, _, si, di, sp = run(case)
                self.assertEqual(mismatched, expected)
                self.assertEqual((si, di, sp), (0x1234, 0x5678, 0xFFF2))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
