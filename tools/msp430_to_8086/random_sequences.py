#!/usr/bin/env python3
"""Random MSP430 instruction sequences, translated to 8086 code and run in
an emulated x86, against an MSP430 model.

Each sequence is a function: it loads R4 to R15 from an input table, pushes
four words, runs random instructions (every two-operand and one-operand
instruction the translator knows, the emulated ones, word and byte, every
addressing mode on every kind of register, the stack, the status register
as a source, CLRC and SETC, PUSH and POP, conditional and unconditional
jumps forward), then stores R4 to R15, the status register and the four
stack words. The model (written from the MSP430 instruction set manual,
with the flag rules of harness.py) runs the same instructions; the
registers, the status register, the stack words and a 64-byte data area
must come out equal.

The translator may refuse a sequence (a flag that no 8086 flag holds, a
form it does not take); that is counted, never a failure. But where it
accepts a sequence that reads a flag the MSP430 has not set yet on the path
the model runs, the translation read an undefined flag: a mismatch.

Every sequence runs twice: translated with the translator's own choice of
the cell register kept in BP, and with one forced on it (--bp: a random
cell for each sequence, the most used one, or none). --calls makes calls
and SP as a source more frequent, the instructions around which the
register in BP is stored and reloaded.

usage: random_sequences.py [--seed N] [--count N] [--length N] [--show N]
                           [--bp random|most-used|none] [--calls]
The translator's tests run fixed numbers with fixed seeds (with and
without --calls --bp most-used); this runs any number with any seed and
prints each mismatch with its MSP430 source.
"""

import argparse
import collections
import os
import random
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import translate  # noqa: E402
import harness  # noqa: E402

# The data area that memory operands reach, and the tables around it.
AREA, AREA_SIZE = harness.DATA, 64
IN_REGISTERS = harness.DATA + 0x40  # R4..R15 before
OUT_REGISTERS = harness.DATA + 0x60  # R4..R15 after
OUT_SR = harness.DATA + 0x78
OUT_STACK = harness.DATA + 0x7A  # the four pushed words
MEMORY_SIZE = 0x82
STACK_WORDS = 4
REGISTERS = list(range(4, 16))
# The function that sequences call: R12 += R13 (through the stack, so
# that its 8086 code changes BP), R15 += 1, and it leaves the flags
# undefined, as any call does.
HELPER = "sequence_helper"
HELPER_SOURCE = """\t.globl\t%s
\t.p2align\t1
%s:
\tpush\tr13
\tadd\t0(r1), r12
\tpop\tr13
\tinc\tr15
\tret
""" % (HELPER, HELPER)

TWO_OPERAND = ["mov", "add", "addc", "sub", "subc", "cmp", "bit", "bic", "bis", "xor", "and"]
# Emulated two-operand forms with one operand: name -> how the model runs it.
EMULATED = ["clr", "tst", "dec", "decd", "inc", "incd", "inv", "rla", "rlc", "adc", "sbc"]
UNARY = ["rra", "rrc", "swpb", "sxt"]
CONDITIONAL = ["jeq", "jz", "jne", "jnz", "jc", "jhs", "jnc", "jlo", "jn", "jge", "jl"]
IMMEDIATES = [0, 1, 2, 4, 8, -1, 3, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0x8001, 0xFFFE]


# --- Operands ------------------------------------------------------------------


class Operand:
    """kind: 'reg' (n), 'imm' (value), 'abs' (address), 'idx' (offset(n)),
    'ind' (@n), 'inc' (@n+)."""

    def __init__(self, kind, reg=None, value=None):
        self.kind, self.reg, self.value = kind, reg, value

    def text(self):
        if self.kind == "reg":
            return "r%d" % self.reg
        if self.kind == "imm":
            return "#%s" % self.value
        if self.kind == "abs":
            return "&0x%04x" % self.value
        if self.kind == "idx":
            return "%d(r%d)" % (self.value, self.reg)
        if self.kind == "ind":
            return "@r%d" % self.reg
        return "@r%d+" % self.reg


