"""Tests of translate.py: small MSP430 functions are translated, run in an
emulated x86 (harness.py) and their results compared with what the MSP430
instruction set manual says the MSP430 computes, so that the tests hold
whatever registers and instruction sequences the translator chooses.

A function that uses another register than R12, R13 and R14 for its
arguments and results moves the value there itself.
"""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import translate  # noqa: E402
from harness import (DATA, NO_FLAGS, STACK_TOP, TOOLS, WORK, X86, Program,  # noqa: E402
                     flags_after, flags_after_unary, function, msp430_execute, msp430_unary,
                     source, status_register)

# Flag setters: name, MSP430 instructions with R12 as destination and R13 as
# source, and the flags after them. (XOR is not here: it sets V in a way no
# 8086 flag follows, and the translator refuses to read V after it.)
SETTERS = [
    ("cmp", ["cmp\tr13, r12"], lambda a, b: flags_after("cmp", 16, a, b)),
    ("sub", ["sub\tr13, r12"], lambda a, b: flags_after("sub", 16, a, b)),
    ("cmp_immediate", ["cmp\t#-32768, r12"], lambda a, b: flags_after("cmp", 16, a, 0x8000)),
    ("cmp_memory", ["mov\tr13, &0x8000", "cmp\t&0x8000, r12"],
     lambda a, b: flags_after("cmp", 16, a, b)),
    ("tst", ["tst\tr12"], lambda a, b: flags_after("cmp", 16, a, 0)),
    ("dec", ["dec\tr12"], lambda a, b: flags_after("sub", 16, a, 1)),
    ("cmp_byte", ["cmp.b\tr13, r12"], lambda a, b: flags_after("cmp", 8, a, b)),
    ("add", ["add\tr13, r12"], lambda a, b: flags_after("add", 16, a, b)),
    ("add_byte", ["add.b\tr13, r12"], lambda a, b: flags_after("add", 8, a, b)),
    ("inc", ["inc\tr12"], lambda a, b: flags_after_unary("inc", 16, a)),
    ("incd", ["incd\tr12"], lambda a, b: flags_after_unary("incd", 16, a)),
    ("and", ["and\tr13, r12"], lambda a, b: flags_after("and", 16, a, b)),
    ("bit", ["bit\tr13, r12"], lambda a, b: flags_after("bit", 16, a, b)),
    ("and_byte", ["and.b\tr13, r12"], lambda a, b: flags_after("and", 8, a, b)),
    ("sxt", ["sxt\tr12"], lambda a, b: flags_after_unary("sxt", 16, a)),
    ("rra", ["rra\tr12"], lambda a, b: flags_after_unary("rra", 16, a)),
]

