#!/usr/bin/env python3
"""Tests of translate.py: small MSP430 functions are translated, assembled
and linked as the DOS build does it (with platform/dos_runtime.S and
platform/dos.ld), and run in an emulated x86 in real mode (the unicorn
engine, Debian's python3-unicorn). Their results are compared with what
the MSP430 instruction set manual says the MSP430 computes, so that the
tests hold whatever registers and instruction sequences the translator
chooses.

Arguments go in R12, R13 and R14 and results come back in R12 and R13, as
the calling convention has them (AX, DX, CX; AX, DX). A function that uses
another register moves the value there itself.

The tools come from the environment: AS, LD, OBJCOPY, NM and CLANG (the
C preprocessor for the runtime's .S file); each defaults to its name.
"""

import itertools
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import translate  # noqa: E402

try:
    from unicorn import Uc, UcError, UC_ARCH_X86, UC_MODE_16
    from unicorn import x86_const as X86
except ImportError:  # reported by every test, with what to install
    Uc = None

TOOLS = {name: os.environ.get(name, default) for name, default in
         (("AS", "as"), ("LD", "ld"), ("OBJCOPY", "objcopy"), ("NM", "nm"), ("CLANG", "clang"))}

WORK_DIRECTORY = tempfile.TemporaryDirectory(prefix="translate_test.")
WORK = WORK_DIRECTORY.name
RUNTIME_OBJECT = None

# Where the tests put data that a function reads through a pointer.
DATA = 0x8000
STACK_TOP = 0xFFF0