class Insn:
    def __init__(self, op, byte=False, operands=(), target=None):
        self.op, self.byte, self.operands, self.target = op, byte, list(operands), target

    def text(self):
        if self.target is not None:
            return "%s\t%s%s" % (self.op, "#" if self.op == "br" else "", self.target)
        suffix = ".b" if self.byte else ""
        if not self.operands:
            return self.op
        return "%s%s\t%s" % (self.op, suffix, ", ".join(o.text() for o in self.operands))


# --- The generator -----------------------------------------------------------------


class Generator:
    """One random sequence: a list of groups (pointer set-up moves, then the
    instruction), labels placed before groups, the stack depth tracked so
    that x(R1) operands stay on the pushed words and every path ends
    balanced."""

    def __init__(self, rng, length, name, calls=False):
        self.rng = rng
        self.length = length
        self.name = name
        # More calls and more reads of SP, as the code around the register
        # kept in BP needs them (calls store and reload it; SP as a source
        # in its place is read through BX).
        self.calls = calls
        # A third of the sequences have a loop, counted down in a register
        # that nothing else touches.
        # (not R12 or R15, which calls change).
        self.counter = rng.choice(REGISTERS[:8] + REGISTERS[9:11]) if rng.random() < 0.35 else None

    def immediate(self):
        rng = self.rng
        return rng.choice(IMMEDIATES) if rng.random() < 0.7 else rng.randrange(-32768, 32768)

    def register(self, avoid=()):
        return self.rng.choice([r for r in REGISTERS if r not in avoid and r != self.counter])

    def memory(self, byte, setup, bases, depth, kinds, avoid=()):
        """A memory operand of one of `kinds` into the data area or the
        stack; pointer registers are loaded by moves in `setup`."""
        rng = self.rng
        kind = rng.choice(kinds)
        step = 1 if byte else 2
        if kind == "stack":
            offset = rng.randrange(0, 2 * (STACK_WORDS + depth), step)
            return Operand("idx", 1, offset)
        if kind == "abs":
            return Operand("abs", value=AREA + rng.randrange(0, AREA_SIZE, step))
        reg = self.register(avoid)
        if reg in bases:
            base = bases[reg]
        else:
            base = AREA + rng.randrange(0, AREA_SIZE, 2)
            if kind == "idx":
                base = (base - rng.choice([0, 2, 4, 6, 10, 20, -2, -4, -10])) & 0xFFFF
            bases[reg] = base
            setup.append(Insn("mov", False, [Operand("imm", value=base), Operand("reg", reg)]))
        if kind == "idx":
            address = AREA + rng.randrange(0, AREA_SIZE, step)
            offset = address - base
            if not byte and offset % 2:
                offset -= 1
            if not -32768 <= offset < 32768:
                offset = ((offset + 32768) & 0xFFFF) - 32768
            return Operand("idx", reg, offset)
        if kind in ("ind", "inc"):
            # The pointer must address the area, aligned for a word.
            if not (AREA <= base < AREA + AREA_SIZE - 1) or (not byte and base % 2):
                return Operand("abs", value=AREA + rng.randrange(0, AREA_SIZE, step))
            return Operand(kind, reg)
        raise ValueError(kind)

    def source(self, byte, setup, bases, depth):
        rng = self.rng
        if self.calls and rng.random() < 0.1:
            return Operand("reg", 1)  # the stack pointer
        pick = rng.random()
        if pick < 0.35:
            return Operand("reg", self.register())
        if pick < 0.45:
            return Operand("reg", 2)  # the status register
        if pick < 0.47:
            return Operand("reg", 1)  # the stack pointer
        if pick < 0.65:
            return Operand("imm", value=self.immediate())
        return self.memory(byte, setup, bases, depth, ["abs", "idx", "ind", "inc", "stack"])

    def destination(self, byte, setup, bases, depth, avoid=(), indirect=False):
        kinds = ["abs", "idx", "stack"] + (["ind"] if indirect else [])
        if self.rng.random() < 0.5:
            return Operand("reg", self.register(avoid))
        return self.memory(byte, setup, bases, depth, kinds, avoid)

    def instruction(self, depth):
        """(setup, instruction, stack depth after)."""
        rng = self.rng
        setup, bases = [], {}
        if self.calls and rng.random() < 0.12:
            return self.call(setup) + (depth,)
        pick = rng.random()
        byte = rng.random() < 0.35
        if pick < 0.45:
            op = rng.choice(TWO_OPERAND)
            src = self.source(byte, setup, bases, depth)
            # A post-incremented register is not also the destination's.
            avoid = (src.reg,) if src.kind == "inc" else ()
            dst = self.destination(byte, setup, bases, depth, avoid)
            return setup, Insn(op, byte, [src, dst]), depth
        if pick < 0.65:
            op = rng.choice(EMULATED)
            return setup, Insn(op, byte, [self.destination(byte, setup, bases, depth)]), depth
        if pick < 0.77:
            op = rng.choice(UNARY)
            if op in ("swpb", "sxt"):
                byte = False
            return setup, Insn(op, byte, [self.destination(byte, setup, bases, depth,
                                                           indirect=True)]), depth
        if pick < 0.80:
            return setup, Insn(rng.choice(["clrc", "setc", "nop"])), depth
        if pick < 0.82:
            return self.call(setup) + (depth,)
        if pick < 0.84 and depth < 3:
            src = self.source(False, setup, bases, depth)
            if src.kind == "idx" and src.reg == 1 or src.kind == "inc":
                src = Operand("reg", self.register())
            return setup, Insn("push", False, [src]), depth + 1
        if pick < 0.88 and depth > 0:
            dst = self.destination(False, setup, bases, depth)
            if dst.kind == "idx" and dst.reg == 1:
                dst = Operand("reg", self.register())
            return setup, Insn("pop", False, [dst]), depth - 1
        op = rng.choice(CONDITIONAL + ["jmp", "br"] if rng.random() < 0.3 else CONDITIONAL)
        return setup, Insn(op, target=None), depth

    def call(self, setup):
        """(setup, a call of HELPER (R12 += R13, R15 += 1; the flags
        undefined)), direct or through a register."""
        if self.rng.random() < 0.5:
            return setup, Insn("call", False, [Operand("imm", value=HELPER)])
        reg = self.register()
        setup.append(Insn("mov", False, [Operand("imm", value=HELPER), Operand("reg", reg)]))
        return setup, Insn("call", False, [Operand("reg", reg)])

    def flags_across(self):
        """[(setup, instruction)] of a setter whose result is often zero, an
        instruction that keeps the flags, and a flag reader."""
        rng = self.rng
        byte = rng.random() < 0.3
        op = rng.choice(["and", "bit", "xor", "cmp", "sub", "add", "tst", "inc", "dec"])
        dst = Operand("reg", self.register())
        if op in ("tst", "inc", "dec"):
            setter = Insn(op, byte, [dst])
        else:
            src = Operand("imm", value=rng.choice([0, 1, -1, 0x8000, 0xFF, 0x7FFF]))
            if rng.random() < 0.4:
                src = Operand("reg", dst.reg)  # zero after XOR and SUB, or the value itself
            setter = Insn(op, byte, [src, dst])
        setup, bases = [], {}
        keeper_op = rng.choice(["mov", "mov", "bis", "bic", "swpb", "nop"])
        keeper_byte = rng.random() < 0.3
        if keeper_op == "swpb":
            keeper = Insn("swpb", False, [self.destination(False, setup, bases, 0)])
        elif keeper_op == "nop":
            keeper = Insn("nop")
        else:
            src = self.memory(keeper_byte, setup, bases, 0, ["inc"]) if rng.random() < 0.6 else \
                self.source(keeper_byte, setup, bases, 0)
            avoid = (src.reg,) if src.kind == "inc" else ()
            keeper = Insn(keeper_op, keeper_byte,
                          [src, self.destination(keeper_byte, setup, bases, 0, avoid)])
        pick = rng.random()
        if pick < 0.5:
            reader = Insn(rng.choice(CONDITIONAL), target=None)
        elif pick < 0.8:
            reader = Insn(rng.choice(["addc", "subc"]), rng.random() < 0.3,
                          [Operand("imm", value=rng.choice([0, 1])),
                           Operand("reg", self.register())])
        else:
            reader = Insn("mov", False, [Operand("reg", 2), Operand("reg", self.register())])
        return [([], setter), (setup, keeper), ([], reader)]

    def sequence(self):
        """The body: a list of (labels, setup, instruction); the last
        entry is a label only (None instruction), before the epilogue."""
        groups, depths = [], []
        depth = 0
        if self.rng.random() < 0.9:
            # Most sequences set the flags first: read at the entry, they
            # are refused.
            op = self.rng.choice(["cmp", "add", "sub", "and", "bit", "xor"])
            byte = self.rng.random() < 0.3
            src = Operand("imm", value=self.immediate()) if self.rng.random() < 0.5 else \
                Operand("reg", self.register())
            groups.append([[], [], Insn(op, byte, [src, Operand("reg", self.register())])])
            depths.append(0)
        for _ in range(self.length):
            if self.rng.random() < 0.15:
                # A flag setter, an instruction that changes no flag (but
                # whose 8086 code may), and a reader of the flags.
                for setup, insn in self.flags_across():
                    groups.append([[], setup, insn])
                    depths.append(depth)
                continue
            setup, insn, after = self.instruction(depth)
            groups.append([[], setup, insn])
            depths.append(depth)
            depth = after
        while depth > 0:
            groups.append([[], [], Insn("pop", False, [Operand("reg", self.register())])])
            depths.append(depth)
            depth -= 1
        groups.append([[], [], None])
        depths.append(0)
        if self.counter is not None:
            self.loop(groups, depths)
        # Jumps go forward, to a group at the same stack depth.
        for k, group in enumerate(groups):
            insn = group[2]
            if insn is not None and insn.op in CONDITIONAL + ["jmp", "br"] and \
                    insn.target is None:
                targets = [j for j in range(k + 1, len(groups))
                           if depths[j] == depths[k] and len(groups[j]) == 3]
                j = self.rng.choice(targets) if targets else len(groups) - 1
                name = ".L%s_%d" % (self.name, j)
                if name not in groups[j][0]:
                    groups[j][0].append(name)
                insn.target = name
        return groups


    def loop(self, groups, depths):
        """Groups a..b become a loop run up to 4 times: the counter is set
        before the first group (where every path passes), and after b a
        DEC and a JNE (or JNZ, or a TST and a JNE) go back to a; a and the
        group after b are at the same stack depth."""
        rng = self.rng
        last = len(groups) - 1  # the final label-only group
        spans = [(a, b) for a in range(last) for b in range(a, last)
                 if depths[a] == depths[b + 1]]
        a, b = rng.choice(spans)
        counter = Operand("reg", self.counter)
        head = ".L%s_loop" % self.name
        groups[a][0].append(head)
        if rng.random() < 0.5:
            end = [Insn("dec", False, [counter]), Insn(rng.choice(["jne", "jnz"]), target=head)]
        else:
            end = [Insn("sub", False, [Operand("imm", value=1), counter]),
                   Insn("tst", False, [counter]), Insn("jne", target=head)]
        for k, insn in enumerate(end):
            # Only the first of them is a jump target: a jump to the JNE
            # would skip the count.
            groups.insert(b + 1 + k, [[], [], insn] + ([] if k == 0 else [False]))
            depths.insert(b + 1 + k, depths[b + 1 + k - 1] if k else depths[b + 1])
        groups.insert(0, [[], [], Insn("mov", False, [Operand("imm", value=rng.randint(1, 4)),
                                                     counter])])
        depths.insert(0, 0)

