#!/usr/bin/env python3
"""The 8086 check rejects every kind of later instruction (and the 8086
instructions that work differently there), and only those.

usage: check_8086_only_test.py CHECKER OBJDUMP NM SAMPLE_OBJECT

SAMPLE_OBJECT is tests/dos/later_cpu_sample.S assembled for the 80386: each
bad_<kind> label holds one rejected instruction, each good_ label 8086
instructions that look like them.
"""

import re
import subprocess
import sys
import unittest

CHECKER = OBJDUMP = NM = SAMPLE = None

# For each bad label, a part of the reason the checker must give.
EXPECTED = {
    "bad_operand_size_prefix": "66h",
    "bad_address_size_prefix": "67h",
    "bad_fs_prefix": "FS segment prefix",
    "bad_gs_prefix": "GS segment prefix",
    "bad_fs_register": "segment register FS",
    "bad_gs_register": "segment register FS, GS",
    "bad_0f_opcode": "0Fh opcode",
    "bad_0f_push_fs": "0Fh opcode",
    "bad_pusha": "PUSHA",
    "bad_popa": "POPA",
    "bad_enter": "ENTER",
    "bad_leave": "LEAVE",
    "bad_push_immediate": "PUSH immediate",
    "bad_push_immediate_byte": "PUSH immediate",
    "bad_shift_by_immediate": "immediate count of 4",
    "bad_rotate_by_immediate": "immediate count of 3",
    "bad_shift_by_immediate_one": "immediate count of 1",
    "bad_imul_immediate": "IMUL immediate",
    "bad_imul_immediate_byte": "IMUL immediate",
    "bad_bound": "BOUND",
    "bad_ins": "INS",
    "bad_outs": "OUTS",
    "bad_push_sp": "PUSH SP",
    "bad_repeat_with_override": "segment override",
}

FINDING = re.compile(r"^\S+: [0-9a-f]+ <([^>+]+)(?:\+0x[0-9a-f]+)?>: .* -- (.+)$")


class RejectsLaterInstructions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        run = subprocess.run([sys.executable, CHECKER, "--objdump", OBJDUMP, SAMPLE],
                             capture_output=True, text=True)
        cls.returncode, cls.output = run.returncode, run.stdout + run.stderr
        cls.reasons = {}
        for line in run.stdout.splitlines():
            m = FINDING.match(line)
            if m:
                cls.reasons.setdefault(m.group(1), []).append(m.group(2))
        symbols = subprocess.run([NM, SAMPLE], capture_output=True, text=True, check=True)
        cls.labels = {line.split()[-1] for line in symbols.stdout.splitlines()}

    def test_fails_on_the_sample(self):
        self.assertEqual(self.returncode, 1, self.output)

    def test_names_each_later_instruction(self):
        bad = sorted(label for label in self.labels if label.startswith("bad_"))
        self.assertEqual(bad, sorted(EXPECTED), "the sample and this table disagree")
        for label in bad:
            with self.subTest(label=label):
                self.assertEqual(len(self.reasons.get(label, [])), 1, self.output)
                self.assertIn(EXPECTED[label], self.reasons[label][0])

    def test_lets_alike_8086_instructions_pass(self):
        good = [label for label in self.labels if label.startswith("good_")]
        self.assertGreater(len(good), 0)
        for label in good:
            with self.subTest(label=label):
                self.assertNotIn(label, self.reasons)

    def test_fails_when_it_cannot_disassemble(self):
        run = subprocess.run([sys.executable, CHECKER, "--objdump", OBJDUMP, SAMPLE + ".missing"],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        sys.exit(2)
    CHECKER, OBJDUMP, NM, SAMPLE = sys.argv[1:]
    unittest.main(argv=sys.argv[:1])