def tool(name, *args):
    result = subprocess.run([TOOLS[name]] + list(args), capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("%s %s failed:\n%s" % (name, " ".join(args), result.stderr))
    return result.stdout


def runtime_object():
    global RUNTIME_OBJECT
    if RUNTIME_OBJECT is None:
        source = os.path.join(WORK, "dos_runtime.s")
        tool("CLANG", "-E", "-x", "assembler-with-cpp", "-P",
             os.path.join(SOURCE_DIR, "platform", "dos_runtime.S"), "-o", source)
        RUNTIME_OBJECT = os.path.join(WORK, "dos_runtime.o")
        tool("AS", "--32", "-o", RUNTIME_OBJECT, source)
    return RUNTIME_OBJECT


STARTUP = """\
    .code16
    .arch i8086
    .section .startup, "ax"
    .globl _start
_start:
    nop
"""

PROGRAM_NUMBERS = itertools.count(1)


class Program:
    """MSP430 functions translated, linked at offset 100h, ready to call."""

    def __init__(self, msp430_source):
        if Uc is None:
            raise AssertionError("the unicorn engine is missing: apt-get install python3-unicorn")
        base = os.path.join(WORK, "program%d" % next(PROGRAM_NUMBERS))
        with open(base + ".8086.s", "w") as f:
            f.write(translate.translate(msp430_source))
        with open(base + ".start.s", "w") as f:
            f.write(STARTUP)
        tool("AS", "--32", "-o", base + ".o", base + ".8086.s")
        tool("AS", "--32", "-o", base + ".start.o", base + ".start.s")
        tool("LD", "-m", "elf_i386", "--no-warn-rwx-segments", "-T",
             os.path.join(SOURCE_DIR, "platform", "dos.ld"), "-o", base + ".elf",
             base + ".start.o", base + ".o", runtime_object())
        tool("OBJCOPY", "-O", "binary", base + ".elf", base + ".bin")
        with open(base + ".bin", "rb") as f:
            self.image = f.read()
        self.symbols = {}
        for line in tool("NM", base + ".elf").splitlines():
            parts = line.split()
            if len(parts) == 3:
                self.symbols[parts[2]] = int(parts[0], 16)
        self.machine = Uc(UC_ARCH_X86, UC_MODE_16)
        self.machine.mem_map(0, 0x10000)

    def call(self, name, r12=0, r13=0, r14=0, memory=b""):
        """Runs the function on a freshly loaded image; (R12, R13, R14)
        after it returns."""
        machine = self.machine
        machine.mem_write(0, bytes(0x100) + self.image)
        machine.mem_write(DATA, memory)
        for register in (X86.UC_X86_REG_CS, X86.UC_X86_REG_DS, X86.UC_X86_REG_ES,
                         X86.UC_X86_REG_SS):
            machine.reg_write(register, 0)
        back = self.symbols["_start"]
        machine.mem_write(STACK_TOP, back.to_bytes(2, "little"))
        machine.reg_write(X86.UC_X86_REG_SP, STACK_TOP)
        machine.reg_write(X86.UC_X86_REG_EFLAGS, 0x0002)
        machine.reg_write(X86.UC_X86_REG_AX, r12)
        machine.reg_write(X86.UC_X86_REG_DX, r13)
        machine.reg_write(X86.UC_X86_REG_CX, r14)
        try:
            machine.emu_start(self.symbols[name], back, count=100000)
        except UcError as error:
            raise AssertionError("%s stopped: %s" % (name, error))
        if machine.reg_read(X86.UC_X86_REG_IP) != back:
            raise AssertionError("%s did not return" % name)
        if machine.reg_read(X86.UC_X86_REG_SP) != STACK_TOP + 2:
            raise AssertionError("%s left the stack unbalanced" % name)
        return tuple(machine.reg_read(r) for r in
                     (X86.UC_X86_REG_AX, X86.UC_X86_REG_DX, X86.UC_X86_REG_CX))


def function(name, body):
    """An MSP430 function as clang writes one, `body` a list of lines."""
    lines = ["\t.globl\t%s" % name, "\t.p2align\t1", "%s:" % name]
    for line in body:
        lines.append(line if line.endswith(":") else "\t" + line)
    return "\n".join(lines) + "\n"


def source(functions):
    return "\t.text\n" + "".join(functions)


# --- What the MSP430 computes -----------------------------------------------------
# The flags C, Z, N and V after an instruction with destination d and source
# s (16 bits, or 8 for a byte operation), from the instruction set manual.


def flags_of(result, bits, carry, overflow):
    mask = (1 << bits) - 1
    result &= mask
    return {"C": bool(carry), "Z": result == 0, "N": bool(result >> (bits - 1)),
            "V": bool(overflow)}


def msp_add(d, s, bits, carry_in=0):
    mask, sign = (1 << bits) - 1, 1 << (bits - 1)
    d, s = d & mask, s & mask
    r = d + s + carry_in
    return flags_of(r, bits, r > mask, ~(d ^ s) & (d ^ r) & sign)


def msp_sub(d, s, bits):
    # d - s as d + ~s + 1: C is "no borrow".
    mask, sign = (1 << bits) - 1, 1 << (bits - 1)
    d, s = d & mask, s & mask
    r = (d - s) & mask
    return flags_of(r, bits, d >= s, (d ^ s) & (d ^ r) & sign)


def msp_logic(r, bits):
    # AND, BIT: C = result not zero, V reset.
    r &= (1 << bits) - 1
    return flags_of(r, bits, r != 0, False)


# name, MSP430 instruction(s) with R12 as destination and R13 as source, the
# flags, and whether V is known to the translator after it (XOR sets V in a
# way no 8086 flag follows; the translator refuses to read it).
SETTERS = [
    ("cmp", ["cmp\tr13, r12"], lambda a, b: msp_sub(a, b, 16)),
    ("sub", ["sub\tr13, r12"], lambda a, b: msp_sub(a, b, 16)),
    ("cmp_immediate", ["cmp\t#-32768, r12"], lambda a, b: msp_sub(a, 0x8000, 16)),
    ("cmp_memory", ["mov\tr13, &0x8000", "cmp\t&0x8000, r12"], lambda a, b: msp_sub(a, b, 16)),
    ("tst", ["tst\tr12"], lambda a, b: msp_sub(a, 0, 16)),
    ("dec", ["dec\tr12"], lambda a, b: msp_sub(a, 1, 16)),
    ("cmp_byte", ["cmp.b\tr13, r12"], lambda a, b: msp_sub(a, b, 8)),
    ("add", ["add\tr13, r12"], lambda a, b: msp_add(a, b, 16)),
    ("add_byte", ["add.b\tr13, r12"], lambda a, b: msp_add(a, b, 8)),
    ("inc", ["inc\tr12"], lambda a, b: msp_add(a, 1, 16)),
    ("incd", ["incd\tr12"], lambda a, b: msp_add(a, 2, 16)),
    ("and", ["and\tr13, r12"], lambda a, b: msp_logic(a & b, 16)),
    ("bit", ["bit\tr13, r12"], lambda a, b: msp_logic(a & b, 16)),
    ("and_byte", ["and.b\tr13, r12"], lambda a, b: msp_logic(a & b, 8)),
    ("sxt", ["sxt\tr12"], lambda a, b: msp_logic((a & 0x7F) - (a & 0x80), 16)),
    ("rra", ["rra\tr12"], lambda a, b: flags_of(((a & 0x8000) | (a >> 1)), 16, a & 1, False)),
]

# The conditional jumps and the flags they are taken on.
JUMPS = [
    ("jhs", lambda f: f["C"]),
    ("jlo", lambda f: not f["C"]),
    ("jeq", lambda f: f["Z"]),
    ("jne", lambda f: not f["Z"]),
    ("jn", lambda f: f["N"]),
    ("jge", lambda f: f["N"] == f["V"]),
    ("jl", lambda f: f["N"] != f["V"]),
]

WORDS = [0x0000, 0x0001, 0x0002, 0x007F, 0x0080, 0x00FF, 0x0100, 0x7FFE, 0x7FFF, 0x8000,
         0x8001, 0xFFFE, 0xFFFF]


def taken_or_not(name, jump, setter):
    """A function that runs the setter and returns 1 in R12 if the jump is
    taken, 0 if not."""
    return function(name, setter + [
        "%s\t.L%s_taken" % (jump, name),
        "clr\tr12",
        "ret",
        ".L%s_taken:" % name,
        "mov\t#1, r12",
        "ret",
    ])


class ConditionalJumps(unittest.TestCase):
    """A conditional jump reads its flag as the instruction that set it left
    it: the MSP430's carry is the 8086's CF after ADD, its inverse after CMP
    and SUB, and "not zero" after AND, BIT and SXT."""

    def test_each_jump_after_each_kind_of_flag_setter(self):
        functions = []
        for setter, code, _ in SETTERS:
            for jump, _ in JUMPS:
                functions.append(taken_or_not("%s_%s" % (setter, jump), jump, code))
        program = Program(source(functions))
        for setter, _, flags in SETTERS:
            for jump, condition in JUMPS:
                with self.subTest(setter=setter, jump=jump):
                    wrong = []
                    for a in WORDS:
                        for b in WORDS:
                            expected = 1 if condition(flags(a, b)) else 0
                            got = program.call("%s_%s" % (setter, jump), a, b)[0]
                            if got != expected:
                                wrong.append("%04X,%04X: %d" % (a, b, got))
                    self.assertEqual(wrong, [], "taken (1) or not (0) for R12,R13")

    def test_status_register_read_after_each_kind_of_flag_setter(self):
        # MOV R2, Rn gives C (bit 0), Z (1), N (2) and V (8).
        functions = [function("sr_" + setter, code + ["mov\tr2, r12", "ret"])
                     for setter, code, _ in SETTERS]
        program = Program(source(functions))
        for setter, _, flags in SETTERS:
            with self.subTest(setter=setter):
                for a in WORDS:
                    for b in WORDS:
                        f = flags(a, b)
                        expected = f["C"] | f["Z"] << 1 | f["N"] << 2 | f["V"] << 8
                        got = program.call("sr_" + setter, a, b)[0] & 0x0107
                        self.assertEqual(got, expected, "R12,R13 = %04X,%04X" % (a, b))


class UnknownFlags(unittest.TestCase):
    """A flag read whose source the translator cannot know is refused, at
    the line that reads it, never translated on a guess."""

    CASES = [
        ("jump at a function's entry", ["jhs\t.L1", "ret", ".L1:", "ret"], 1),
        ("jump after a call", ["call\t#elsewhere", "jeq\t.L1", "ret", ".L1:", "ret"], 2),
        ("add with carry after a call", ["call\t#elsewhere", "addc\t#0, r13", "ret"], 2),
        ("signed jump after XOR (V)", ["xor\tr13, r12", "jl\t.L1", "ret", ".L1:", "ret"], 2),
        ("status register after XOR (V)", ["xor\tr13, r12", "mov\tr2, r14", "ret"], 2),
        ("carry from two different setters",
         ["cmp\tr13, r12", "jeq\t.L1", "add\tr13, r12", ".L1:", "jhs\t.L2", "ret", ".L2:",
          "ret"], 5),
        ("carry at a jump table's target",
         ["cmp\tr13, r12", "br\t.LJT(r14)", ".L1:", "jhs\t.L2", "ret", ".L2:", "ret"], 4),
    ]

    def test_refused_with_the_line_that_reads_the_flag(self):
        # `line` counts the body's lines from 1; function() puts three
        # lines before the body and source() one.
        for name, body, line in self.CASES:
            with self.subTest(name):
                text = source([function("f", body)])
                with self.assertRaises(translate.TranslationError) as raised:
                    translate.translate(text)
                self.assertRegex(str(raised.exception), r"\bline %d\b" % (line + 4))


# Registers of each kind the translator has: with 8-bit halves (R12, R14),
# without (R10, R9), and kept in memory (R4, R11).
REGISTER_KINDS = ["r12", "r14", "r10", "r9", "r4", "r11"]


def through(register, body, result="r12"):
    """Moves R12 into `register`, runs body, returns the register in R12."""
    prelude = [] if register == "r12" else ["mov\tr12, %s" % register]
    back = [] if register == result else ["mov\t%s, %s" % (register, result)]
    return prelude + body + back


class FlagsKeptAcross(unittest.TestCase):
    """Flags still to be read survive MSP430 instructions that change no
    flag but whose 8086 code would: BIS (OR), BIC (AND) and the pointer
    step of MOV @Rn+."""

    BETWEEN = [
        # name, instruction on X, its effect on X's value (and R13's)
        ("bis", "bis\t#256, %s", lambda x, b: x | 0x0100),
        ("bic", "bic\t#255, %s", lambda x, b: x & 0xFF00),
        ("bis_register", "bis\tr13, %s", lambda x, b: x | b),
        ("bis_byte", "bis.b\t#1, %s", lambda x, b: (x | 1) & 0xFF),
        ("bic_byte", "bic.b\t#15, %s", lambda x, b: x & 0xF0),
        ("post_increment", "mov\t@%s+, r15", lambda x, b: (x + 2) & 0xFFFF),
        ("post_increment_byte", "mov.b\t@%s+, r15", lambda x, b: (x + 1) & 0xFFFF),
    ]
    # The compare's jumps, each with its condition on R12 (a) and R13 (b).
    READS = [
        ("jeq", lambda a, b: a == b),
        ("jhs", lambda a, b: a >= b),
        ("jl", lambda a, b: (a ^ 0x8000) < (b ^ 0x8000)),
        ("jn", lambda a, b: bool((a - b) & 0x8000)),
    ]

    def test_jump_reads_the_compare_before(self):
        functions, names = [], []
        for between, pattern, effect in self.BETWEEN:
            for x in ["r14", "r10", "r4"]:
                for jump, condition in self.READS:
                    name = "%s_%s_%s" % (between, x, jump)
                    body = ["mov\tr14, %s" % x] if x != "r14" else []
                    body += [
                        "cmp\tr13, r12",
                        pattern % x,
                        "%s\t.L%s_taken" % (jump, name),
                        "clr\tr12",
                        "jmp\t.L%s_end" % name,
                        ".L%s_taken:" % name,
                        "mov\t#1, r12",
                        ".L%s_end:" % name,
                        "mov\t%s, r13" % x,
                        "ret",
                    ]
                    functions.append(function(name, body))
                    names.append((name, between, effect, condition))
        program = Program(source(functions))
        # R14 holds a pointer for the post-increments and an arbitrary
        # value otherwise: values that make an 8086 OR or AND result zero
        # or not where the compare says otherwise.
        for name, between, effect, condition in names:
            with self.subTest(name):
                for a, b in [(5, 5), (5, 6), (6, 5), (0x8000, 1), (1, 0x8000), (0, 0),
                             (0xFFFF, 0)]:
                    for x in [0x8000, 0x8001, 0x0000, 0x00FF, 0xFF00]:
                        r12, r13, _ = program.call(name, a, b, x)
                        self.assertEqual((r12, r13), (int(condition(a, b)), effect(x, b)),
                                         "R12,R13,R14 = %04X,%04X,%04X" % (a, b, x))


class ByteResults(unittest.TestCase):
    """A byte operation with a register as destination leaves the result's
    high byte zero, in every kind of register."""

    OPERATIONS = [
        ("mov", lambda d, s: s),
        ("add", lambda d, s: d + s),
        ("sub", lambda d, s: d - s),
        ("and", lambda d, s: d & s),
        ("xor", lambda d, s: d ^ s),
        ("bis", lambda d, s: d | s),
        ("bic", lambda d, s: d & ~s),
    ]
    SOURCES = [
        ("register", "r13"),
        ("immediate", "#165"),
        ("memory", "&0x8000"),
        ("pointer", "@r13"),
    ]

    def test_two_operand_byte_operations(self):
        functions, runs = [], []
        for op, compute in self.OPERATIONS:
            for kind, operand in self.SOURCES:
                for x in REGISTER_KINDS:
                    name = "%s_%s_%s" % (op, kind, x)
                    functions.append(function(name, through(x, ["%s.b\t%s, %s" % (op, operand, x)])
                                              + ["ret"]))
                    runs.append((name, kind, compute))
        program = Program(source(functions))
        for name, kind, compute in runs:
            with self.subTest(name):
                for d in [0xFFFF, 0x12F0, 0xA50F, 0x8080]:
                    for s in [0xFF5A, 0x0001, 0x80FF]:
                        value = 0xA5 if kind == "immediate" else s
                        r13 = DATA if kind == "pointer" else s
                        got = program.call(name, d, r13, memory=bytes([s & 0xFF, s >> 8]))[0]
                        self.assertEqual(got, compute(d & 0xFF, value & 0xFF) & 0xFF,
                                         "R12 = %04X, source %04X" % (d, s))

    def test_one_operand_byte_operations(self):
        cases = [
            ("rra", "rra.b\t%s", lambda d: (d & 0x80) | ((d & 0xFF) >> 1)),
            ("inc", "inc.b\t%s", lambda d: (d + 1) & 0xFF),
            ("add_itself", "add.b\t%s, %s", lambda d: (2 * d) & 0xFF),
        ]
        functions = []
        for op, pattern, _ in cases:
            for x in REGISTER_KINDS:
                functions.append(function("%s_%s" % (op, x),
                                          through(x, [pattern.replace("%s", x)]) + ["ret"]))
        program = Program(source(functions))
        for op, _, compute in cases:
            for x in REGISTER_KINDS:
                with self.subTest(op=op, register=x):
                    for d in [0xFFFF, 0x12F0, 0xA57F, 0x8080, 0x0101]:
                        self.assertEqual(program.call("%s_%s" % (op, x), d)[0], compute(d))


class IncrementCarry(unittest.TestCase):
    """INC and INCD set the MSP430's carry, which the 8086 INC keeps as it
    was: where the carry is read (an ADDC for the high word of a 32-bit
    increment, also across instructions that change no flag), the increment
    must set it."""

    CASES = [
        ("inc", "inc\t%s", [], 1),
        ("incd", "incd\t%s", [], 2),
        ("inc_then_mov", "inc\t%s", ["mov\tr12, r14"], 1),
        ("inc_then_bis", "inc\t%s", ["bis\t#1, r14"], 1),
    ]

    def test_32_bit_increment(self):
        functions = []
        for name, pattern, between, _ in self.CASES:
            for x in REGISTER_KINDS:
                if x == "r14" and between:
                    continue
                body = through(x, [pattern % x] + between + ["addc\t#0, r13"]) + ["ret"]
                functions.append(function("%s_%s" % (name, x), body))
        program = Program(source(functions))
        for name, _, between, step in self.CASES:
            for x in REGISTER_KINDS:
                if x == "r14" and between:
                    continue
                with self.subTest(case=name, register=x):
                    for low in [0x0000, 0x7FFF, 0xFFFD, 0xFFFE, 0xFFFF]:
                        for high in [0x0000, 0x7FFF, 0xFFFF]:
                            value = ((high << 16) | low) + step
                            got = program.call("%s_%s" % (name, x), low, high)[:2]
                            self.assertEqual(got, (value & 0xFFFF, (value >> 16) & 0xFFFF),
                                             "R13:R12 = %04X:%04X" % (high, low))


class SignExtension(unittest.TestCase):
    """SXT in every kind of register, with the flags it sets."""

    def test_value_and_flags(self):
        functions = [function("sxt_" + x, through(x, ["sxt\t%s" % x]) +
                              ["mov\tr2, r13", "ret"]) for x in REGISTER_KINDS + ["r15"]]
        program = Program(source(functions))
        for x in REGISTER_KINDS + ["r15"]:
            with self.subTest(register=x):
                for d in [0x0000, 0xFF00, 0x007F, 0x1280, 0xFFFF, 0x0001]:
                    value = (d & 0x7F) - (d & 0x80) & 0xFFFF
                    f = msp_logic(value, 16)
                    sr = f["C"] | f["Z"] << 1 | f["N"] << 2 | f["V"] << 8
                    r12, r13, _ = program.call("sxt_" + x, d)
                    self.assertEqual((r12, r13 & 0x0107), (value, sr), "R12 = %04X" % d)


if __name__ == "__main__":
    unittest.main()