def render(name, groups, registers, stack, with_sr, saves=False):
    """The function's MSP430 assembly, and the line of its status
    register store (or None). saves: it pushes R10 down to R4 at its entry
    and pops them before its RET, as clang saves callee-saved registers."""
    lines = ["\t.globl\t%s" % name, "\t.p2align\t1", "%s:" % name]
    if saves:
        lines.extend("\tpush\tr%d" % n for n in translate.SAVED_IN_ORDER)
    for n in REGISTERS:
        lines.append("\tmov\t&0x%04x, r%d" % (IN_REGISTERS + 2 * (n - 4), n))
    for value in stack:
        lines.append("\tpush\t#%d" % value)
    for labels, setup, insn, *_ in groups:
        lines.extend(label + ":" for label in labels)
        lines.extend("\t" + i.text() for i in setup)
        if insn is not None:
            lines.append("\t" + insn.text())
    sr_line = None
    if with_sr:
        lines.append("\tmov\tr2, &0x%04x" % OUT_SR)
        sr_line = len(lines)
    for n in REGISTERS:
        lines.append("\tmov\tr%d, &0x%04x" % (n, OUT_REGISTERS + 2 * (n - 4)))
    for k in range(STACK_WORDS):
        lines.append("\tmov\t%d(r1), &0x%04x" % (2 * k, OUT_STACK + 2 * k))
    lines.append("\tadd\t#%d, r1" % (2 * STACK_WORDS))
    if saves:
        lines.extend("\tpop\tr%d" % n for n in reversed(translate.SAVED_IN_ORDER))
    lines.append("\tret")
    return "\n".join(lines) + "\n", sr_line


