#!/usr/bin/env python3
"""The 8086 check rejects every kind of later instruction (and the 8086
instructions that work differently there), and only those; and it cannot
be led past one by data among the instructions, by instructions outside the
code sections, or by a listing that does not match the program.

usage: check_8086_only_test.py CHECKER OBJDUMP NM SAMPLE_DIR

SAMPLE_DIR holds the samples linked as DOS programs are (NAME.elf, its link
map NAME.map and the listing NAME.lst beside NAME.o): later_cpu_sample,
assembled for the 80386, where each bad_<kind> label holds one rejected
instruction and each good_ label 8086 instructions (or data) that look
like them; and the samples that a disassembly in one pass would let
through.
"""

import importlib.machinery
import os
import re
import shutil
import subprocess
import sys
import tempfile
import types
import unittest
from unittest import mock

CHECKER = OBJDUMP = NM = SAMPLE_DIR = None

# For each bad label of later_cpu_sample, a part of the reason the checker
# must give.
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
    "bad_aam_base": "AAM with base 16",
    "bad_aad_base": "AAD with base 7",
    "bad_two_statements": "several statements on one line",
}

# The samples that assemble cleanly and hold what a disassembly of the code
# sections in one pass misses: for each (label, offset), a part of each
# reason the checker must give there, and no other finding.
DATA_IN_TEXT = "data directive among the instructions of .text"
OUT_OF_STEP = "out of step with the assembler's listing"
FOOLING = {
    "push_sp_modrm_sample": {
        ("push_sp_by_modrm", 0): [DATA_IN_TEXT, "PUSH SP"],
    },
    "hidden_shift_sample": {
        ("hidden_shift", 0): [DATA_IN_TEXT],
        ("hidden_shift", 1): [OUT_OF_STEP, "immediate count of 4"],
    },
    "pusha_in_data_sample": {
        ("pusha_in_data", 0): ["instruction in .data, not a code section", "PUSHA"],
    },
    "hidden_listing_sample": {
        ("unlisted", 0): ["bytes of .data that the assembler's listing"],
    },
}

FINDING = re.compile(r"^\S+: [0-9a-f]+ <([^>+]+)(?:\+0x([0-9a-f]+))?>: .* -- (.+)$")


def sample(name):
    return os.path.join(SAMPLE_DIR, name + ".elf")


def run_checker(path):
    run = subprocess.run([sys.executable, CHECKER, "--objdump", OBJDUMP, path],
                         capture_output=True, text=True)
    return run.returncode, run.stdout, run.stderr


def reasons_by_place(lines):
    """The findings' reasons by (label, offset)."""
    found = {}
    for line in lines:
        m = FINDING.match(line)
        if m:
            place = (m.group(1), int(m.group(2) or "0", 16))
            found.setdefault(place, []).append(m.group(3))
    return found


class RejectsLaterInstructions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.returncode, out, err = run_checker(sample("later_cpu_sample"))
        cls.output = out + err
        cls.reasons = {}
        for (label, _), reasons in reasons_by_place(out.splitlines()).items():
            cls.reasons.setdefault(label, []).extend(reasons)
        symbols = subprocess.run([NM, sample("later_cpu_sample")], capture_output=True,
                                 text=True, check=True)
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
        self.assertIn("good_table", good)
        for label in good:
            with self.subTest(label=label):
                self.assertNotIn(label, self.reasons)

    def test_fails_when_it_cannot_disassemble(self):
        returncode, _, _ = run_checker(sample("later_cpu_sample") + ".missing")
        self.assertEqual(returncode, 2)


class CannotBeFooled(unittest.TestCase):
    def test_each_sample_is_rejected_for_what_it_hides(self):
        for name, expected in FOOLING.items():
            with self.subTest(sample=name):
                returncode, out, err = run_checker(sample(name))
                self.assertEqual(returncode, 1, out + err)
                found = reasons_by_place(out.splitlines())
                self.assertEqual(sorted(found), sorted(expected), out)
                for place, parts in expected.items():
                    self.assertEqual(len(found[place]), len(parts), out)
                    for part in parts:
                        self.assertTrue(any(part in reason for reason in found[place]),
                                        "%s at %s: %s" % (part, place, out))


def load_checker():
    """The checker as a module of this process, whose tables a test can
    change."""
    loader = importlib.machinery.SourceFileLoader("check_8086_only", CHECKER)
    module = types.ModuleType(loader.name)
    module.__file__ = CHECKER
    loader.exec_module(module)
    return module