# The conditional jumps and the flags (C, Z, N, V) they are taken on.
JUMPS = [
    ("jhs", lambda c, z, n, v: c),
    ("jlo", lambda c, z, n, v: not c),
    ("jeq", lambda c, z, n, v: z),
    ("jne", lambda c, z, n, v: not z),
    ("jn", lambda c, z, n, v: n),
    ("jge", lambda c, z, n, v: n == v),
    ("jl", lambda c, z, n, v: n != v),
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
                            expected = 1 if condition(*flags(a, b)) else 0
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
                        got = program.call("sr_" + setter, a, b)[0] & 0x0107
                        self.assertEqual(got, status_register(flags(a, b)),
                                         "R12,R13 = %04X,%04X" % (a, b))


class UnknownFlags(unittest.TestCase):
    """A flag read whose source the translator cannot know is refused, at
    the line that reads it, never translated on a guess; the error names
    the flag and the cause: the instruction that left it unknown, the
    function's entry where nothing set it, or the paths that bring it from
    different places."""

    CASES = [
        # name, body, the line that reads, the cause in the message
        ("jump at a function's entry", ["jhs\t.L1", "ret", ".L1:", "ret"], 1,
         r"reads C, which nothing sets between the entry of f \(line 4\) and here"),
        ("jump after a call", ["call\t#elsewhere", "jeq\t.L1", "ret", ".L1:", "ret"], 2,
         r"reads Z, which line 5 \(call #elsewhere\) leaves undefined"),
        ("add with carry after a call", ["call\t#elsewhere", "addc\t#0, r13", "ret"], 2,
         r"reads C, which line 5 \(call #elsewhere\) leaves undefined"),
        ("signed jump after XOR (V)", ["xor\tr13, r12", "jl\t.L1", "ret", ".L1:", "ret"], 2,
         r"reads V, which line 5 \(xor r13, r12\) sets in no 8086 flag"),
        ("status register after XOR (V)", ["xor\tr13, r12", "mov\tr2, r14", "ret"], 2,
         r"reads V, which line 5 \(xor r13, r12\) sets in no 8086 flag"),
        ("zero flag after RRC", ["tst\tr12", "rrc\tr12", "jeq\t.L1", "ret", ".L1:", "ret"], 3,
         r"reads Z, which line 6 \(rrc r12\) sets in no 8086 flag"),
        ("status register after CLRC", ["tst\tr12", "clrc", "mov\tr2, r14", "ret"], 3,
         r"reads C, which is the value 0 after line 6 \(clrc\)"),
        ("carry from two different setters",
         ["cmp\tr13, r12", "jeq\t.L1", "add\tr13, r12", ".L1:", "jhs\t.L2", "ret", ".L2:",
          "ret"], 5,
         r"reads C, which paths meeting at \.L1 \(line 8\) bring it differently: "
         r"in the inverse of CF after line 5 \(cmp r13, r12\) and in CF after line 7 "
         r"\(add r13, r12\)"),
        ("carry at a jump table's target",
         ["cmp\tr13, r12", "br\t.LJT(r14)", ".L1:", "jhs\t.L2", "ret", ".L2:", "ret"], 4,
         r"reads C, which an indirect branch, line 6 \(br .LJT\(r14\)\), may bring from "
         r"anywhere to \.L1"),
        ("carry in a loop at a function's entry, set only in the loop",
         [".L1:", "jhs\t.L2", "cmp\tr13, r12", "jmp\t.L1", ".L2:", "ret"], 2,
         r"reads C, which nothing sets between the entry of f \(line 4\) and here"),
    ]

    def test_refused_with_the_line_that_reads_the_flag_and_the_cause(self):
        # `line` counts the body's lines from 1; function() puts three
        # lines before the body and source() one.
        for name, body, line, cause in self.CASES:
            with self.subTest(name):
                text = source([function("f", body)])
                with self.assertRaises(translate.TranslationError) as raised:
                    translate.translate(text)
                self.assertRegex(str(raised.exception), r"^line %d: " % (line + 4))
                self.assertRegex(str(raised.exception), cause)

    def test_command_line_error_names_file_and_line(self):
        path = os.path.join(WORK, "unknown_flag.s")
        with open(path, "w") as f:
            f.write(source([function("f", ["call\t#elsewhere", "jeq\t.L1", ".L1:", "ret"])]))
        result = subprocess.run([sys.executable, os.path.join(HERE, "translate.py"), path,
                                 path + ".8086.s"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "%s:6: jeq .L1 reads Z, which line 5 (call #elsewhere) "
                                        "leaves undefined\n" % path)
        self.assertFalse(os.path.exists(path + ".8086.s"))


class LoopsAtAFunctionsEntry(unittest.TestCase):
    """A function whose first instruction begins a loop is reached by its
    own back edge too; it starts with the flags unknown all the same, and
    the flags its loop sets before reading them are read right."""

    def test_countdown(self):
        program = Program(source([function("f", [
            ".L1:", "tst\tr12", "jeq\t.L2", "add\t#-1, r12", "add\t#3, r13", "jmp\t.L1",
            ".L2:", "ret"])]))
        for n in (0, 1, 2, 7, 300):
            with self.subTest(n=n):
                self.assertEqual(program.call("f", n, 0x1000)[:2], (0, (0x1000 + 3 * n) & 0xFFFF))

    def test_copy_loop_as_clang_compiles_it(self):
        code = ("void copy(char* d, const char* s, unsigned n) {\n"
                "    while (n--) *d++ = *s++;\n"
                "}\n")
        path = os.path.join(WORK, "copy_loop.s")
        compiled = subprocess.run([TOOLS["CLANG"], "--target=msp430", "-Os", "-S", "-x", "c++",
                                   "-", "-o", path], input=code, capture_output=True, text=True)
        self.assertEqual(compiled.returncode, 0, compiled.stderr)
        with open(path) as f:
            msp430 = f.read()
        # The case this is about: the loop's head is the function's entry.
        self.assertRegex(msp430, r"_Z4copyPcPKcj:[^\n]*\n(;[^\n]*\n)*\.LBB0_1:")
        program = Program(msp430)
        pattern = bytes(range(0x41, 0x41 + 32))
        for n in (0, 1, 2, 31):
            with self.subTest(n=n):
                machine = program.machine
                program.call("_Z4copyPcPKcj", DATA + 0x40, DATA, n, memory=pattern + bytes(64))
                copied = bytes(machine.mem_read(DATA + 0x40, 33))
                self.assertEqual(copied, pattern[:n] + bytes(33 - n))


class StatusRegisterAsCarrySource(unittest.TestCase):
    """ADDC and SUBC with the status register as their source: the source
    is the status register as the flags stand (its C bit as the MSP430 has
    it), and the carry they add is that same C."""

    # The two cases as once found wrong: 7 and 4, not 6 and 3.
    def test_found_cases(self):
        program = Program(source([
            function("addc_after_cmp", ["cmp\t#0, r12", "addc\tr2, r12", "ret"]),
            function("subc_after_add", ["add\t#0, r12", "subc\tr2, r12", "ret"]),
        ]))
        self.assertEqual(program.call("addc_after_cmp", 5)[0], 7)
        self.assertEqual(program.call("subc_after_add", 5)[0], 4)

    def test_after_each_kind_of_flag_setter(self):
        functions, runs = [], []
        for setter, code, flags in SETTERS:
            for op in ("addc", "subc", "addc.b", "subc.b"):
                name = "%s_%s" % (op.replace(".", "_"), setter)
                functions.append(function(name, code + ["%s\tr2, r14" % op, "mov\tr14, r12",
                                                        "ret"]))
                runs.append((name, op, flags))
        program = Program(source(functions))
        for name, op, flags in runs:
            with self.subTest(name):
                bits = 8 if op.endswith(".b") else 16
                for a in WORDS:
                    for b in WORDS[::3]:
                        for d in (0x0000, 0x7FFF, 0xFFFF, 0x1234):
                            flags_in = flags(a, b)
                            want = msp430_execute(op[:4], bits, d, status_register(flags_in),
                                                  flags_in)[0]
                            self.assertEqual(program.call(name, a, b, d)[0], want,
                                             "R12,R13,R14 = %04X,%04X,%04X" % (a, b, d))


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


    # After AND, BIT and XOR the MSP430 carry is "result not zero", which the
    # 8086 code reads from ZF; the pointer step's INC must leave it be.
    CARRY_OF_LOGIC = [
        ("bit", lambda a, b: (a & b) != 0),
        ("and", lambda a, b: (a & b) != 0),
        ("xor", lambda a, b: (a ^ b) != 0),
    ]

    def test_carry_of_a_logic_operation_survives_the_pointer_step(self):
        functions, names = [], []
        for op, condition in self.CARRY_OF_LOGIC:
            for x in ["r14", "r4"]:
                for size in ["", ".b"]:
                    name = "%s_%s%s_carry" % (op, x, size.replace(".", "_"))
                    body = ["mov\tr14, %s" % x] if x != "r14" else []
                    body += [
                        "%s\tr13, r12" % op,
                        "mov%s\t@%s+, r15" % (size, x),
                        "jc\t.L%s_taken" % name,
                        "clr\tr12",
                        "jmp\t.L%s_end" % name,
                        ".L%s_taken:" % name,
                        "mov\t#1, r12",
                        ".L%s_end:" % name,
                        "ret",
                    ]
                    functions.append(function(name, body))
                    # A pointer whose step ends at 0000h, so that the INC
                    # sets ZF, and one whose step does not.
                    pointers = [0xFFFF if size else 0xFFFE, 0x1234]
                    names.append((name, condition, pointers))
        program = Program(source(functions))
        for name, condition, pointers in names:
            with self.subTest(name):
                for a, b in [(1, 2), (3, 1), (0, 0), (0x8000, 0x8000)]:
                    for x in pointers:
                        r12, _, _ = program.call(name, a, b, x)
                        self.assertEqual(r12, int(condition(a, b)),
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


def translated_function(translation, name):
    """The 8086 lines of one function in a translation."""
    body = translation.split("\n%s:\n" % name, 1)[1]
    return body.split("\t.globl", 1)[0]


# The instruction that clears a register's high byte after a byte result.
HIGH_BYTE_CLEAR = {"r12": "movb $0, %ah", "r14": "movb $0, %ch", "r10": "movb $0, %bh",
                   "r9": "movb $0, %bh", "r4": "movb $0, __msp_r4+1",
                   "r11": "movb $0, __msp_r11+1"}


class HighBytes(unittest.TestCase):
    """A byte result whose high byte nothing reads before the register is
    written again, or whose high byte is zero already, leaves that byte as
    it is (no zero written), and a MOV.B between registers becomes a word
    move there; where a later word read on any path may see the high byte,
    and it may not be zero, it is cleared. R12 = a, R13 = b, R14 = c; R15
    points to 8000h; the byte goes through 8000h, whose high byte is
    zero."""

    CASES = [
        # name, body with X, R12 after it, how many clears of X (None: some)
        ("byte_op", ["add.b\tr13, X", "mov.b\tX, &0x8000", "mov\tr13, X",
                     "mov\t&0x8000, r12"], lambda a, b, c: (a + b) & 0xFF, 0),
        ("byte_chain", ["mov.b\tr13, X", "rra.b\tX", "inc.b\tX", "xor.b\t#90, X",
                        "sub.b\t2(r15), X", "mov.b\tX, &0x8000", "clr\tX", "mov\t&0x8000, r12"],
         lambda a, b, c: ((((b & 0xFF) >> 1 | b & 0x80) + 1 ^ 90) - 0x42) & 0xFF, 0),
        ("byte_move", ["mov.b\tr13, X", "mov.b\tX, r13", "mov\t#7, X", "mov.b\tr13, &0x8000",
                       "mov\t&0x8000, r12"], lambda a, b, c: b & 0xFF, 0),
        ("byte_from_memory", ["mov.b\t2(r15), X", "cmp.b\t#66, X", "mov\tr2, X",
                              "and\t#2, X", "mov\tX, r12"], lambda a, b, c: 2, 0),
        ("byte_immediate", ["mov.b\t#-91, X", "mov.b\tX, &0x8000", "clr\tX",
                            "mov\t&0x8000, r12"], lambda a, b, c: 0xA5, 0),
        ("word_read_on_one_path", ["add.b\t#66, X", "tst\tr13", "jeq\t.LBB_keep_X",
                                   "mov\t#1, X", ".LBB_keep_X:", "mov\tX, r12"],
         lambda a, b, c: (a + 66) & 0xFF if b == 0 else 1, None),
        ("word_read_in_a_loop", ["mov\t#2, r15", ".LBB_loop_X:", "mov\tX, r12",
                                 "mov.b\tr13, X", "dec\tr15", "jne\t.LBB_loop_X"],
         lambda a, b, c: b & 0xFF, None),
        ("zero_already", ["mov.b\tr13, X", "mov\tX, r15", "add.b\t#1, X", "add\tX, r15",
                          "mov\tr15, r12"], lambda a, b, c: (b & 0xFF) + ((b + 1) & 0xFF), 1),
        ("dead_then_read", ["add.b\t#1, X", "add.b\t#1, X", "mov\tX, r12"],
         lambda a, b, c: (a + 2) & 0xFF, 1),
        ("byte_number_then_byte_op", ["mov.b\t#5, X", "add.b\t#1, X", "mov\tX, r12"],
         lambda a, b, c: 6, 1),
        ("zero_copied", ["mov.b\tr13, r13", "mov.b\tr13, X", "mov\tX, r12"],
         lambda a, b, c: b & 0xFF, 0),
        ("zero_forgotten_at_a_label", ["mov.b\tr13, X", "mov\tX, r15", ".LBB_z_X:",
                                       "add.b\t#1, X", "add\tX, r15", "mov\tr15, r12"],
         lambda a, b, c: (b & 0xFF) + ((b + 1) & 0xFF), 2),
    ]

    def test_each_kind_of_register(self):
        functions, names = [], []
        for case, body, _, _ in self.CASES:
            for x in REGISTER_KINDS:
                name = "%s_%s" % (case, x)
                lines = [line.replace("X", x) for line in body]
                prelude = ["mov\t#0x8000, r15"] + ([] if x == "r12" else ["mov\tr12, %s" % x])
                functions.append(function(name, prelude + lines + ["ret"]))
                names.append((name, case, x))
        text = source(functions)
        # The clears are looked for with no register in BP (whose byte
        # results go through BX).
        translation = translate.translate(text, "none")
        programs = [Program(text), Program(text, "most-used")]
        computes = {case: (compute, clears) for case, _, compute, clears in self.CASES}
        for name, case, x in names:
            compute, clears = computes[case]
            with self.subTest(name):
                code = translated_function(translation, name)
                if clears is None:
                    self.assertIn(HIGH_BYTE_CLEAR[x], code)
                else:
                    self.assertEqual(code.count(HIGH_BYTE_CLEAR[x]), clears, code)
                for a, b, c in [(0x1234, 0, 0), (0xFFFF, 0x80FF, 3), (1, 0x0142, 0xA5C3)]:
                    memory = bytes([0, 0, 0x42, 0x77])
                    for program in programs:
                        self.assertEqual(program.call(name, a, b, c, memory=memory)[0],
                                         compute(a, b, c),
                                         "R12,R13,R14 = %04X,%04X,%04X" % (a, b, c))


class SharedSaves(unittest.TestCase):
    """With shared_saves, the pushes of R10 down to Rn and the pops of Rn
    up to R10 before a RET go through the runtime's shared code: the stack
    gets the same words in the same order, and the registers come back
    from it, whichever register is kept in BP (also one the save pushes or
    the restore pops, and one changed since the function's entry)."""

    VALUES = {r: 0x1100 * (r - 3) + r for r in range(4, 11)}

    def functions(self, last):
        saved = [r for r in translate.SAVED_IN_ORDER if r >= last]
        # saves: the registers set twice (so that the one in BP has
        # changed since the entry), the pushes, the stack words to 8000h on.
        body = ["mov\t#%d, r%d" % (self.VALUES[r] ^ 0x5555, r) for r in range(4, 11)]
        body += ["mov\t#%d, r%d" % (self.VALUES[r], r) for r in range(4, 11)]
        body += ["push\tr%d" % r for r in saved]
        body += ["mov\t%d(r1), &%d" % (2 * i, 0x8000 + 2 * i) for i in range(len(saved))]
        body += ["add\t#%d, r1" % (2 * len(saved)), "ret"]
        saves = function("saves_%d" % last, body)
        # restores: words pushed as a prologue would, the registers
        # changed (a call between), the pops and the RET.
        body = ["push\t#%d" % self.VALUES[r] for r in saved]
        body += ["mov\t#-1, r%d" % r for r in range(4, 11)] + ["call\t#nothing"]
        body += ["add\t#1, r%d" % r for r in range(4, 11)]
        body += ["pop\tr%d" % r for r in reversed(saved)] + ["ret"]
        return saves + function("restores_%d" % last, body)

    def test_each_run_and_register_in_bp(self):
        text = source([function("nothing", ["ret"])] +
                      [self.functions(last) for last in range(4, 9)])
        self.assertIn("call __msp_save_r4", translate.translate(text, None, True))
        self.assertIn("jmp __msp_restore_r8", translate.translate(text, None, True))
        self.assertNotIn("__msp_save", translate.translate(text))
        choices = [None, "none", "most-used"] + [
            {"saves_%d" % last: r for last in range(4, 9)} |
            {"restores_%d" % last: r for last in range(4, 9)} for r in translate.CELLS]
        for choice in choices:
            program = Program(text, choice, shared_saves=True)
            cell = {r: program.symbols["__msp_r%d" % r] for r in range(4, 9)}
            for last in range(4, 9):
                saved = [r for r in translate.SAVED_IN_ORDER if r >= last]
                with self.subTest(choice=choice, last=last):
                    memory = program.run("saves_%d" % last, bytes(2 * len(saved)))
                    words = [int.from_bytes(memory[i:i + 2], "little")
                             for i in range(0, len(memory), 2)]
                    self.assertEqual(words, [self.VALUES[r] for r in reversed(saved)])
                    program.call("restores_%d" % last)
                    machine = program.machine
                    got = {r: int.from_bytes(machine.mem_read(cell[r], 2), "little")
                           for r in range(4, 9)}
                    got[9] = machine.reg_read(X86.UC_X86_REG_DI)
                    got[10] = machine.reg_read(X86.UC_X86_REG_SI)
                    self.assertEqual(got, {r: self.VALUES[r] if r >= last else 0
                                           for r in range(4, 11)})


class SavedRegisterExchange(unittest.TestCase):
    """A function that saves R10 down to R7 at its entry and names R8 and R7
    most (as bases) gets them in SI and DI, R10 and R9 in their cells: its
    results are those of the MSP430, and SI, DI and the cells of R4 to R8
    come back as it found them, through each way out. Where the saves and
    restores are not all at the entry and right before each RET (a save
    missing, a jump to another function, a POP elsewhere), no register is
    exchanged. R12 points to three words at 8000h; the sum of them, twice,
    goes to 8010h and 8012h and comes back in R12."""

    SAVES = ["push\tr10", "push\tr9", "push\tr8", "push\tr7"]
    RESTORES = ["pop\tr7", "pop\tr8", "pop\tr9", "pop\tr10"]

    @staticmethod
    def body(total, other):
        """The sum in Rtotal, R8 and R7 as bases, Rother a copy of R7."""
        return [line.replace("T", total).replace("O", other) for line in [
            "mov\tr12, r8", "mov\t#0x8010, r7", "mov\t@r8+, rT", "add\t@r8+, rT",
            "add\t0(r8), rT", "mov\trT, 0(r7)", "call\t#nothing", "mov\trT, 2(r7)",
            "add\t@r7+, rT", "mov\tr7, rO", "add\t@rO+, rT", "mov\trT, r12"]]

    # name, the function, whether its own choice exchanges registers, R12
    # after it in sums
    CASES = [
        ("entry_and_ret", SAVES + body("10", "9") + RESTORES + ["ret"], True, 3),
        ("two_rets", SAVES + body("10", "9") + ["tst\tr13", "jeq\t.LBB0_1"] + RESTORES +
         ["ret", ".LBB0_1:"] + RESTORES + ["ret"], True, 3),
        ("r10_not_saved", SAVES[1:] + body("9", "11") + RESTORES[:3] + ["ret"], False, 3),
        ("tail_jump", SAVES + body("10", "9") + RESTORES + ["br\t#nothing"], False, 3),
        ("pop_elsewhere", SAVES + ["push\tr12", "pop\tr8"] + body("10", "9")[1:] + RESTORES +
         ["ret"], False, 3),
        # A run-time helper may take operands in R8 to R11 (clang's 64-bit
        # products and quotients do).
        ("helper_operands", SAVES + body("10", "9") + ["mov\tr12, r8", "call\t#__add_r8"] +
         RESTORES + ["ret"], False, 6),
    ]

    def test_results_and_saved_registers(self):
        text = source([function("nothing", ["ret"]), function("__add_r8", ["add\tr8, r12", "ret"])]
                      + [function(name, body) for name, body, _, _ in self.CASES])
        own = translate.translate(text)
        for name, _, exchanged, _ in self.CASES:
            with self.subTest(name=name):
                self.assertEqual("place" in translated_function(own, name), exchanged)
        words = [0x1234, 0x8001, 0xFEDC]
        memory = b"".join(w.to_bytes(2, "little") for w in words)
        for choice in [None, "none", "random:1", "random:2", "random:3", "random:4"]:
            program = Program(text, exchange=choice)
            for name, _, _, sums in self.CASES:
                total = sum(words) & 0xFFFF
                wanted = sums * total & 0xFFFF
                for r13 in (0, 1):
                    with self.subTest(choice=choice, name=name, r13=r13):
                        got = program.call(name, 0x8000, r13, memory=memory, saved=True)[0]
                        self.assertEqual(got, wanted)
                        stored = bytes(program.machine.mem_read(0x8010, 4))
                        self.assertEqual(stored, total.to_bytes(2, "little") * 2)

    def test_saves_and_restores_keep_their_code(self):
        """The exchanged registers' PUSHes and POPs save and restore SI, DI
        and the cells in the usual order."""
        name, body, _, _ = self.CASES[0]
        lines = [line.strip() for line in translated_function(
            translate.translate(source([function(name, body)])), name).splitlines()
            if not line.strip().startswith("#")]
        self.assertEqual(lines[:4], ["push %si", "push %di", "pushw __msp_r8", "pushw __msp_r7"])
        self.assertEqual(lines[-5:], ["popw __msp_r7", "popw __msp_r8", "pop %di", "pop %si",
                                      "ret"])
        self.assertIn("mov %ax, %di", lines)  # R8 in DI, R9 in its cell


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
                    value, flags = msp430_unary("sxt", 16, d, NO_FLAGS)
                    r12, r13, _ = program.call("sxt_" + x, d)
                    self.assertEqual((r12, r13 & 0x0107), (value, status_register(flags)),
                                     "R12 = %04X" % d)


# --- Every form of the two-operand instructions -------------------------------------

# Where the functions of InstructionForms find their inputs and leave their
# results (a data area away from the program and its stack).
IN_S, IN_D, IN_FLAGS = 0x8040, 0x8042, 0x8044
SRC_MEMORY, DST_MEMORY = 0x8010, 0x8020
OUT_SR, OUT_DST, OUT_POINTER, OUT_SRC = 0x8030, 0x8032, 0x8034, 0x8036

# Source operands: register kinds (an 8-bit half, none, a memory cell),
# immediates (constant-generator values and others), memory reached in each
# addressing mode through each kind of register, and the stack.
SOURCES = (
    [("reg_" + r, r, ["mov\t&0x%04x, %s" % (IN_S, r)], None) for r in ("r13", "r10", "r5")] +
    [("imm_%04x" % v, "#%d" % (v - 0x10000 if v & 0x8000 else v), [], v)
     for v in (0x0001, 0xFFFF, 0x0008, 0x80F0)] +
    [("abs", "&0x%04x" % SRC_MEMORY, [], None)] +
    [("%s_%s" % (mode, r), operand % r, ["mov\t#0x%04x, %s" % (address, r)], None)
     for mode, operand, address in (("idx", "2(%s)", SRC_MEMORY - 2), ("ind", "@%s", SRC_MEMORY),
                                    ("inc", "@%s+", SRC_MEMORY))
     for r in ("r14", "r10", "r6")] +
    [("stack", "0(r1)", ["mov\t&0x%04x, 0(r1)" % IN_S], None)]
)
# Destination operands, on registers other than the sources'.
DESTINATIONS = (
    [("reg_" + r, r, ["mov\t&0x%04x, %s" % (IN_D, r)]) for r in ("r12", "r9", "r7")] +
    [("abs", "&0x%04x" % DST_MEMORY, [])] +
    [("idx_" + r, "4(%s)" % r, ["mov\t#0x%04x, %s" % (DST_MEMORY - 4, r)])
     for r in ("r12", "r9", "r8")] +
    [("stack", "2(r1)", ["mov\t&0x%04x, 2(r1)" % IN_D])]
)
OPERATIONS = ["mov", "add", "addc", "sub", "subc", "cmp", "and", "bit", "bic", "bis", "xor"]
# Before the operation, CMP #1 on IN_FLAGS's value: 0 leaves C=0 Z=0 N=1
# V=0, 1 leaves C=1 Z=1 N=0 V=0, 8000h leaves C=1 Z=0 N=0 V=1.
FLAG_STATES = {0x0000: (0, 0, 1, 0), 0x0001: (1, 1, 0, 0), 0x8000: (1, 0, 0, 1)}
VALUE_PAIRS = [(0x0000, 0x0000), (0xFFFF, 0x0001), (0x7FFF, 0x0001), (0x8000, 0xFFFF),
               (0x8000, 0x8000), (0x0001, 0x0002), (0x80F0, 0x017F), (0x017F, 0x80F0),
               (0x00FF, 0x00FF), (0x1234, 0xEDCC)]




class InstructionForms(unittest.TestCase):
    """Every two-operand instruction, word and byte, with each kind of
    source and destination, computes what the MSP430 does: the destination
    (a byte result in a register with its high byte clear, a byte result
    in memory leaving the next byte alone), the flags as the status
    register reads them afterwards (after MOV, BIS and BIC those of the
    CMP before), the step of a post-increment, and the source and its
    register left as they were."""

    def test_every_operand_form(self):
        for op in OPERATIONS:
            for size in ("w", "b"):
                with self.subTest(op=op, size=size):
                    self.check_forms(op, size)

    def check_forms(self, op, size):
        mnemonic = op + (".b" if size == "b" else "")
        functions, forms = [], []
        for src_name, src, src_setup, immediate in SOURCES:
            for dst_name, dst, dst_setup in DESTINATIONS:
                name = "%s_%s_%s_%s" % (op, size, src_name, dst_name)
                body = ["push\t#0x5a5a", "push\t#0xa5a5"] + src_setup + dst_setup + [
                    "mov\t&0x%04x, r15" % IN_FLAGS,
                    "cmp\t#1, r15",
                    "%s\t%s, %s" % (mnemonic, src, dst),
                ]
                if op != "xor":  # XOR's V follows no 8086 flag: not readable
                    body.append("mov\tr2, &0x%04x" % OUT_SR)
                if dst.startswith("r"):
                    body.append("mov\t%s, &0x%04x" % (dst, OUT_DST))
                elif dst == "2(r1)":
                    body.append("mov\t2(r1), &0x%04x" % OUT_DST)
                register = src_name.split("_")[-1] if src_name[:3] in ("reg", "idx", "ind",
                                                                        "inc") else None
                if register:
                    body.append("mov\t%s, &0x%04x" % (register, OUT_POINTER))
                if src == "0(r1)":
                    body.append("mov\t0(r1), &0x%04x" % OUT_SRC)
                body += ["add\t#4, r1", "ret"]
                functions.append(function(name, body))
                forms.append((name, src_name, immediate, dst_name, dst))
        program = Program(source(functions))
        bits = 8 if size == "b" else 16
        writes = op not in ("cmp", "bit")
        # The flags before matter where the operation reads or keeps them.
        flag_states = list(FLAG_STATES.items())
        if op not in ("mov", "bis", "bic", "addc", "subc"):
            flag_states = flag_states[:1]
        for name, src_name, immediate, dst_name, dst in forms:
            for d, s in VALUE_PAIRS:
                if immediate is not None:
                    s = immediate
                for flag_input, flags_in in flag_states:
                    memory = bytearray(0x50)
                    for address, value in ((SRC_MEMORY, s), (DST_MEMORY, d), (IN_S, s),
                                           (IN_D, d), (IN_FLAGS, flag_input)):
                        memory[address - DATA:address - DATA + 2] = value.to_bytes(2, "little")
                    out = program.run(name, memory=bytes(memory))
                    word = lambda address: int.from_bytes(out[address - DATA:][:2], "little")
                    r, flags = msp430_execute(op, bits, d, s, flags_in)
                    if not writes:
                        wanted = d
                    elif dst.startswith("r"):
                        wanted = r
                    else:
                        wanted = (d & 0xFF00) | r if bits == 8 else r
                    where = "%s with D=%04X S=%04X, flags in %s" % (name, d, s, flags_in)
                    got = word(OUT_DST) if dst.startswith("r") or dst == "2(r1)" else \
                        word(DST_MEMORY)
                    self.assertEqual(got, wanted, "destination: " + where)
                    if op != "xor":
                        self.assertEqual(word(OUT_SR) & 0x0107, status_register(flags),
                                         "status register: " + where)
                    if src_name.startswith(("idx", "ind", "inc")):
                        start = SRC_MEMORY - 2 if src_name.startswith("idx") else SRC_MEMORY
                        step = (bits // 8) if src_name.startswith("inc") else 0
                        self.assertEqual(word(OUT_POINTER), start + step, "pointer: " + where)
                    elif src_name.startswith("reg"):
                        self.assertEqual(word(OUT_POINTER), s, "source register: " + where)
                    elif src_name == "stack":
                        self.assertEqual(word(OUT_SRC), s, "source on the stack: " + where)
                    self.assertEqual(word(SRC_MEMORY), s, "source in memory: " + where)


# One-operand instructions: the kinds of operand.
UNARY_OPERANDS = (
    [("reg_" + r, r, ["mov\t&0x%04x, %s" % (IN_D, r)], r) for r in ("r12", "r10", "r5")] +
    [("abs", "&0x%04x" % DST_MEMORY, [], None)] +
    [("idx_" + r, "4(%s)" % r, ["mov\t#0x%04x, %s" % (DST_MEMORY - 4, r)], None)
     for r in ("r14", "r10", "r6")] +
    [("ind_r13", "@r13", ["mov\t#0x%04x, r13" % DST_MEMORY], None),
     ("stack", "2(r1)", ["mov\t&0x%04x, 2(r1)" % IN_D], None)]
)




class OneOperandForms(unittest.TestCase):
    """RRA, RRC, SWPB, SXT, INC and INCD on each kind of operand: value and
    flags as on the MSP430 (after RRC only its carry is read, by an ADDC:
    the translator reads no other flag after RRC)."""

    OPERATIONS = [("rra", "w"), ("rra", "b"), ("rrc", "w"), ("rrc", "b"), ("swpb", "w"),
                  ("sxt", "w"), ("inc", "w"), ("inc", "b"), ("incd", "w")]

    def test_every_operand_form(self):
        functions, forms = [], []
        for op, size in self.OPERATIONS:
            mnemonic = op + (".b" if size == "b" else "")
            for name, operand, setup, register in UNARY_OPERANDS:
                function_name = "%s_%s_%s" % (op, size, name)
                body = ["push\t#0x5a5a", "push\t#0xa5a5"] + setup + [
                    "mov\t&0x%04x, r15" % IN_FLAGS,
                    "cmp\t#1, r15",
                    "%s\t%s" % (mnemonic, operand),
                ]
                if op == "rrc":
                    body += ["mov\t#0, r15", "addc\t#0, r15",
                             "mov\tr15, &0x%04x" % OUT_SR]
                else:
                    body.append("mov\tr2, &0x%04x" % OUT_SR)
                if register:
                    body.append("mov\t%s, &0x%04x" % (register, OUT_DST))
                elif operand == "2(r1)":
                    body.append("mov\t2(r1), &0x%04x" % OUT_DST)
                body += ["add\t#4, r1", "ret"]
                functions.append(function(function_name, body))
                forms.append((function_name, op, size, register or operand == "2(r1)", register))
        program = Program(source(functions))
        for function_name, op, size, in_out, register in forms:
            bits = 8 if size == "b" else 16
            with self.subTest(function_name):
                for d in (0x0000, 0x0001, 0x007F, 0x0080, 0x00FF, 0x7FFF, 0x8000, 0x8001,
                          0xFFFE, 0xFFFF, 0x12F0):
                    for flag_input, flags_in in FLAG_STATES.items():
                        memory = bytearray(0x50)
                        for address, value in ((DST_MEMORY, d), (IN_D, d), (IN_FLAGS, flag_input)):
                            memory[address - DATA:address - DATA + 2] = value.to_bytes(2, "little")
                        out = program.run(function_name, memory=bytes(memory))
                        word = lambda address: int.from_bytes(out[address - DATA:][:2], "little")
                        r, flags = msp430_unary(op, bits, d, flags_in)
                        if bits == 8 and not register:
                            r |= d & 0xFF00  # the byte after it stays
                        where = "D=%04X, flags in %s" % (d, flags_in)
                        self.assertEqual(word(OUT_DST) if in_out else word(DST_MEMORY), r,
                                         "value: " + where)
                        if op == "rrc":
                            self.assertEqual(word(OUT_SR), flags[0], "carry: " + where)
                        else:
                            self.assertEqual(word(OUT_SR) & 0x0107, status_register(flags),
                                             "status register: " + where)


class StackPointerAsSource(unittest.TestCase):
    """SP as a source reads what the MSP430 has in SP, also where the
    8086 code saves the flags on the stack around it (BIS and BIC with
    flags still to be read, found by the random sequences)."""

    OPERATIONS = [
        ("bis", lambda x, sp: x | sp),
        ("bic", lambda x, sp: x & ~sp),
        ("bis.b", lambda x, sp: (x | sp) & 0xFF),
        ("bic.b", lambda x, sp: x & ~sp & 0xFF),
        ("add", lambda x, sp: x + sp),
        ("mov.b", lambda x, sp: sp & 0xFF),
    ]

    def test_value_and_the_flags_kept(self):
        functions, runs = [], []
        for op, compute in self.OPERATIONS:
            for x in ("r14", "r10", "r4"):
                name = "%s_%s" % (op.replace(".", "_"), x)
                body = ["mov\tr14, %s" % x] if x != "r14" else []
                body += ["cmp\tr13, r12", "%s\tr1, %s" % (op, x), "mov\tr2, r13",
                         "mov\t%s, r12" % x, "ret"]
                functions.append(function(name, body))
                runs.append((name, op, compute))
        program = Program(source(functions))
        # At the call, SP holds STACK_TOP (the return address's place).
        for name, op, compute in runs:
            with self.subTest(name):
                for a, b in [(5, 5), (5, 6), (0x8000, 1)]:
                    for x in (0x0000, 0xFFFF, 0x1234):
                        r12, r13, _ = program.call(name, a, b, x)
                        self.assertEqual(r12, compute(x, STACK_TOP) & 0xFFFF,
                                         "R14 = %04X" % x)
                        if op in ("bis", "bic", "bis.b", "bic.b", "mov.b"):
                            self.assertEqual(r13 & 0x0107,
                                             status_register(flags_after("cmp", 16, a, b)))


class ForcedBPChoice(unittest.TestCase):
    """The register kept in BP as a test forces it (translate.py --bp):
    the function computes the same whichever it is, and each choice puts
    the cell it names in BP (or none)."""

    # R4 named four times, R15 three; a call between R4's set and its use,
    # around which the register in BP goes to its cell and back.
    BODY = ["mov\tr12, r4", "add\tr4, r4", "call\t#twice", "mov\tr13, r15", "add\tr4, r15",
            "mov\tr15, r12", "ret"]
    TWICE = ["add\tr12, r12", "ret"]

    def test_each_choice(self):
        text = source([function("twice", self.TWICE), function("uses_cells", self.BODY)])
        cases = [("none", None), ("most-used", "__msp_r4"), ({"uses_cells": 15}, "__msp_r15"),
                 ("random:7", None)]
        for choice, cell in cases:
            with self.subTest(choice=choice):
                translation = translate.translate(text, choice)
                entry = translation.split("uses_cells:\n", 1)[1].split("\n", 1)[0]
                if choice == "none":
                    self.assertNotIn("%bp", translation)
                elif cell is not None:
                    self.assertEqual(entry, "\tmov %s, %%bp" % cell)
                else:
                    self.assertRegex(entry, r"^\tmov __msp_r\d+, %bp$")
                    self.assertEqual(translation, translate.translate(text, choice))
                program = Program(text, choice)
                for a, b in [(1, 2), (0x1234, 0x8000), (0xFFFF, 0xFFFF)]:
                    self.assertEqual(program.call("uses_cells", a, b)[0], (2 * a + b) & 0xFFFF)

    def test_unknown_choice_refused(self):
        path = os.path.join(WORK, "bp_choice.s")
        with open(path, "w") as f:
            f.write(source([function("f", ["ret"])]))
        result = subprocess.run([sys.executable, os.path.join(HERE, "translate.py"), "--bp=most",
                                 path, path + ".out"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--bp=CHOICE", result.stderr)
        self.assertFalse(os.path.exists(path + ".out"))


if __name__ == "__main__":
    unittest.main()