# --- The MSP430 model ------------------------------------------------------------


class UndefinedFlag(Exception):
    pass


class Msp430:
    """R0 to R15, the flags C, Z, N, V (None until an instruction sets one)
    and 64 KB of memory."""

    def __init__(self, memory, sp, symbols):
        self.symbols = symbols  # the values of the immediates that are names
        self.memory = bytearray(memory)
        self.r = [0] * 16
        self.r[1] = sp
        self.flags = [None] * 4
        self.undefined_reads = []

    def flag(self, k, where):
        if self.flags[k] is None:
            self.undefined_reads.append("%s reads %s before anything set it" % (where, "CZNV"[k]))
            return 0
        return self.flags[k]

    def sr(self, where):
        c, z, n, v = (self.flag(k, where) for k in range(4))
        return c | z << 1 | n << 2 | v << 8

    def load(self, address, byte):
        if byte:
            return self.memory[address & 0xFFFF]
        address &= 0xFFFE  # a word access ignores bit 0
        return self.memory[address] | self.memory[address + 1] << 8

    def store(self, address, byte, value):
        if byte:
            self.memory[address & 0xFFFF] = value & 0xFF
        else:
            address &= 0xFFFE
            self.memory[address] = value & 0xFF
            self.memory[address + 1] = (value >> 8) & 0xFF

    def address(self, o):
        if o.kind == "abs":
            return o.value & 0xFFFF
        if o.kind == "idx":
            return (self.r[o.reg] + o.value) & 0xFFFF
        return self.r[o.reg]

    def read(self, o, byte, where):
        """The operand's value; @Rn+ steps Rn."""
        mask = 0xFF if byte else 0xFFFF
        if o.kind == "reg":
            return (self.sr(where) if o.reg == 2 else self.r[o.reg]) & mask
        if o.kind == "imm":
            return self.symbols.get(o.value, o.value) & mask
        value = self.load(self.address(o), byte)
        if o.kind == "inc":
            self.r[o.reg] = (self.r[o.reg] + (2 if o.reg == 1 or not byte else 1)) & 0xFFFF
        return value

    def location(self, o):
        return ("reg", o.reg) if o.kind == "reg" else ("mem", self.address(o))

    def fetch(self, place, byte):
        if place[0] == "reg":
            return self.r[place[1]] & (0xFF if byte else 0xFFFF)
        return self.load(place[1], byte)

    def put(self, place, byte, value):
        if place[0] == "reg":
            # A byte result in a register clears its high byte.
            self.r[place[1]] = value & (0xFF if byte else 0xFFFF)
        else:
            self.store(place[1], byte, value)

    def two_operand(self, op, byte, src, dst, where):
        bits = 8 if byte else 16
        s = self.read(src, byte, where)
        place = self.location(dst)
        d = self.fetch(place, byte)
        flags_in = list(self.flags)
        if op in ("addc", "subc"):
            flags_in[0] = self.flag(0, where)
        result, flags = harness.msp430_execute(op, bits, d, s, tuple(flags_in))
        if op not in ("cmp", "bit"):
            self.put(place, byte, result)
        self.flags = list(flags) if op not in ("mov", "bis", "bic") else self.flags

    def unary(self, op, byte, o, where):
        bits = 8 if byte else 16
        place = self.location(o)
        d = self.fetch(place, byte)
        flags_in = list(self.flags)
        if op == "rrc":
            flags_in[0] = self.flag(0, where)
        result, flags = harness.msp430_unary(op, bits, d, tuple(flags_in))
        self.put(place, byte, result)
        if op != "swpb":
            self.flags = list(flags)

    EMULATED = {
        "clr": ("mov", "0"), "tst": ("cmp", "0"), "dec": ("sub", "1"), "decd": ("sub", "2"),
        "inc": ("add", "1"), "incd": ("add", "2"), "inv": ("xor", "-1"), "rla": ("add", "dst"),
        "rlc": ("addc", "dst"), "adc": ("addc", "0"), "sbc": ("subc", "0"),
    }

    def condition(self, op, where):
        f = lambda k: self.flag(k, where)  # noqa: E731
        if op in ("jmp", "br"):
            return True
        if op in ("jeq", "jz"):
            return f(1) == 1
        if op in ("jne", "jnz"):
            return f(1) == 0
        if op in ("jc", "jhs"):
            return f(0) == 1
        if op in ("jnc", "jlo"):
            return f(0) == 0
        if op == "jn":
            return f(2) == 1
        if op == "jge":
            return f(2) == f(3)
        if op == "jl":
            return f(2) != f(3)
        raise ValueError(op)

    def execute(self, insn, where):
        """Runs one instruction; a label name where it jumps, else None."""
        op, byte, operands = insn.op, insn.byte, insn.operands
        if insn.target is not None:
            return insn.target if self.condition(op, where) else None
        if op in TWO_OPERAND:
            self.two_operand(op, byte, operands[0], operands[1], where)
        elif op in self.EMULATED:
            real, src = self.EMULATED[op]
            dst = operands[0]
            source = dst if src == "dst" else Operand("imm", value=int(src))
            self.two_operand(real, byte, source, dst, where)
        elif op in UNARY:
            self.unary(op, byte, operands[0], where)
        elif op == "push":
            value = self.read(operands[0], False, where)
            self.r[1] = (self.r[1] - 2) & 0xFFFF
            self.store(self.r[1], False, value)
        elif op == "pop":
            self.two_operand("mov", False, Operand("inc", 1), operands[0], where)
        elif op == "call":
            if operands[0].kind == "reg":
                self.read(operands[0], False, where)
            self.r[12] = (self.r[12] + self.r[13]) & 0xFFFF
            self.r[15] = (self.r[15] + 1) & 0xFFFF
            self.flags = [None] * 4
        elif op == "clrc":
            self.flags[0] = 0
        elif op == "setc":
            self.flags[0] = 1
        elif op != "nop":
            raise ValueError(op)
        return None