class AllowTables(unittest.TestCase):
    """An entry of the checker's tables lets its code or data stand where
    it lies, in that section only; what it lets stand is still judged."""

    CASES = [
        # table, entry, sample, the findings' reasons left
        ("CODE_OUTSIDE_CODE_SECTIONS", {"pusha_in_data": (".data", "a test")},
         "pusha_in_data_sample", ["PUSHA (80186)"]),
        ("CODE_OUTSIDE_CODE_SECTIONS", {"pusha_in_data": (".rodata", "a test")},
         "pusha_in_data_sample", ["PUSHA (80186)", "instruction in .data"]),
        ("CODE_OUTSIDE_CODE_SECTIONS", {"before": (".data", "a test")},
         "pusha_in_data_sample", ["PUSHA (80186)", "instruction in .data"]),
        ("DATA_AMONG_INSTRUCTIONS", {"push_sp_by_modrm": (".text", "a test")},
         "push_sp_modrm_sample", ["PUSH SP"]),
    ]

    def test_entries(self):
        checker = load_checker()
        for table, entry, name, left in self.CASES:
            with self.subTest(table=table, entry=entry):
                with mock.patch.dict(getattr(checker, table), entry, clear=True):
                    findings, _ = checker.Check(OBJDUMP, sample(name)).run()
                reasons = [reason for (_, reason), _ in findings]
                self.assertEqual(len(reasons), len(left), reasons)
                for part in left:
                    self.assertTrue(any(reason.startswith(part) for reason in reasons),
                                    "%s: %s" % (part, reasons))


class ListingMustMatch(unittest.TestCase):
    """A listing that disagrees with the program is a finding where the
    disassembly does not start the listing's instruction, and an error when
    its bytes are not the program's or it is missing."""

    def setUp(self):
        self.directory = tempfile.mkdtemp()
        base = os.path.join(os.path.abspath(SAMPLE_DIR), "later_cpu_sample")
        self.copy = os.path.join(self.directory, "later_cpu_sample")
        shutil.copy(base + ".elf", self.copy + ".elf")
        shutil.copy(base + ".o", self.copy + ".o")
        with open(base + ".map") as f:
            link_map = f.read().replace(base + ".o", self.copy + ".o")
        with open(self.copy + ".map", "w") as f:
            f.write(link_map)
        with open(base + ".lst") as f:
            self.listing = f.read()

    def tearDown(self):
        shutil.rmtree(self.directory)

    def write_listing(self, pattern=None, replace=None):
        listing = self.listing
        if pattern:
            listing, count = re.subn(pattern, replace, listing, count=1, flags=re.M)
            self.assertEqual(count, 1, "the sample's listing has no line %r" % pattern)
        with open(self.copy + ".lst", "w") as f:
            f.write(listing)

    def test_instruction_split_in_two(self):
        # pushw 2(%bx) (FFh 77h 02h) listed as two instructions of two bytes and one.
        def split(m):
            return "%s %s FF77     \t%s\n%s %04x 02       \t    nop" % (
                m.group(1), m.group(2), m.group(3), m.group(1), int(m.group(2), 16) + 2)
        self.write_listing(r"^(\s*\d+) ([0-9a-f]{4}) FF7702\s*\t(.*)$", split)
        returncode, out, err = run_checker(self.copy + ".elf")
        self.assertEqual(returncode, 1, out + err)
        found = reasons_by_place(out.splitlines())
        self.assertTrue(any(OUT_OF_STEP in reason for reason in found.get(("good_stack", 2), [])),
                        out)

    def patch_program(self, address, value):
        program = load_checker().Program(self.copy + ".elf")
        _, _, _, start, offset, _ = program.sections[program.section_at(address)]
        with open(self.copy + ".elf", "r+b") as f:
            f.seek(offset + address - start)
            f.write(bytes([value]))

    def test_broken_listings(self):
        # push %bp (55h), the first instruction of good_stack.
        good_stack = [int(line.split()[0], 16) for line in subprocess.run(
            [NM, self.copy + ".elf"], capture_output=True, text=True, check=True
        ).stdout.splitlines() if line.endswith(" good_stack")][0]
        cases = [
            # what, a change of the listing or the program (None: no listing), the error
            ("bytes of another object",
             lambda: self.write_listing(r"^(\s*\d+ [0-9a-f]{4} )55(\s)", r"\g<1>56\2"),
             "does not match the object"),
            ("a program of another link",
             lambda: (self.write_listing(), self.patch_program(good_stack, 0x56)),
             "does not match the program"),
            ("no listing", None, "cannot read the listing"),
        ]
        for what, change, error in cases:
            with self.subTest(what=what):
                if os.path.exists(self.copy + ".lst"):
                    os.remove(self.copy + ".lst")
                if change:
                    change()
                returncode, out, err = run_checker(self.copy + ".elf")
                self.assertEqual(returncode, 2, out + err)
                self.assertIn(error, err)

    def test_no_link_map(self):
        os.remove(self.copy + ".map")
        returncode, _, err = run_checker(self.copy + ".elf")
        self.assertEqual(returncode, 2)
        self.assertIn("cannot read the link map", err)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        sys.exit(2)
    CHECKER, OBJDUMP, NM, SAMPLE_DIR = sys.argv[1:]
    unittest.main(argv=sys.argv[:1])