def run_model(groups, registers, stack, memory, with_sr, symbols, saves=False):
    """What the MSP430 leaves in the data memory (area and tables), and
    the undefined flag reads on the path it ran."""
    machine = Msp430(bytes(0x10000), harness.STACK_TOP, symbols)
    if saves:
        machine.r[1] -= 2 * len(translate.SAVED_IN_ORDER)
    machine.memory[harness.DATA:harness.DATA + len(memory)] = memory
    for n in REGISTERS:
        machine.r[n] = registers[n - 4]
    for value in stack:
        machine.r[1] -= 2
        machine.store(machine.r[1], False, value)
    index = {label: k for k, group in enumerate(groups) for label in group[0]}
    k = 0
    steps = 0
    while k < len(groups):
        steps += 1
        if steps > 10000:
            raise AssertionError("the model runs on and on: the generator made an endless loop")
        _, setup, insn = groups[k][:3]
        for i in setup:
            machine.execute(i, i.text())
        target = machine.execute(insn, insn.text()) if insn is not None else None
        k = index[target] if target is not None else k + 1
    if with_sr:
        machine.store(OUT_SR, False, machine.sr("the status register store"))
    for n in REGISTERS:
        machine.store(OUT_REGISTERS + 2 * (n - 4), False, machine.r[n])
    for j in range(STACK_WORDS):
        machine.store(OUT_STACK + 2 * j, False, machine.load(machine.r[1] + 2 * j, False))
    return bytes(machine.memory[harness.DATA:harness.DATA + MEMORY_SIZE]), machine.undefined_reads


# --- Running ----------------------------------------------------------------------


def refusal_reason(error):
    """The kind of a refusal: the instruction and flag it names and its
    cause, without lines, operands or values."""
    text = str(error)
    m = re.match(r"line \d+: (\S+) .*? reads ([CZNV]), which (.*)$", text)
    if not m:
        return re.sub(r"^line \d+: ", "", text)[:100]
    reader, flag, cause = m.groups()
    if cause.startswith("nothing sets between the entry"):
        why = "set by nothing since the function's entry"
    elif cause.startswith("nothing sets: no jump"):
        why = "in code that nothing reaches"
    elif cause.startswith("paths meeting"):
        why = "brought differently by paths that meet"
    elif "sets in no 8086 flag" in cause:
        why = "after %s, which sets it in no 8086 flag" % re.search(r"\((\S+)", cause).group(1)
    elif cause.startswith("is the value"):
        why = "a known value (after CLRC or SETC)"
    else:
        why = cause
    kind = "a jump" if reader.startswith(("j", "br")) else "an instruction"
    return "%s reads %s, %s" % (kind, flag, why)


class Campaign:
    """Sequences run twice: with the translator's own choice of the
    register kept in BP, and with one forced (bp: "random", a random cell
    for each sequence; or a choice of translate.bp_register, such as
    "most-used" or "none"). calls: more calls and reads of SP."""

    def __init__(self, seed, length, bp="random", calls=False):
        self.rng = random.Random(seed)
        self.length = length
        self.bp, self.calls = bp, calls
        self.counts = collections.Counter()
        self.refusals = collections.Counter()
        self.mismatches = []
        self.number = 0

    def make(self):
        """One sequence that the translator accepts (or None, counted as
        refused): its name, text, groups, inputs and whether the status
        register is stored."""
        rng = self.rng
        self.number += 1
        name = "seq%d" % self.number
        groups = Generator(rng, rng.randint(1, self.length), name, self.calls).sequence()
        registers = [rng.choice([rng.randrange(0x10000), rng.choice(IMMEDIATES) & 0xFFFF])
                     for _ in REGISTERS]
        stack = [rng.randrange(-32768, 32768) for _ in range(STACK_WORDS)]
        area = bytes(rng.randrange(256) for _ in range(AREA_SIZE))
        saves = rng.random() < 0.5
        self.counts["generated"] += 1
        for with_sr in (True, False):
            text, sr_line = render(name, groups, registers, stack, with_sr, saves)
            try:
                translate.translate(harness.source([text]))
            except translate.TranslationError as error:
                if with_sr and re.match(r"line %d:" % (sr_line + 1), str(error)):
                    continue  # the status register's flags are not all known: not read
                self.counts["refused"] += 1
                self.refusals[refusal_reason(error)] += 1
                return None
            if not with_sr:
                self.counts["without status register"] += 1
            memory = bytearray(MEMORY_SIZE)
            memory[:AREA_SIZE] = area
            for n in REGISTERS:
                at = IN_REGISTERS - AREA + 2 * (n - 4)
                memory[at:at + 2] = registers[n - 4].to_bytes(2, "little")
            if saves:
                self.counts["saving R4 to R10"] += 1
            return name, text, groups, registers, stack, bytes(memory), with_sr, saves
        raise AssertionError("unreachable")

    def batch(self, count):
        cases = []
        while len(cases) < count:
            case = self.make()
            if case is not None:
                cases.append(case)
        text = harness.source([HELPER_SOURCE] + [case[1] for case in cases])
        program = harness.Program(text)
        # The same sequences with a register cell kept in BP as forced.
        if self.bp == "random":
            in_bp = {case[0]: self.rng.choice(sorted(translate.CELLS)) for case in cases}
        else:
            in_bp = self.bp
        # And with callee-saved registers exchanged at random (where the
        # function saves them: half of the sequences).
        exchange = "random:%d" % self.rng.randrange(1 << 30)
        programs = [(program, ""), (harness.Program(text, in_bp, exchange=exchange),
                                    " with a register in BP")]
        for p, _ in programs:
            if len(p.image) + 0x100 > harness.DATA:
                raise AssertionError("the batch's code reaches the data area")
        for name, text, groups, registers, stack, memory, with_sr, saves in cases:
            self.counts["run"] += 1
            wanted, undefined = run_model(groups, registers, stack, memory, with_sr,
                                          {HELPER: program.symbols[HELPER]}, saves)
            if undefined:
                self.mismatches.append((name, text, "accepted, but on the MSP430: " +
                                        "; ".join(undefined)))
                continue
            for p, how in programs:
                try:
                    got = p.run(name, memory, saves)
                except AssertionError as error:  # did not return, or stopped
                    got = str(error)
                if isinstance(got, str):
                    self.mismatches.append((name, text, got))
                    break
                if got != wanted:
                    self.mismatches.append((name, text, (forced(in_bp, name) + exchange + ": ") *
                                            bool(how) + describe(got, wanted, with_sr)))
                    break

    def run(self, count, batch=40):
        while self.counts["run"] < count:
            self.batch(min(batch, count - self.counts["run"]))


def forced(in_bp, name):
    """The register forced into BP, as a mismatch names it."""
    if isinstance(in_bp, dict):
        return "R%d in BP: " % in_bp[name] if in_bp[name] is not None else "none in BP: "
    return "BP %s: " % in_bp


def describe(got, wanted, with_sr):
    """The differences, named."""
    differences = []
    word = lambda data, address: int.from_bytes(data[address - AREA:][:2], "little")  # noqa
    for n in REGISTERS:
        a = OUT_REGISTERS + 2 * (n - 4)
        if word(got, a) != word(wanted, a):
            differences.append("R%d %04X, not %04X" % (n, word(got, a), word(wanted, a)))
    if with_sr and word(got, OUT_SR) != word(wanted, OUT_SR):
        differences.append("SR %04X, not %04X" % (word(got, OUT_SR), word(wanted, OUT_SR)))
    for k in range(STACK_WORDS):
        a = OUT_STACK + 2 * k
        if word(got, a) != word(wanted, a):
            differences.append("%d(SP) %04X, not %04X" % (2 * k, word(got, a), word(wanted, a)))
    for k in range(AREA_SIZE):
        if got[k] != wanted[k]:
            differences.append("byte %04X %02X, not %02X" % (AREA + k, got[k], wanted[k]))
    return "; ".join(differences)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=1000, help="sequences to run")
    parser.add_argument("--length", type=int, default=12, help="most instructions in one")
    parser.add_argument("--show", type=int, default=5, help="mismatches to print in full")
    parser.add_argument("--bp", default="random",
                        help="the second run's register in BP: random (a random cell for each "
                             "sequence), most-used or none")
    parser.add_argument("--calls", action="store_true",
                        help="more calls and more reads of SP")
    arguments = parser.parse_args(argv)
    if arguments.bp not in ("random", "most-used", "none"):
        parser.error("--bp: random, most-used or none")
    start = time.time()
    campaign = Campaign(arguments.seed, arguments.length, arguments.bp, arguments.calls)
    campaign.run(arguments.count)
    seconds = time.time() - start
    counts = campaign.counts
    print("seed %d: %d sequences generated, %d refused by the translator, %d run "
          "(%d without the status register, %d saving R4 to R10), %d mismatches, %.1f s "
          "(%.0f run per second)" %
          (arguments.seed, counts["generated"], counts["refused"], counts["run"],
           counts["without status register"], counts["saving R4 to R10"],
           len(campaign.mismatches), seconds,
           counts["run"] / seconds))
    for reason, number in campaign.refusals.most_common():
        print("  refused %5d: %s" % (number, reason))
    for name, text, difference in campaign.mismatches[:arguments.show]:
        print("\nmismatch in %s: %s\n%s" % (name, difference, text))
    return 1 if campaign.mismatches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
